/*
 * Supplies a path bar with the components of the folder its browser pane shows, and carries out
 * its clicks, drops, menu commands and typed paths. Browser events and watcher changes end in
 * rebuildComponents, which gives a job to the build queue; takeResult brings the outcome back,
 * replaces components, items and watches together and reloads the bar. Typed paths are checked and
 * completions listed on two further queues, so a slow listing does not delay a build. The queued
 * work uses what it captured, while the members change in the completion handlers, which drop a
 * build or listing that has been overtaken.
 */
#include "ZKPathBarDelegate.h"

#include "Browser.h"
#include "QODispatch.h"
#include "ZKBarsWindowDocument.h"
#include "ZKBrowserEventHub.h"
#include "ZKCommandHandler.h"
#include "ZKDefaultDirectory.h"
#include "ZKDropHandler.h"
#include "ZKFileServerRequest.h"
#include "ZKFileWatcher.h"
#include "ZKImageStore.h"
#include "ZKLocalizedString.h"
#include "ZKMenuCommandMgr.h"
#include "ZKResponder.h"
#include "ZKRevealParameters.h"
#include "ZKRevealer.h"
#include "ZKSimpleAlert.h"
#include "ZKTerminalMgr.h"
#include "ZKWindow.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QThreadPool>
#include <QTimer>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

ZKPathBarDelegate::ZKPathBarDelegate(quint16 browserID, QObject *parent)
    : QObject(parent), m_browserID(browserID), m_dropHandler(ZKDropHandler::dropHandler()),
      m_buildQueue(std::make_unique<QODispatch>(QStringLiteral("com.velnor.Ombrix.PathBar"))),
      m_listQueue(std::make_unique<QODispatch>(QStringLiteral("com.velnor.Ombrix.PathBarCompletion"))),
      m_revealQueue(std::make_unique<QODispatch>(QStringLiteral("com.velnor.Ombrix.PathBarTypedPath")))
{
    // The handler captures this, so the destructor has to remove the observer.
    ZKBrowserEventHub::addObserver(this, [this](const ZKNotification &n) { CBMNotification(n); });
    m_watcher = new ZKFSWatcher(this);
    // A component on a mount that stops answering must not hold up the main thread.
    m_watcher->setWatchesInBackground(true);
    // The bar shows the components' names: a component renamed or removed is all it needs to hear.
    m_watcher->setWatchNeeds(ZKFileWatcher::Needs::Entries);
    connect(m_watcher, &ZKFSWatcher::itemsChanged, this, [this] { watcherItemsChanged(); });
}

ZKPathBarDelegate::~ZKPathBarDelegate()
{
    ZKBrowserEventHub::removeObserver(this);
    m_buildQueue->setStopped(true);
    m_listQueue->setStopped(true);
    m_revealQueue->setStopped(true);
    // A build held up by a hung mount must not hold up closing the window: the queues wait for
    // it on a worker instead.
    QThreadPool::globalInstance()->start([a = std::shared_ptr<QODispatch>(std::move(m_buildQueue)),
                                          b = std::shared_ptr<QODispatch>(std::move(m_listQueue)),
                                          c = std::shared_ptr<QODispatch>(std::move(m_revealQueue))] {});
    // The items are shared and the bar may still hold them; setting an empty list cuts their link
    // to this object.
    updatePathBarItems({});
}

// ---- Following the browser ---------------------------------------------------------------------

QWidget *ZKPathBarDelegate::barWindow() const
{
    return m_pathBar ? m_pathBar->window() : nullptr;
}

Browser *ZKPathBarDelegate::browser() const
{
    // Looked up anew at each call, so no pointer to a closed pane is kept. Callers must expect
    // null, for instance before a bar is set.
    ZKBrowserEventHub *hub = ZKBrowserEventHub::hubForWindow(barWindow());
    return hub ? hub->browserWithID(m_browserID) : nullptr;
}

