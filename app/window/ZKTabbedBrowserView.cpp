/*
 * Holds one tab's browser, made when browser() is first called, and checks whether the tab's
 * folder still exists. A change notification that affects the folder leads through verifyRequest
 * to a check on a pool thread, whose answer returns to the main thread in
 * verifyRequestAsyncResult. That answer may leave the tab alone, show another folder, or start a
 * further check one step back in the history. A generation number and the path the check began
 * with decide whether the answer still counts. The worker parts touch the tab only through a
 * QPointer tested back on the main thread.
 */
#include "ZKTabbedBrowserView.h"

#include "ZKCombiView.h"
#include "ZKDefaultDirectory.h"
#include "ZKFileSystemNotificationMgr.h"
#include "ZKListingPool.h"
#include "ZKNextRequestInBrowserMgr.h"
#include "ZKNotificationCenter.h"
#include "ZKPerform.h"
#include "ZKUserDefaults.h"

#include <QPointer>
#include <QVBoxLayout>
#include <utility>
#include <atomic>

namespace {
// Counts up before returning, so the first identifier is 1 and 0 is not handed out at the start.
// The atomic counter gives concurrent callers different numbers.
quint64 uniqueTabIdentifier()
{
    static std::atomic<quint64> next{0};
    return ++next;
}

// A missing request and a request without a directory both give an empty path, so callers can
// compare paths without testing for null.
QString requestPath(const ZKFileServerRequestPtr &request)
{
    return request && request->directory() ? request->directory()->path() : QString();
}
} // namespace

ZKTabbedBrowserView::ZKTabbedBrowserView(const ZKBrowserTabSpecPtr &tabSpec, quint16 browserID, QWidget *parent,
                                         const ZKFileServerRequestPtr &request)
    : QWidget(parent), m_browserID(browserID), m_tabSpec(tabSpec), m_firstRequest(tabSpec ? nullptr : request),
      m_identifier(uniqueTabIdentifier()),
      m_recent(ZKRecentListRequestManager::manager())
{
    // Tells Qt not to erase the background before painting. The layout has no margins, so the
    // browser's view fills the tab.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ZKNotificationCenter::defaultCenter().addObserver(this, ZKFileSystemNotificationMgrNotification,
                                                      &ZKFileSystemNotificationMgr::sharedInstance(),
                                                      [this](const ZKNotification &n) { fileSystemNotificationMgrNotification(n); });
    // Starts watching with the tab spec's path, so a tab that has not been shown yet hears of
    // changes to its folder too.
    updateWatchedFolder();
}

ZKTabbedBrowserView::~ZKTabbedBrowserView()
{
    // The watch and the observer go first, so no notification reaches a tab that is being taken
    // down. The browser is then released by hand: members are destroyed in reverse order of
    // declaration, so otherwise it would outlive m_recent and m_tabSpec.
    ZKFileSystemNotificationMgr::sharedInstance().unwatch(this);
    ZKNotificationCenter::defaultCenter().removeObservers(this);
    m_browser.reset();
}

ZKCombiBrowser *ZKTabbedBrowserView::browser()
{
    initializeBrowser();
    return m_browser.get();
}

void ZKTabbedBrowserView::initializeBrowser()
{
    // A browser announces its view options while it is made, and whoever observes them (every
    // status bar) may ask this tab for its browser: during the making the answer is "none yet",
    // never a second browser.
    if (m_viewsHaveBeenBuilt || m_buildingBrowser)
        return;
    m_buildingBrowser = true;
    auto made = std::make_unique<ZKCombiBrowser>(m_browserID);
    m_buildingBrowser = false;
    // The browser and the flag must both be set before setViewsUsingTabState, which comes back to
    // browser() through setServerRequest. With the flag still false, that call would make a second
    // browser.
    m_browser = std::move(made);
    m_viewsHaveBeenBuilt = true;
    QWidget *view = m_browser->containingView();
    // Only a view without a parent is placed in this tab and given the first request.
    if (view && !view->parentWidget()) {
        layout()->addWidget(view);
        setViewsUsingTabState();
    }
}

void ZKTabbedBrowserView::setViewsUsingTabState()
{
    const int style = m_tabSpec ? m_tabSpec->browserStyle()
                                : int(ZKUserDefaults::standardUserDefaults().integerForKey(QStringLiteral("kZKNewWindowsViewType")));
    // Stays null for ZKBrowserViewStyleNone, so the request is then sent without naming a style.
    ZKRevealParametersPtr params;
    if (style != ZKBrowserViewStyleNone)
        params = ZKRevealParameters::params(true, {{QStringLiteral("browserStyle"), style}});
    // The first request is used once: exchange hands it over and clears the member. When both
    // sources are null, setServerRequest puts the default folder in their place.
    setServerRequest(m_tabSpec ? m_tabSpec->serverRequest() : std::exchange(m_firstRequest, nullptr), params);
}

