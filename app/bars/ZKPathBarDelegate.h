#pragma once
// What a pane's path bar shows and does. One delegate per pane, made with the pane's browser
// identifier; it follows the pane's current tab through the window's browser-event hub.
//
// - Following: "ZKCurrentBrowser" events of its own pane take the browser's listing request over;
//   a request for the folder already taken over is ignored. Each new folder starts a build on the
//   delegate's own worker queue (a hung mount holds up this bar only); a newer build supersedes an
//   older one, whose report is dropped. A list of found items shows the folder of its first
//   selected item, built again at each selection change (the first folder searched with none).
// - Watching: the shown components are watched; changes are coalesced for kRefreshDelayMsec and
//   then the components are built again.
// - Clicks: the last component (or a component with Ctrl or the middle button: a new window or
//   tab) shows that folder; any other shows it with the component below it selected.
// - Drops and spring-loading on a component go through the drop handler.
// - Typed paths: an absolute path of an existing folder is shown; anything else (relative, NUL,
//   longer than PATH_MAX, not a folder) gets the "Error setting folder" alert and nothing moves.
//   The check reads the disk on the worker.
// - Completion: the typed path's folder is listed on a worker, once while the user types in the
//   same folder; its subfolders whose names contain the typed fragment (any letter case) are
//   offered in listing order.
// Main thread only.

#include "ZKPathBar.h"
#include "ZKPathBarThread.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class Browser;
class QODispatch;
class ZKDropHandler;
class ZKFSWatcher;
class ZKResponder;
struct ZKNotification;
class ZKFileServerRequest;
using ZKFileServerRequestPtr = std::shared_ptr<ZKFileServerRequest>;

class ZKPathBarDelegate : public QObject, public ZKPathBarDelegateProtocol {
    Q_OBJECT
public:
    static constexpr int kRefreshDelayMsec = 500;

    explicit ZKPathBarDelegate(quint16 browserID, QObject *parent = nullptr);
    ~ZKPathBarDelegate() override;

    quint16 browserID() const { return m_browserID; }
    ZKPathBar *pathBar() const { return m_pathBar; }
    const ZKFileDescList &pathBarComponents() const { return m_pathBarComponents; }
    quint64 selectedIndex() const { return m_selectedIndex; }
    // How many builds have been taken over with a new component list (tests, benchmarks).
    int rebuildCount() const { return m_rebuildCount; }
    bool isBuilding() const { return m_building; }

    // The folder a typed path names, or null when it may not be shown (see above). Reads the disk.
    static ZKFileDescPtr folderForTypedPath(const QString &path);
    // The completion answer for a listed folder's subfolders (full paths and names, listing
    // order) and the typed fragment.
    static QStringList filterCompletions(const QStringList &paths, const QStringList &names, const QString &fragment);
    // The folder the bar shows for a request: a folder listing's folder; for a list of found
    // items, the folder holding the first selected one, or with none selected the first folder
    // searched; null for anything else.
    static ZKFileDescPtr folderToShow(const ZKFileServerRequestPtr &request, const ZKFileDescPtr &firstSelected);
    // Splits a typed path into its folder and the fragment after the last "/".
    static void splitTypedPath(const QString &path, QString *folder, QString *fragment);
    // Lists the subfolders of a folder (links to folders count), in listing order. Reads the disk.
    static void listSubfolders(const QByteArray &nativeDir, QStringList *paths, QStringList *names,
                               const std::atomic<bool> *stopped = nullptr);

    // The component menu's actions; the sender's data is the item's folder. The menu's items
    // start at the bar, so the bar registers these on itself (registerComponentMenuActions); a
    // bar that does not shows them disabled.
    static void openInNewWindowAction(const ZKFileDescPtr &folder);
    void openInTabAction(const ZKFileDescPtr &folder);
    void registerComponentMenuActions(ZKResponder &bar);
    // The commands of a menu about one folder (a path component's, a tab's) that need nothing but
    // the folder: Get Info, Open in Terminal, Reveal in File Manager, Show in New Window and the
    // six copy-path forms. `folderOf` finds the folder of the chosen item (none: the command is
    // disabled); Get Info opens beside `window`.
    static void registerFolderMenuActions(ZKResponder &responder, std::function<ZKFileDescPtr(QObject *item)> folderOf,
                                          std::function<QWidget *()> window);