void ZKPathBarDelegate::CBMNotification(const ZKNotification &n)
{
    QWidget *window = barWindow();
    // Observers are registered for the whole application, so events of other windows arrive here
    // too and are sorted out first.
    if (!window || n.userInfo.value(ZKCurrentBrowserWindowKey).value<QObject *>() != window)
        return;
    const int event = n.userInfo.value(ZKCurrentBrowserEventIDKey).toInt();
    if (n.userInfo.value(ZKCurrentBrowserBrowserIDKey).toUInt() != m_browserID) {
        // When another pane becomes the current one, this bar may have to change between active
        // and inactive drawing (buttonBarDrawInactive), though its folder stays.
        if (event == ZKCurrentBrowserEventBrowserChanged)
            m_pathBar->update();
        return;
    }
    switch (event) {
    case ZKCurrentBrowserEventBrowserChanged:
        m_pathBar->update();
        [[fallthrough]];
    case ZKCurrentBrowserEventContentChanged:
        updateServerRequest();
        break;
    case ZKCurrentBrowserEventSelectionChanged:
        // A list of found items follows the selected item's folder.
        if (m_serverRequest && m_serverRequest->isSearch())
            rebuildComponents();
        break;
    default:
        break;
    }
}

void ZKPathBarDelegate::updateServerRequest()
{
    Browser *b = browser();
    const ZKFileServerRequestPtr request = b ? b->serverRequest() : nullptr;
    // Without a request the bar keeps the last location, so it does not go blank when the pane has
    // none for a moment.
    if (!request || request == m_serverRequest)
        return;
    // A new request object for the same place causes no rebuild, and the old object is kept for
    // later comparisons.
    if (m_serverRequest && request->isLocationEqual(m_serverRequest))
        return;
    m_serverRequest = request;
    rebuildComponents();
}

// For found items the selected item's parent is shown, or the first searched location when nothing
// is selected. Null, as for any other kind of request, makes rebuildComponents leave the bar as it
// is.
ZKFileDescPtr ZKPathBarDelegate::folderToShow(const ZKFileServerRequestPtr &request, const ZKFileDescPtr &firstSelected)
{
    if (!request)
        return nullptr;
    if (request->type() == ZKFileServerRequest::Directory)
        return request->directory();
    if (!request->isSearch())
        return nullptr;
    if (firstSelected)
        return firstSelected->parentDesc();
    const ZKFileDescList locations = request->searchLocations();
    return locations.isEmpty() ? nullptr : locations.first();
}

ZKFileDescPtr ZKPathBarDelegate::currentDirectory() const
{
    if (!m_serverRequest || !m_serverRequest->isSearch())
        return folderToShow(m_serverRequest, nullptr);
    Browser *b = browser();
    return folderToShow(m_serverRequest, b ? b->firstSelectedDesc(false) : nullptr);
}

void ZKPathBarDelegate::rebuildComponents()
{
    const ZKFileDescPtr folder = currentDirectory();
    if (!folder)
        return;
    // The job takes copies of the components and index, so the queue can compare old and new
    // without touching members the main thread may change.
    auto job = std::make_shared<ZKPathBarThread>();
    job->desc = folder->freshDesc();
    job->previousPathBarComponents = m_pathBarComponents;
    job->previousSelectedIndex = m_selectedIndex;
    // Makes this the one job takeResult accepts. An earlier job is not cancelled here, but its
    // result is dropped.
    m_pathBarThread = job;
    m_building = true;
    m_buildQueue->dispatchHandler(
        [job] {
            // The folder's validity is read here, not on the main thread; an invalid folder
            // changes nothing (the bar keeps what it shows).
            if (job->desc->isValid())
                job->rebuildIfNeeded();
        },
        [this, job] { takeResult(job); }, this);
}

void ZKPathBarDelegate::takeResult(const std::shared_ptr<ZKPathBarThread> &job)
{
    // A newer job is on its way, so m_building stays true until that one comes back.
    if (job != m_pathBarThread)
        return;
    m_pathBarThread.reset();
    m_building = false;
    if (job->result == ZKPathBarThread::SelectionChanged) {
        // The components are the same, so items, icons and watches stay and only the marked one
        // changes.
        m_selectedIndex = job->selectedIndex;
    } else if (job->result == ZKPathBarThread::Rebuilt) {
        // Components, index, watches and items are exchanged in one go: position i must mean the
        // same folder in all of them, since clicks look up the neighbouring item by position.
        m_pathBarComponents = job->pathBarComponents;
        m_selectedIndex = job->selectedIndex;
        m_watcher->watchItems(m_pathBarComponents);
        ZKPathBarItemList items;
        ZKImageStore &images = ZKImageStore::sharedInstance();
        for (qsizetype i = 0; i < m_pathBarComponents.size(); ++i) {
            ZKPathBarItemPtr item = ZKPathBarItem::itemWithContent(m_pathBarComponents[i], this);
            // value() gives an empty title when there are fewer names than components, where a
            // plain index would read past the end.
            item->setTitle(job->displayNames.value(i));
            item->setIcon(images.iconImage(m_pathBarComponents[i], ZKPathBar::kIconSize));
            items << item;
        }
        updatePathBarItems(items);
        ++m_rebuildCount;
    }
    // Comes after the exchange, because reloading makes the bar ask for the items and the selected
    // one.
    if (job->result != ZKPathBarThread::NothingChanged) {
        if (m_pathBar)
            m_pathBar->reloadData();
        Q_EMIT componentsChanged();
    }
}