int ZKTabbedBrowserView::browserStyle()
{
    ZKCombiBrowser *b = browser();
    if (b->isColumnBrowser())
        return ZKBrowserViewStyleColumn;
    if (b->isIconBrowser())
        return ZKBrowserViewStyleIcon;
    return ZKBrowserViewStyleList;
}

ZKFileServerRequestPtr ZKTabbedBrowserView::serverRequest() const
{
    if (m_viewsHaveBeenBuilt)
        return m_browser->serverRequest();
    return m_tabSpec ? m_tabSpec->serverRequest() : nullptr;
}

ZKBrowserTabSpecPtr ZKTabbedBrowserView::browserTabSpec()
{
    // Once the browser exists, the spec the tab was made with may no longer match what is shown,
    // so a new one is made from the browser.
    if (!m_viewsHaveBeenBuilt)
        return m_tabSpec;
    return ZKBrowserTabSpec::spec(m_browser->serverRequest(), browserStyle(), m_browser->selectedDescs(false));
}

void ZKTabbedBrowserView::setServerRequest(const ZKFileServerRequestPtr &request, const ZKRevealParametersPtr &params)
{
    const ZKFileServerRequestPtr shown = request ? request : ZKNextRequestInBrowserMgr::defaultListRequest();
    // On a tab not built yet, browser() first shows the tab's own starting folder through a nested
    // call of this method; the request given here then replaces it. The watch is updated
    // afterwards so that it reads the new folder.
    browser()->setServerRequest(shown, params);
    updateWatchedFolder();
}

QString ZKTabbedBrowserView::folderPath() const
{
    if (m_viewsHaveBeenBuilt)
        return requestPath(m_browser->serverRequest());
    return m_tabSpec ? m_tabSpec->path() : QString();
}

void ZKTabbedBrowserView::updateWatchedFolder()
{
    const QString path = folderPath();
    ZKFileSystemNotificationMgr::sharedInstance().watchFolder(this, path);
    // Who the shown folder is, read once it is shown: what finds it again after a rename.
    if (!m_viewsHaveBeenBuilt || path == m_folderNodePath)
        return;
    // Recorded before the read starts, so a second call for the same folder does not start
    // another. The old alias is cleared at once, since it belongs to the folder just left.
    m_folderNodePath = path;
    m_folderAlias = nullptr;
    if (path.isEmpty())
        return;
    QPointer<ZKTabbedBrowserView> self(this);
    // Reading the alias goes to the file system, so it is done off the main thread, where a slow
    // volume would hold up the window.
    ZKListingPool::run([self, path] {
        const ZKAliasPtr alias = ZKAlias::aliasWithDesc(ZKFileDesc::descNoResolve(path));
        ZKPerform::onMainThread([self, path, alias] {
            // The tab may have moved on meanwhile. If it went from /A to /B before the answer for
            // /A arrived, the recorded path is /B and the alias of /A is dropped.
            if (self && self->m_folderNodePath == path)
                self->m_folderAlias = alias;
        });
    });
}

ZKRevealParametersPtr ZKTabbedBrowserView::backButtonParams()
{
    return ZKRevealParameters::params(true, {{QStringLiteral("ui"), QStringLiteral("backButton")}});
}

void ZKTabbedBrowserView::fileSystemNotificationMgrNotification(const ZKNotification &n)
{
    const QStringList paths = n.userInfo.value(ZKFileSystemNotificationMgrPathsKey).toStringList();
    if (ZKFileSystemNotificationMgr::affectsFolder(paths, folderPath()))
        verifyRequest();
}

void ZKTabbedBrowserView::verifyRequest()
{
    ZKFileServerRequestPtr request;
    if (m_viewsHaveBeenBuilt) {
        request = m_browser->serverRequest();
    } else if (m_tabSpec) {
        // Not shown yet: the tab spec's folder, read without deriving anything from the disk here.
        request = m_tabSpec->request();
        if (!request && !m_tabSpec->path().isEmpty())
            request = ZKFileServerRequest::requestWithDirectory(ZKFileDesc::descNoResolve(m_tabSpec->path()));
    }
    // Requests of another type are left alone; only a directory request names a folder that can be
    // checked.
    if (request && request->type() == ZKFileServerRequest::Directory && request->directory())
        verifyRequestAsync(request, true);
}

