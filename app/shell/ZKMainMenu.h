#pragma once
// The application's main menu: one table of items shared by every browser window. Each window's
// menu bar shows the same menus and actions; an item sends its action string (a selector name,
// "openParent:") up the responder chain of the active window, and every item of a menu is
// validated against that chain when the menu opens (an action nobody takes is disabled).
//
// Items carry a tag and an action; itemWithTag / itemWithAction find them anywhere in the tree
// (placeholders that later code fills). Main thread only.

#include "ZKMenuItem.h"

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

class ZKMainMenu : public QObject {
    Q_OBJECT
public:
    struct Item {
        QString menu;      // the top-level menu's title
        QString title;
        QString action;    // the selector name sent up the responder chain
        int tag = 0;
        QKeySequence shortcut;
        // A placeholder that other code finds by its tag and fills (a submenu, an action, or a
        // replacement item); disabled until it has a submenu or an action.
        bool placeholder = false;
    };
    // `menu` is a top-level menu's title, or "Top/Sub" for the submenu Sub inside it. An item
    // with neither title nor action is a separator.

    // Tags of the items placed here.
    static constexpr int kEnclosingFolderTag = 120;
    static constexpr int kNewWindowTag = 100;
    static constexpr int kSideBySideTag = 0;
    static constexpr int kStackedTag = 1;
    static constexpr int kAsIconsTag = 301;
    static constexpr int kAsListTag = 302;
    static constexpr int kAsColumnsTag = 303;
    static constexpr int kBookmarksBarTag = kZKBookmarksBarTag;
    static constexpr int kPathBarTag = kZKPathBarTag;
    static constexpr int kStatusBarTag = kZKStatusBarTag;
    static constexpr int kCombineWindowsTag = kZKCombineWindowsTag;
    // Placeholders, filled by the code that owns each submenu.
    static constexpr int kHomeTag = 110;
    static constexpr int kComputerTag = 111;
    static constexpr int kOpenWithTag = 227;
    static constexpr int kAlwaysOpenWithTag = 228;
    static constexpr int kTagsTag = 240;
    static constexpr int kSortByTag = 241;
    static constexpr int kArrangeByTag = 243;
    static constexpr int kShareTag = 244;
    static constexpr int kOwnerTag = 440;
    static constexpr int kGroupTag = 441;
    static constexpr int kCompressTag = 444;
    static constexpr int kRecentDocumentsTag = 500;
    static constexpr int kRecentFoldersTag = 501;
    static constexpr int kRecentServersTag = 502;
    static constexpr int kRecentApplicationsTag = 503;
    static constexpr int kTrashTag = 3000;
    static constexpr int kLabelsTag = 3323;
    static constexpr int kCopyPathTag = 3993;
    static constexpr int kSymbolTableTag = 4444;
    static constexpr int kDisassembleTag = 5555;
    static constexpr int kPluginsTag = -888888;

    static ZKMainMenu &sharedInstance();
    // A menu built from `items` (the shared instance uses the application's table).
    explicit ZKMainMenu(const QList<Item> &items, QObject *parent = nullptr);
    ~ZKMainMenu() override;

    // The application's table.
    static QList<Item> standardItems();

    QList<QMenu *> menus() const { return m_menus; }
    // A new menu of `items` after the others (also when one has the same title).
    QMenu *appendMenu(const QString &title, const QList<Item> &items);
    // Shows the shared menus in a window's menu bar (again for every new window).
    void installInto(QMenuBar *bar) const;

    QAction *itemWithTag(int tag) const;
    QAction *itemWithAction(const QString &action) const;
    // The same searches inside one menu and its submenus.
    static QAction *itemWithTag(const QMenu *menu, int tag);
    static QAction *itemWithAction(const QMenu *menu, const QString &action);

    // The item's tag and action (0 and empty for an action that is not an item of a main menu).
    static int tag(const QAction *item);
    static QString action(const QAction *item);

    // Enables each item of the menu as the active window's responder chain answers.
    static void validateMenu(QMenu *menu);
    // Whether the active window's responder chain enables the item now (it may set its state).
    static bool validateItem(QAction *item);
    // Validates every item of every menu now.
    void updateAll() const;
    // Sends the item's action up the active window's responder chain; false when nobody took it.
    static bool sendAction(QAction *item);

private:
    QMenu *menuNamed(const QString &path);
    QMenu *newMenu(const QString &title);
    void addItem(QMenu *menu, const Item &item);
    QList<QMenu *> m_menus;
};
