#pragma once
// Turns the people's lists of commands into menu items, and builds the contextual menus of
// browsers, of find results, of tab-bar and of path-bar buttons. It carries out no file command:
// each item sends its action (a selector string, "renameAction:") to its target, the responder
// that carries the command out (a browser's view), or up the active window's responder chain when
// it has none. Items are validated through the same chain when their menu opens, so a command
// nobody answers shows disabled.
//
// Items are QActions as ZKMenuItem.h describes (tag, action, represented object in data()); the
// target is kept in the property "ZKTarget". Main thread only.

#include "ZKFileDesc.h"
#include "ZKSelectionHandOver.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <functional>

class QAction;
class QMenu;
class QWidget;
class QOTagColorViewController;
class ZKMenuCommandMgrDelegate;

class ZKMenuCommandMgr : public QObject {
    Q_OBJECT
public:
    static ZKMenuCommandMgr &sharedInstance();

    // Folder menus list at most this many entries.
    static constexpr int kMaxDirectoryEntries = 40;

    // ---- Menus -------------------------------------------------------------------------------
    // The contextual (actionPopUp false) or action menu of a browser's selection; refills
    // `destination` when given, else makes a new menu (owned by the caller).
    QMenu *contextualMenu(ZKMenuCommandMgrDelegate *delegate, QWidget *target, bool optionKey, bool actionPopUp,
                          QMenu *destination = nullptr);
    QMenu *findContextualMenu(const ZKFileDescList &selection, QMenu *destination = nullptr);
    QMenu *tabBarMenu(const ZKFileDescPtr &directory, QWidget *target, const QVariant &representedObject);
    QMenu *pathNavigatorMenu(const ZKFileDescPtr &directory, QWidget *target, const QVariant &representedObject);

    void addMenuItems(const QVariantList &ids, QMenu *menu, ZKMenuCommandMgrDelegate *delegate, QWidget *target);
    QList<QAction *> menuItemsForIdentifier(const QString &identifier, ZKMenuCommandMgrDelegate *delegate,
                                            const ZKFileDescPtr &firstSelected, QWidget *target, QObject *parent);
    // Appends up to kMaxDirectoryEntries items for the folder's entries (read no further), sorted
    // by name: folders as submenus that fill themselves when they open, others sending
    // menuItemAction: with their descriptor.
    void directoryContents(const ZKFileDescPtr &directory, bool showInvisibles, QMenu *menu);
    // The first `max` entries of a folder, by name (hidden ones left out unless asked for).
    static ZKFileDescList firstEntries(const ZKFileDescPtr &directory, bool showInvisibles, int max);
    void addCompareItem(const ZKFileDescList &descs, QMenu *menu);
    void addSyncFoldersItem(const ZKFileDescList &descs, QMenu *menu, ZKMenuCommandMgrDelegate *delegate);

    // ---- Item builders (each a new item owned by `parent`, or null) -----------------------------
    QAction *item(const QString &title, const QString &action, QWidget *target, QObject *parent,
                  const QVariant &representedObject = {}, qint64 tag = 0);
    QAction *compressWithFormat(QWidget *target, QObject *parent);
    QMenu *kopyPathMenu(QWidget *target, const QVariant &representedObject, QWidget *parentWidget = nullptr);
    QAction *label(QWidget *target, const ZKFileDescList &selected, QObject *parent);
    // The picker of label() without its item (for an item that hosts it): the selection is listed
    // and its labels are read on a worker, a colour switched sends tagsViewAction: to the target (the active
    // window's chain when null) and closes the open menus. It replaces the picker made before.
    QOTagColorViewController *labelPicker(QWidget *target, ZKSelectionHandOver selected);
    QAction *openWithTextEditor(QWidget *target, const ZKFileDescPtr &desc, QObject *parent);
    QAction *contents(const ZKFileDescPtr &directory, bool useDisplayName, bool showInvisibles, QObject *parent);
    QAction *report(QWidget *target, QObject *parent);

    // Who makes the Share submenu of the contextual menus (the application's sharing services);
    // without one the Share item shows disabled.
    static void setShareMenuMaker(std::function<QMenu *()> maker);

    // The tag picker of the menu built last.
    QOTagColorViewController *tagsViewController() const;

    // ---- Sending ------------------------------------------------------------------------------
    static QWidget *targetOf(const QAction *item);
    // Where the item's action starts (its target, else the active window); null when the target is gone.
    static QWidget *startOf(const QAction *item);
    static void setTarget(QAction *item, QWidget *target);
    // Whether the item's action is enabled now (its target's chain, else the active window's).
    static bool validateItem(QAction *item);
    // Sends the item's action; false when nobody took it.
    static bool performItem(QAction *item);
    // Sets a built menu up for validation when it opens.
    static void prepareMenu(QMenu *menu);

    // Whether a folder holds an archive the compress manager can expand (checked by name).
    static bool isExpandable(const ZKFileDescPtr &desc);

private:
    ZKMenuCommandMgr();
    QAction *separator(QObject *parent);
    QAction *alternate(QAction *item, Qt::KeyboardModifier modifier);
    QPointer<QOTagColorViewController> m_tagsViewController;
};