void ZKTabbedBrowserView::verifyRequestAsync(const ZKFileServerRequestPtr &request, bool isCurrentRequest)
{
    if (!request || !request->directory())
        return;
    // The computer needs no check. When the walk back through the history arrives here it is shown
    // at once, and m_checking, set before that step, is cleared because no answer will come.
    if (request->directory()->isComputer()) {
        if (!isCurrentRequest)
            setServerRequest(request, backButtonParams());
        m_checking = false;
        return;
    }
    // Only a check of the current folder takes a new number and origin. A step back keeps both, so
    // the whole walk counts as one check and any newer check ends it.
    if (isCurrentRequest) {
        const QString origin = requestPath(request);
        // The same folder is being checked already: one check per burst is enough.
        if (m_checking && origin == m_checkOrigin)
            return;
        ++m_checkGeneration;
        m_checkOrigin = origin;
    }
    m_checking = true;
    const quint64 generation = m_checkGeneration;
    // The alias is passed on only if it was read for this very folder; another folder's alias
    // would lead the tab to the wrong place.
    const ZKAliasPtr alias = m_folderNodePath == requestPath(request) ? m_folderAlias : nullptr;
    QPointer<ZKTabbedBrowserView> self(this);
    ZKListingPool::run([self, request, isCurrentRequest, generation, alias] {
        const ZKFileDescPtr dir = request->directory();
        bool valid = dir && dir->stillExists();
        ZKFileDescPtr updated;
        if (valid) {
            // A folder can exist at the same path on another volume, as after a remount. Only a
            // changed volume number sets updated; with the same volume the current view is not
            // reloaded.
            const ZKFileDescPtr fresh = dir->freshDesc();
            valid = fresh && fresh->isValid();
            if (valid && fresh->volumeRefNum() != dir->volumeRefNum())
                updated = fresh;
        } else if (isCurrentRequest && alias) {
            // Renamed by another program: the tab follows the folder under its new name.
            if (const ZKFileDescPtr now = alias->resolve(); now && now->nativePath() != alias->path())
                updated = now;
            valid = updated != nullptr;
        }
        ZKPerform::onMainThread([self, request, isCurrentRequest, valid, updated, generation] {
            if (self)
                self->verifyRequestAsyncResult(request, isCurrentRequest, valid, updated, generation);
        });
    });
}

void ZKTabbedBrowserView::verifyRequestAsyncResult(const ZKFileServerRequestPtr &request, bool isCurrentRequest,
                                                   bool valid, const ZKFileDescPtr &updated, quint64 generation)
{
    // A newer check took over, or the tab went elsewhere meanwhile: this answer is stale.
    if (generation != m_checkGeneration)
        return;
    // Cleared only after the generation test, so a late answer from an older check does not end
    // the wait for the newer one.
    m_checking = false;
    // If the check began on /A/B and the tab now shows /C, the result says nothing about /C and is
    // dropped.
    if (folderPath() != m_checkOrigin)
        return;
    if (!m_viewsHaveBeenBuilt) {
        // Never shown: a vanished folder leaves the tab on the computer, as an empty history would.
        if (!valid)
            m_tabSpec = ZKBrowserTabSpec::spec(ZKFileServerRequest::requestWithDirectory(ZKDefaultDirectory::computer()),
                                               m_tabSpec ? m_tabSpec->browserStyle() : 0, {});
        updateWatchedFolder();
        return;
    }
    // Walks back one entry for each failed check. With /A and /A/B in the history and /A/B/C
    // shown, removing /A/B fails the check for /A/B/C, then for /A/B, and /A is shown. When no
    // entry is left, the code below shows the computer.
    if (!valid && m_recent->hasBack()) {
        if (ZKFileServerRequestPtr previous = m_recent->getBack()) {
            m_checking = true;
            verifyRequestAsync(previous, false);
            return;
        }
    }
    // Stays null when the current folder is still valid and has no new descriptor, so an unharmed
    // folder is not loaded again. A valid folder reached by stepping back does have to be shown.
    ZKFileServerRequestPtr show;
    if (valid && updated)
        show = ZKFileServerRequest::requestWithDirectory(updated);
    else if (valid)
        show = isCurrentRequest ? nullptr : request;
    else
        show = ZKFileServerRequest::requestWithDirectory(ZKDefaultDirectory::computer());
    if (show)
        setServerRequest(show, backButtonParams());
}
