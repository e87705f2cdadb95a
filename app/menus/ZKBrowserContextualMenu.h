#pragma once
// The menus that fill themselves each time they open:
// - ZKBrowserContextualMenu, the right-click menu of a browser view (each view owns one);
// - ZKActionPopUpMenu, the action (gear) menu of a window's toolbar;
// - ZKPathPopUpMenu, the toolbar's path menu: the active browser's folder and its parents.
//
// The first two take their items from the menu command manager at once and then finish in the
// background: a worker on the thread pool looks for what needs the disk (Put Back for an item in
// a trash; the cloud-storage items, which stay out while no cloud account exists). Each fill takes
// a new build number; the worker's result comes back to the main thread with the number it was
// started with and is dropped when the menu closed or was filled again meanwhile. The menu
// therefore opens without waiting.
//
// Put Back: an item directly in the files/ folder of the trash of its own volume goes back to the
// place its .trashinfo names (as every Linux file manager and trash-cli write it; the place is
// checked by QOTrash::originalPathFromField), else to the place the put-back store keeps for it
// (recorded by us, or read from a ".DS_Store" left by another system). Main thread only.

#include "ZKFileDesc.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <memory>

class ZKBrowserContextualMenu;
class ZKDSStoreParser;
class ZKMenuCommandMgrDelegate;

class ZKBrowserContextualMenuProtocol {
public:
    virtual ~ZKBrowserContextualMenuProtocol() = default;
    // The query delegate for the menu (null: nothing to show) and, through `outTarget`, the
    // responder the items go to.
    virtual ZKMenuCommandMgrDelegate *contextualMenuHelper(ZKBrowserContextualMenu *menu, QWidget **outTarget) = 0;
};

// Fills of the self-filling menus and the results of their workers.
namespace ZKMenuBuild {
quint64 uniqueNumber();
// Takes out the cloud-storage items (tagged with their command numbers, CopyCloudLink to
// ViewCloudComments of ZKContextualMenuCommand) and the separators their removal leaves
// doubled; answers them by their position in the menu as built.
QMap<int, QAction *> takeOutPlaceholders(QMenu *menu);
// The place the item at `trashedPath` goes back to, or empty. Blocks: call from a worker.
QByteArray putBackLocation(const QByteArray &trashedPath, ZKDSStoreParser *parser);
// Inserts Put Back after the first separator (with a separator after it), or last after a
// separator when the menu has none.
QAction *insertPutBack(QMenu *menu, QWidget *target);
}

class ZKBrowserContextualMenu : public QObject {
    Q_OBJECT
public:
    static ZKBrowserContextualMenu *menu(ZKBrowserContextualMenuProtocol *delegate, QObject *parent = nullptr);
    ~ZKBrowserContextualMenu() override;

    QMenu *qmenu() const { return m_menu; }
    // The owner calls it before it goes.
    void clearDelegate() { m_delegate = nullptr; }
    // 0 while the menu is closed.
    quint64 buildID() const { return m_buildID; }
    // Fills the menu as opening does (`optionKey`: Alt was held: a folder's entries instead).
    void fill(bool optionKey);

Q_SIGNALS:
    // The worker's result of this fill was put in (tests and benchmarks wait for it).
    void delayedItemsApplied(quint64 buildID, bool putBack);

private:
    explicit ZKBrowserContextualMenu(ZKBrowserContextualMenuProtocol *delegate, QObject *parent);
    void addDelayedItemsIfNeeded(const ZKFileDescPtr &first, qsizetype count);

    ZKBrowserContextualMenuProtocol *m_delegate = nullptr;
    QPointer<QMenu> m_menu;
    quint64 m_buildID = 0;
    std::shared_ptr<ZKDSStoreParser> m_storeParser;
};

// What the action menu asks of the responder chain: the first responder for
// "currentActionPopUpMenu" is sent it with this query and fills in the menu (which it gives
// away) and the selection facts.
class ZKActionPopUpMenuQuery : public QObject {
public:
    QPointer<QMenu> menu;
    qsizetype numSelected = 0;
    ZKFileDescPtr firstSelected;   // symbolic links not followed
};

class ZKActionPopUpMenu : public QMenu {
    Q_OBJECT
public:
    static inline const QString kProviderAction = QStringLiteral("currentActionPopUpMenu");
    explicit ZKActionPopUpMenu(QWidget *parent = nullptr);
    quint64 buildID() const { return m_buildID; }
    void fill();

private:
    quint64 m_buildID = 0;
};

class ZKPathPopUpMenu : public QMenu {
    Q_OBJECT
public:
    explicit ZKPathPopUpMenu(QWidget *parent = nullptr);
    // The folder whose path is listed (the active browser's by default, see fill()).
    using FolderSource = std::function<ZKFileDescPtr()>;
    void setFolderSource(FolderSource source) { m_source = std::move(source); }
    void fill();

private:
    FolderSource m_source;
};