void ZKPathBarDelegate::updatePathBarItems(const ZKPathBarItemList &items)
{
    // The same list must not reach the loop, which would detach the items still in use.
    if (items == m_pathBarItems)
        return;
    // Old items can live on in the bar until it reloads; detached first, they no longer refer to
    // this object.
    for (const ZKPathBarItemPtr &item : std::as_const(m_pathBarItems))
        item->clearDelegate();
    m_pathBarItems = items;
}

void ZKPathBarDelegate::watcherItemsChanged()
{
    // Changes that come while the timer runs are covered by its one rebuild, so deleting many
    // items at once does not start a job for each.
    if (m_sentDelayedRefreshMessage)
        return;
    m_sentDelayedRefreshMessage = true;
    QTimer::singleShot(kRefreshDelayMsec, this, [this] {
        // Cleared before the rebuild, so a change reported from here on starts a new timer.
        m_sentDelayedRefreshMessage = false;
        rebuildComponents();
    });
}

// ---- The bar's questions ----------------------------------------------------------------------

void ZKPathBarDelegate::setButtonBar(ZKPathBar *bar)
{
    m_pathBar = bar;
}

ZKPathBarItemList ZKPathBarDelegate::buttonBarItemArray(ZKPathBar *, ZKPathBarItem **selectedItem)
{
    // An index past the items answers null. The pointer handed out is owned by m_pathBarItems and
    // lasts only as long as the list holds the item.
    if (selectedItem)
        *selectedItem = m_selectedIndex < quint64(m_pathBarItems.size()) ? m_pathBarItems[qsizetype(m_selectedIndex)].get()
                                                                           : nullptr;
    return m_pathBarItems;
}

void ZKPathBarDelegate::buttonBarActivateOnMouseDown(ZKPathBar *bar)
{
    if (ZKBarsWindowDocument *document = ZKBarsWindowDocument::forWindow(bar->window()))
        document->activateBrowserWithID(m_browserID);
}

bool ZKPathBarDelegate::buttonBarDrawInactive(ZKPathBar *bar)
{
    auto *window = qobject_cast<ZKWindow *>(bar->window());
    // A window that dims its controls, or has no hub, gets no inactive drawing from here.
    // Otherwise the bar is inactive when another pane is the window's current one.
    if (window && window->dimControls())
        return false;
    ZKBrowserEventHub *hub = ZKBrowserEventHub::hubForWindow(bar->window());
    if (!hub)
        return false;
    Browser *current = hub->browser();
    return current != browser();
}

void ZKPathBarDelegate::buttonBarMessage(ZKPathBar *, const QVariantMap &message)
{
    // "rebuild" starts a job even for an unchanged location, while "reload" does so only when the
    // pane's location differs. With both present, "rebuild" wins.
    if (message.contains(QStringLiteral("rebuild")))
        rebuildComponents();
    else if (message.contains(QStringLiteral("reload")))
        updateServerRequest();
}

// ---- Clicks, drops and the menu -----------------------------------------------------------------

void ZKPathBarDelegate::revealInPane(const ZKFileDescPtr &folder)
{
    ZKRevealer::revealItem(folder, ZKRevealParameters::params(true, {{QStringLiteral("browserID"), int(m_browserID)}}),
                           barWindow());
}