    void rebuildComponents();
    void updateServerRequest();

    // ZKButtonBarDelegate
    void setButtonBar(ZKPathBar *bar) override;
    ZKPathBarItemList buttonBarItemArray(ZKPathBar *bar, ZKPathBarItem **selectedItem) override;
    void buttonBarActivateOnMouseDown(ZKPathBar *bar) override;
    bool buttonBarDrawInactive(ZKPathBar *bar) override;
    void buttonBarMessage(ZKPathBar *bar, const QVariantMap &message) override;
    // ZKButtonBarItemDelegate
    void buttonItemWasClicked(ZKPathBarItem *item) override;
    ZKDragOperation buttonItemDragOperation(const ZKDragInfoPtr &info, ZKPathBarItem *item) override;
    void buttonItemHandleDrop(const ZKDragInfoPtr &info, ZKPathBarItem *item) override;
    bool buttonItemCanSpringLoad(const ZKDragInfoPtr &info, ZKPathBarItem *item) override;
    QMenu *buttonItemContextualMenu(ZKPathBarItem *item) override;
    // ZKPathBarDelegateProtocol
    void pathBar_revealPath(const QString &path, std::function<void(bool)> done) override;
    void pathBar_completedPathsForPath(const QString &path, Completion answer) override;

Q_SIGNALS:
    // A build was taken over (result 1 or 2) and the bar reloaded.
    void componentsChanged();
    // A typed path was checked: shown, or refused with the alert.
    void typedPathHandled(bool shown);

private:
    void CBMNotification(const ZKNotification &n);
    ZKFileDescPtr currentDirectory() const;
    Browser *browser() const;
    QWidget *barWindow() const;
    void takeResult(const std::shared_ptr<ZKPathBarThread> &job);
    void updatePathBarItems(const ZKPathBarItemList &items);
    void watcherItemsChanged();
    void revealInPane(const ZKFileDescPtr &folder);
    void showTypedPathError(const QString &path);

    quint16 m_browserID;
    bool m_sentDelayedRefreshMessage = false;
    ZKPathBarItemList m_pathBarItems;
    ZKFileServerRequestPtr m_serverRequest;
    quint64 m_selectedIndex = ZKPathBarThread::kNoSelection;
    ZKFileDescList m_pathBarComponents;
    std::shared_ptr<ZKDropHandler> m_dropHandler;
    QPointer<ZKPathBar> m_pathBar;
    std::shared_ptr<ZKPathBarThread> m_pathBarThread;
    bool m_building = false;
    int m_rebuildCount = 0;
    ZKFSWatcher *m_watcher = nullptr;
    std::unique_ptr<QODispatch> m_buildQueue;
    std::unique_ptr<QODispatch> m_listQueue;
    std::unique_ptr<QODispatch> m_revealQueue;

    // The answer for a fragment typed in the folder listed last.
    QStringList completionsInListedFolder(const QString &fragment);

    // Completion: the folder listed last, its subfolders, and the answer waiting for a listing.
    QString m_filteredPath;
    bool m_filteredListed = false;
    QStringList m_filteredDirPaths;
    QStringList m_filteredDirNames;
    QString m_pendingPath;
    Completion m_pendingAnswer;
    // The subfolders' names case-folded (on the worker, with the listing), and the last answer: a
    // fragment that adds letters to the last one is looked for among the last matches alone.
    QStringList m_filteredDirFolded;
    QString m_lastFoldedFragment;
    QList<qsizetype> m_lastMatches;
    QStringList m_lastAnswer;
    bool m_hasLastMatches = false;
};