void ZKPathBarDelegate::buttonItemWasClicked(ZKPathBarItem *item)
{
    // An item replaced by a rebuild is not found, and index equals the size; nothing is shown
    // then, and only the rebuild at the end runs.
    const qsizetype index = std::find_if(m_pathBarItems.cbegin(), m_pathBarItems.cend(),
                                         [item](const ZKPathBarItemPtr &i) { return i.get() == item; }) -
                            m_pathBarItems.cbegin();
    const ZKFileDescPtr folder = item ? item->desc() : nullptr;
    if (index < m_pathBarItems.size() && folder && (folder->isComputer() || folder->isValid())) {
        if (ZKRevealer::openInNewWindowEvent()) {
            ZKRevealer::revealItem(folder, ZKRevealParameters::params(true),
                                   ZKRevealer::behaviorForEvent(ZKRevealBehaviorNewWindow));
        } else if (index + 1 < m_pathBarItems.size()) {
            // With the components computer, usr and lib, a click on usr passes lib, so usr opens
            // with lib selected, the way the person came. The last component has no successor and
            // is revealed itself.
            ZKRevealer::showParentAndSelectItem(m_pathBarItems[index + 1]->desc(), m_browserID, barWindow(), true);
        } else {
            revealInPane(folder);
        }
    }
    // Runs after a refused click too, so a component that has vanished from the disk is noticed.
    rebuildComponents();
}

ZKDragOperation ZKPathBarDelegate::buttonItemDragOperation(const ZKDragInfoPtr &info, ZKPathBarItem *item)
{
    const ZKFileDescPtr folder = item ? item->desc() : nullptr;
    // The computer is no place on disk to put files in, and a component may have been deleted
    // since the bar was built.
    if (!folder || folder->isComputer() || !folder->isValid())
        return ZKDragOperationNone;
    return m_dropHandler->validateDrop(info, folder, true);
}

void ZKPathBarDelegate::buttonItemHandleDrop(const ZKDragInfoPtr &info, ZKPathBarItem *item)
{
    const ZKFileDescPtr folder = item ? item->desc() : nullptr;
    // Tested again at the drop, because the folder can disappear after buttonItemDragOperation
    // accepted the drag.
    if (folder && !folder->isComputer() && folder->isValid())
        m_dropHandler->acceptDrop(info, folder, barWindow(), true);
}

bool ZKPathBarDelegate::buttonItemCanSpringLoad(const ZKDragInfoPtr &info, ZKPathBarItem *item)
{
    const ZKFileDescPtr folder = item ? item->desc() : nullptr;
    if (!folder || folder->isComputer() || !folder->isValid())
        return false;
    return m_dropHandler->validateSpringLoad(info, folder, true);
}

QMenu *ZKPathBarDelegate::buttonItemContextualMenu(ZKPathBarItem *item)
{
    const ZKFileDescPtr folder = item ? item->desc() : nullptr;
    if (!folder || !m_pathBar)
        return nullptr;
    return ZKMenuCommandMgr::sharedInstance().pathNavigatorMenu(folder, m_pathBar, QVariant::fromValue(folder));
}

void ZKPathBarDelegate::openInNewWindowAction(const ZKFileDescPtr &folder)
{
    ZKRevealer::revealItem(folder, ZKRevealParameters::params(true), ZKRevealBehaviorNewWindow);
}

void ZKPathBarDelegate::openInTabAction(const ZKFileDescPtr &folder)
{
    // This temporary action only carries the folder to whichever responder takes the command. It
    // ends with this method, so the receiver must not keep it.
    QAction sender;
    sender.setData(QVariant::fromValue(folder));
    ZKResponderChain::tryToPerform(QStringLiteral("createNewTab:"), &sender, m_pathBar);
}

namespace {
// The folder travels in the action's data. A sender that is not a QAction, or carries something
// else, gives null, which disables or skips the command.
ZKFileDescPtr folderOf(const QObject *sender)
{
    const auto *item = qobject_cast<const QAction *>(sender);
    return item ? item->data().value<ZKFileDescPtr>() : nullptr;
}

// A component that stands for a place on disk (the computer component has no path).
bool isOnDisk(const ZKFileDescPtr &folder)
{
    return folder && !folder->isComputer() && !folder->nativePath().isEmpty();
}
} // namespace

void ZKPathBarDelegate::registerComponentMenuActions(ZKResponder &bar)
{
    // The handlers are kept by the bar's responder and may outlive this object, so they hold a
    // guarded pointer and test it at each use.
    QPointer<ZKPathBarDelegate> self(this);
    registerFolderMenuActions(bar, [](QObject *item) { return folderOf(item); },
                              [self]() -> QWidget * { return self ? self->barWindow() : nullptr; });
    bar.registerAction(QStringLiteral("openInTabAction:"),
                       [self](QObject *sender) {
                           if (const ZKFileDescPtr folder = folderOf(sender); folder && self)
                               self->openInTabAction(folder);
                       },
                       [self](QObject *item) {
                           // The tab command is offered only when some responder reached from the
                           // bar would take "createNewTab:".
                           return folderOf(item) && self
                                  && ZKResponderChain::targetForAction(QStringLiteral("createNewTab:"), self->m_pathBar);
                       });
}

void ZKPathBarDelegate::registerFolderMenuActions(ZKResponder &responder, std::function<ZKFileDescPtr(QObject *)> folderOf,
                                                  std::function<QWidget *()> window)
{
    // Wraps a command so that it runs only when the sender yields a folder. Everything is captured
    // by value, because the registered handlers are called long after this method has returned.
    const auto onFolder = [folderOf](std::function<void(const ZKFileDescPtr &)> act) {
        return [folderOf, act](QObject *sender) {
            if (const ZKFileDescPtr folder = folderOf(sender))
                act(folder);
        };
    };
    const auto needsFolder = [folderOf](QObject *item) { return folderOf(item) != nullptr; };
    // Opening a window also works for the computer; the terminal, information, file manager and
    // copy commands need a real path.
    const auto needsDiskFolder = [folderOf](QObject *item) { return isOnDisk(folderOf(item)); };

    responder.registerAction(QStringLiteral("openInNewWindowAction:"), onFolder([](const ZKFileDescPtr &folder) {
                                 openInNewWindowAction(folder);
                             }),
                             needsFolder);
    responder.registerAction(QStringLiteral("terminalAction:"), onFolder([](const ZKFileDescPtr &folder) {
                                 ZKTerminalMgr::sharedInstance().showInTerminal({folder});
                             }),
                             needsDiskFolder);
    // The window is asked for when the command runs, not at registration, as the responder may
    // have moved to another window by then.
    responder.registerAction(QStringLiteral("showGetInfoPanelAction:"), onFolder([window](const ZKFileDescPtr &folder) {
                                 ZKCommandHandler::getInfoForDesc(folder, QRect(), window ? window() : nullptr);
                             }),
                             [folderOf](QObject *item) { return isOnDisk(folderOf(item)) && ZKCommandHandler::canGetInfo(); });
    responder.registerAction(QStringLiteral("showInFinderAction:"), onFolder([](const ZKFileDescPtr &folder) {
                                 if (!ZKCommandHandler::revealInFinder({folder}))
                                     QApplication::beep();
                             }),
                             [folderOf](QObject *item) {
                                 return isOnDisk(folderOf(item)) && ZKCommandHandler::canRevealInFileManager();
                             });
    const std::pair<const char *, ZKCommandHandler::PathForm> copies[] = {
        {"copyTerminalPathAction:", ZKCommandHandler::Terminal}, {"copyUnixPathAction:", ZKCommandHandler::Unix},
        {"copyHFSPathAction:", ZKCommandHandler::HFS},           {"copyWindowsPathAction:", ZKCommandHandler::Windows},
        {"copyURLPathAction:", ZKCommandHandler::URL},           {"copyNameAction:", ZKCommandHandler::Name},
    };
    // form refers into the local table, so each handler takes its own copy; the spelled-out
    // capture is needed because C++17 does not let a lambda capture a structured binding directly.
    for (const auto &[action, form] : copies)
        responder.registerAction(QString::fromLatin1(action), onFolder([form = form](const ZKFileDescPtr &folder) {
                                     ZKCommandHandler::copyPaths({folder}, form);
                                 }),
                                 needsDiskFolder);
}

// ---- Typed paths ---------------------------------------------------------------------------------

ZKFileDescPtr ZKPathBarDelegate::folderForTypedPath(const QString &path)
{
    // Only absolute paths are taken, as there is no folder here to start a relative one from. A
    // NUL character would cut the path short in system calls, so another folder than the typed one
    // could be opened.
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        return nullptr;
    const QByteArray native = path.toUtf8();
    // The limit counts bytes including the closing zero, so the longest path accepted has PATH_MAX
    // - 1. Accented letters count for more than one: "é" is two bytes in UTF-8.
    if (native.size() >= PATH_MAX)
        return nullptr;
    const ZKFileDescPtr desc = ZKFileDesc::descNoResolve(native);
    if (!desc || !desc->isValid() || !desc->isDirectory())
        return nullptr;
    return desc;
}

void ZKPathBarDelegate::showTypedPathError(const QString &path)
{
    QString shown = path;
    // Done before shortening, so the limit applies to the text as shown: at most 200 characters
    // and the ellipsis.
    shown.replace(QChar(0), QStringLiteral("\\0"));
    if (shown.size() > 200)
        shown = shown.left(200) + QStringLiteral("…");
    ZKSimpleAlert::infoSheet(barWindow(), ZKLocalizedString(QStringLiteral("Error setting folder")),
                             ZKStringWithFormat(ZKLocalizedString(QStringLiteral(
                                                    "Ombrix cannot set folder at path \"%@\". Check that the folder exists and try again.")),
                                                shown));
}

void ZKPathBarDelegate::pathBar_revealPath(const QString &path, std::function<void(bool)> done)
{
    auto found = std::make_shared<ZKFileDescPtr>();
    // The first handler runs on the queue and captures no this, so a check held up by a slow mount
    // can finish after the pane has closed. found carries its result over to the second one.
    m_revealQueue->dispatchHandler([path, found] { *found = folderForTypedPath(path); },
                           [this, path, found, done] {
                               const bool shown = *found != nullptr;
                               if (shown) {
                                   revealInPane(*found);
                                   // Asked for explicitly, because typing the folder already shown
                                   // brings no new location for updateServerRequest to act on.
                                   rebuildComponents();
                               } else {
                                   showTypedPathError(path);
                               }
                               if (done)
                                   done(shown);
                               Q_EMIT typedPathHandled(shown);
                           },
                           this);
}

// "/usr/li" gives "/usr/" and "li", "/usr/" gives itself and an empty fragment, and "usr" gives an
// empty folder and "usr". The folder keeps its closing slash, so all texts typed within one folder
// give the same key for m_filteredPath.
void ZKPathBarDelegate::splitTypedPath(const QString &path, QString *folder, QString *fragment)
{
    if (path.endsWith(QLatin1Char('/'))) {
        *folder = path;
        fragment->clear();
        return;
    }
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    *folder = slash < 0 ? QString() : path.left(slash + 1);
    *fragment = slash < 0 ? path : path.mid(slash + 1);
}

void ZKPathBarDelegate::listSubfolders(const QByteArray &nativeDir, QStringList *paths, QStringList *names,
                                       const std::atomic<bool> *stopped)
{
    // O_DIRECTORY makes the call fail for anything but a folder; both lists then stay empty.
    const int fd = ::open(nativeDir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // On success the stream owns fd and closedir closes it, so fd is closed by hand only on
    // failure. Until then the loop may use it for fstatat.
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    QByteArray base = nativeDir;
    if (!base.endsWith('/'))
        base += '/';
    while (dirent *e = ::readdir(dir)) {
        // Stopping leaves the entries read so far in the lists, still in matching pairs.
        if (stopped && *stopped)
            break;
        const char *n = e->d_name;
        // Skips only "." and ".."; other names that begin with a dot are offered.
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        bool isDir = e->d_type == DT_DIR;
        // Some file systems do not report a type, so these entries are looked up one by one like
        // links. A link whose target is missing fails the lookup and is left out.
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st;   // links are followed: a link to a folder is offered
            isDir = ::fstatat(fd, n, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        if (!isDir)
            continue;
        // Name and path are added together: the completion code finds the path of a name by its
        // position.
        const QString name = QString::fromUtf8(n);
        *names << name;
        *paths << QString::fromUtf8(base + n);
    }
    ::closedir(dir);
}

QStringList ZKPathBarDelegate::filterCompletions(const QStringList &paths, const QStringList &names, const QString &fragment)
{
    if (fragment.isEmpty())
        return paths;
    QStringList out;
    // The fragment may stand anywhere in the name, in either letter case: "OC" keeps "/usr/local".
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names[i].contains(fragment, Qt::CaseInsensitive))
            out << paths[i];
    return out;
}

QStringList ZKPathBarDelegate::completionsInListedFolder(const QString &fragment)
{
    // All subfolders match an empty fragment. The remembered matches are dropped, so the next
    // letter searches the full list.
    if (fragment.isEmpty()) {
        m_hasLastMatches = false;
        return m_filteredDirPaths;
    }
    const QString folded = fragment.toCaseFolded();
    // A name containing "loc" also contains "lo", so typing on needs to look only at the last
    // matches. For lib, local, log and share, "l" keeps 0, 1, 2, then "lo" tests those three and
    // keeps 1, 2. Going back to "l" searches all four again.
    const bool narrowing = m_hasLastMatches && folded.startsWith(m_lastFoldedFragment);
    QList<qsizetype> matches;
    if (narrowing) {
        matches.reserve(m_lastMatches.size());
        for (qsizetype i : std::as_const(m_lastMatches))
            if (m_filteredDirFolded[i].contains(folded))
                matches << i;
    } else {
        for (qsizetype i = 0; i < m_filteredDirFolded.size(); ++i)
            if (m_filteredDirFolded[i].contains(folded))
                matches << i;
    }
    // The same matches as before (typing on through a common prefix): the same answer.
    if (!narrowing || matches.size() != m_lastMatches.size()) {
        // While narrowing, the matches are a part of the last ones in the same order, so an equal
        // count means the same rows and this step is left out.
        m_lastAnswer.clear();
        m_lastAnswer.reserve(matches.size());
        for (qsizetype i : std::as_const(matches))
            m_lastAnswer << m_filteredDirPaths[i];
    }
    // Fragment, matches and answer have to change together, since the next call narrows from all
    // three.
    m_lastFoldedFragment = folded;
    m_lastMatches = std::move(matches);
    m_hasLastMatches = true;
    return m_lastAnswer;
}

void ZKPathBarDelegate::pathBar_completedPathsForPath(const QString &path, Completion answer)
{
    QString folder, fragment;
    splitTypedPath(path, &folder, &fragment);
    // Answered at once with nothing: only absolute folders are listed, and a NUL character would
    // cut the path short.
    if (!folder.startsWith(QLatin1Char('/')) || folder.contains(QChar(0))) {
        answer({});
        return;
    }
    // One listing serves all fragments typed in the same folder and is kept until another folder
    // is asked for.
    if (folder == m_filteredPath) {
        if (m_filteredListed) {
            answer(completionsInListedFolder(fragment));
        } else {
            // The listing is on its way: the newest question waits for it.
            m_pendingPath = path;
            // The answer waiting before is replaced without being called, so a caller cannot count
            // on a reply to each question.
            m_pendingAnswer = std::move(answer);
        }
        return;
    }
    m_filteredPath = folder;
    m_filteredListed = false;
    m_filteredDirPaths.clear();
    m_filteredDirNames.clear();
    m_filteredDirFolded.clear();
    // The remembered positions belong to the lists just cleared; used on the next folder's list,
    // they would pick wrong names or run past its end.
    m_hasLastMatches = false;
    m_pendingPath = path;
    m_pendingAnswer = std::move(answer);
    auto paths = std::make_shared<QStringList>();
    auto names = std::make_shared<QStringList>();
    auto folded = std::make_shared<QStringList>();
    const QByteArray native = folder.toUtf8();
    // The names are case-folded on the queue as well, which leaves only a substring search per
    // letter typed. The work fills shared lists and touches no member, so it does not depend on
    // this object still being there.
    m_listQueue->dispatchHandler(
        [native, paths, names, folded] {
            listSubfolders(native, paths.get(), names.get());
            folded->reserve(names->size());
            for (const QString &n : std::as_const(*names))
                *folded << n.toCaseFolded();
        },
        [this, folder, paths, names, folded] {
            // Another folder has been asked for since. Its own listing will answer the waiting
            // question.
            if (folder != m_filteredPath)
                return;
            // A folder that could not be opened counts as listed too, with no names, so it is
            // answered with an empty list and not tried again at each letter.
            m_filteredListed = true;
            m_filteredDirPaths = *paths;
            m_filteredDirNames = *names;
            m_filteredDirFolded = *folded;
            // The stored answer is emptied before the call, so one that asks again from within can
            // leave a new question. The path is split anew because it may be newer than the
            // listing: started by "/usr/l", it can answer "/usr/lo".
            if (Completion pending = std::exchange(m_pendingAnswer, {})) {
                QString f, fragment;
                splitTypedPath(m_pendingPath, &f, &fragment);
                pending(completionsInListedFolder(fragment));
            }
        },
        this);
}
