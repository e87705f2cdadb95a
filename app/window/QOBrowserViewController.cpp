/*
 * Builds one browser pane as a vertical stack of slots (tab bar, path bar, shared-folder banner,
 * content, status bar) and keeps the slot heights in step with the options, the preferences and
 * the folder shown. Tabs and their browsers belong to m_tabs, which puts its pages into
 * m_browserArea; lookups and tab changes are passed to it. Bar heights go through m_viewInfo: a
 * method first records what is installed and how tall a full bar is, then
 * setTabAndPathBarHeights() or updateAppearance() copies the resulting heights to the slots. A
 * change of page or browser content starts a folder test on a worker queue, and its answer decides
 * the banner, the path bar and whether the nearby-sharing page replaces the browsers.
 */
#include "QOBrowserViewController.h"

#include "QOBarSlot.h"
#include "QODispatch.h"
#include "QOViewPluginWrapper.h"
#include "ZKAnimationContext.h"
#include "ZKAppearanceMgr.h"
#include "ZKBrowserTabSpec.h"
#include "ZKBrowserUndoManager.h"
#include "ZKCombiView.h"
#include "ZKCurrentBrowserMgr.h"
#include "ZKDefaultDirectory.h"
#include "ZKNotificationCenter.h"
#include "ZKPrefNotificationCenter.h"
#include "ZKSharedFolderBar.h"
#include "ZKTabBarContainer.h"
#include "ZKTabbedBrowserViewMgr.h"
#include "ZKUserDefaults.h"
#include "ZKUsershares.h"

#include <QFileInfo>
#include <QLabel>
#include <QStackedWidget>
#include <QThreadPool>
#include <QVBoxLayout>

namespace {
const QString kHideTabBarForSingleTab = QStringLiteral("hideTabBarForSingleTab");
const QString kPathNavigatorBelowBrowser = QStringLiteral("pathNavigatorBelowBrowser");
const QString kDisableSharedFolderBanner = QStringLiteral("_ZKDisableSharedFolderBanner");

// Positions in the stack of the pane (the path bar moves between two of them).
constexpr int kPathBarAboveIndex = 1;   // tab bar, path bar, banner, browser area, status bar
constexpr int kPathBarBelowIndex = 3;   // tab bar, banner, browser area, path bar, status bar

ZKUserDefaults &defaults() { return ZKUserDefaults::standardUserDefaults(); }

// One identifier is shared by the panes of the process. A pane reads it when it first needs the
// nearby-sharing page, so a later change does not affect a pane that already has its page.
QString &airDropPluginIdentifier()
{
    static QString identifier;
    return identifier;
}

QOBrowserViewController::BarsMaker &barsMaker()
{
    static QOBrowserViewController::BarsMaker maker;
    return maker;
}
} // namespace

void QOBrowserViewController::setBarsMaker(BarsMaker maker)
{
    // Takes effect for panes constructed from now on, because the constructor is what runs the
    // maker.
    barsMaker() = std::move(maker);
}

QOBrowserViewController::QOBrowserViewController(quint16 browserID, ZKBrowserOptionsModelPtr options, QWidget *parent, bool hidden,
                                                 const ZKFileServerRequestPtr &firstRequest)
    : QWidget(parent), m_browserID(browserID), m_options(std::move(options)), m_viewInfo(ZKInstalledViewInfo::info()),
      m_specialFolderQueue(std::make_unique<QODispatch>(QStringLiteral("com.velnor.Ombrix.SpecialFolders")))
{
    setObjectName(QStringLiteral("browserPane%1").arg(browserID));
    // The rest of the class dereferences m_options without a test, so a null argument is replaced
    // by a fresh model here.
    if (!m_options)
        m_options = ZKBrowserOptionsModel::create();

    // The nearby-sharing place is there to be gone to from the first window on.
    static const bool placeMade = [] { return ZKDefaultDirectory::airDrop() != nullptr; }();
    Q_UNUSED(placeMade);

    m_stack = new QVBoxLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(0);
    m_tabBarSlot = new QOBarSlot(QStringLiteral("tabBarSlot"), this);
    m_pathBarSlot = new QOBarSlot(QStringLiteral("pathBarSlot"), this);
    m_sharedFolderSlot = new QOBarSlot(QStringLiteral("sharedFolderBarSlot"), this);
    m_sharedFolderBar = new ZKSharedFolderBar;
    m_sharedFolderSlot->setBar(m_sharedFolderBar);
    m_switcher = new QStackedWidget(this);
    m_switcher->setObjectName(QStringLiteral("contentSwitcher"));
    m_statusBarSlot = new QOBarSlot(QStringLiteral("statusBarSlot"), this);
    m_stack->addWidget(m_tabBarSlot);
    m_stack->addWidget(m_pathBarSlot);
    m_stack->addWidget(m_sharedFolderSlot);
    // The switcher alone has a stretch factor, so it takes the height the four slots leave free
    // and gives it back when a bar opens.
    m_stack->addWidget(m_switcher, 1);
    m_stack->addWidget(m_statusBarSlot);

    m_browserArea = new QStackedWidget;
    m_browserArea->setObjectName(QStringLiteral("browserArea"));
    // Added first, so the browser area has index 0 in the switcher; applySpecialFolderAnswer()
    // relies on that index to come back from the nearby-sharing page.
    m_switcher->addWidget(m_browserArea);
    auto *bar = new ZKTabBarDelegateMgr(this);
    m_tabBar = new ZKTabBarContainer(bar);
    m_undo = new ZKBrowserUndoManager(this);
    // The tab bar delegate and the browser area must exist by now, since the manager is given
    // both. It is also made before the connections below, whose handlers use m_tabs.
    m_tabs = std::make_unique<ZKTabbedBrowserViewMgr>(bar, m_options, m_browserID, m_browserArea, nullptr, hidden, firstRequest);
    m_tabs->setUndoManager(m_undo);
    // An edit of the path belongs to the tab being left, so it ends before another tab is
    // selected.
    connect(m_tabs.get(), &ZKTabbedBrowserViewMgr::willSelectTab, this, [this] { setPathBarEditable(false); });
    // The selected tab's browser takes the keyboard when the pane is given it.
    connect(m_browserArea, &QStackedWidget::currentChanged, this, [this] {
        ZKCombiBrowser *browser = m_tabs->currentBuiltBrowser();
        if (browser)
            setFocusProxy(browser->responderView());
        syncSpecialFolderForServerRequest(browser ? browser->serverRequest() : nullptr);
    });
    // Pages added while m_tabs was being made came before the connection above, so the first
    // browser is made focus proxy here by hand. Its folder is tested at the end of the
    // constructor.
    if (ZKCombiBrowser *browser = m_tabs->currentBuiltBrowser())
        setFocusProxy(browser->responderView());
    m_tabBarSlot->setBar(m_tabBar);

    m_options->addObserver(this, [this](const ZKNotification &n) { browserOptionsChanged(n); });
    ZKCurrentBrowserMgr::addObserver(this, [this](const ZKNotification &n) { CBMNotification(n); });
    // These are the two defaults that updateControlBars() looks for in the preferences
    // notification observed next.
    ZKPrefNotificationCenter::sharedInstance().notifyForDefaults({kHideTabBarForSingleTab, kPathNavigatorBelowBrowser});
    ZKNotificationCenter &center = ZKNotificationCenter::defaultCenter();
    center.addObserver(this, kZKPreferencesModifiedNotification, nullptr, [this](const ZKNotification &n) { updateControlBars(n); });
    center.addObserver(this, kZKAppearanceMgrNotification, nullptr, [this](const ZKNotification &) { updateAppearance(); });
    // While a tab drag is on, the flag makes isTabBarShown() answer true even if the tabs alone
    // would not show the bar, for example with a single tab and hideTabBarForSingleTab set. The
    // end of the drag clears the flag and the bar goes back to what the tabs ask for.
    center.addObserver(this, ZKTabBarDragEventNotification, nullptr, [this](const ZKNotification &n) {
        m_tabBarForDragEventShown = n.userInfo.value(kZKTabBarDragEventStartedKey).toBool();
        showTabBarAndAnimate(true);
    });
    center.addObserver(this, ZKTabBarModifiedNotification, nullptr, [this](const ZKNotification &) { showTabBarAndAnimate(true); });

    // The full heights have to be in m_viewInfo before the calls below, which set the slots from
    // it.
    m_viewInfo->setTabBarFullHeight(tabBarFullHeight());
    m_viewInfo->setSharedFolderBarFullHeight(ZKAppearanceMgr::sharedInstance().barHeight());
    showTabBarAndAnimate(false);
    repositionPathBar();
    updateAppearance();
    m_sharedFolderSlot->setHeight(0, false);
    m_switcher->setCurrentIndex(0);
    if (ZKCombiBrowser *browser = m_tabs->currentBuiltBrowser())
        syncSpecialFolderForServerRequest(browser->serverRequest());
    // Runs last because the maker may call setters such as setPathBar() and setStatusBar(), which
    // need the slots, m_viewInfo and m_tabs in place.
    if (barsMaker())
        barsMaker()(this);
}

QOBrowserViewController::~QOBrowserViewController()
{
    // A test held up by a hung mount must not hold up closing the window: the queue waits for it
    // on a worker instead.
    m_specialFolderQueue->setStopped(true);
    // The lambda does nothing itself: it owns the queue, so the queue is destroyed together with
    // the lambda in the thread pool and not here. A shared_ptr is used because std::function needs
    // a copyable callable, which a captured unique_ptr would prevent.
    QThreadPool::globalInstance()->start([queue = std::shared_ptr<QODispatch>(std::move(m_specialFolderQueue))] {});
    m_options->removeObserver(this);
    ZKCurrentBrowserMgr::removeObserver(this);
    ZKNotificationCenter::defaultCenter().removeObservers(this);
    // Must come before the reset: removing a page can emit currentChanged, and the handler would
    // then use m_tabs, which is already null while the manager is being destroyed.
    disconnect(m_browserArea, nullptr, this, nullptr);
    // Destroyed by hand while the browser area still exists; the child widgets go later, in the
    // QWidget destructor.
    m_tabs.reset();
}

void QOBrowserViewController::showSelectedTab()
{
    ZKCombiBrowser *browser = m_tabs->buildCurrentBrowser();
    // A browser built while the pane was hidden (asked for by a command) has not taken the pane yet.
    if (!browser || focusProxy() == browser->responderView())
        return;
    // Reached only when the pane's focus proxy is not yet this browser's view, so repeated calls
    // for the same tab do not start another folder test.
    setFocusProxy(browser->responderView());
    syncSpecialFolderForServerRequest(browser->serverRequest());
}

ZKUndoManager *QOBrowserViewController::undoManager() const
{
    return m_undo;
}

Browser *QOBrowserViewController::browser() const
{
    return m_tabs->currentBrowser();
}

QList<Browser *> QOBrowserViewController::browsers() const
{
    return m_tabs->browsers();
}

qsizetype QOBrowserViewController::numberOfTabs() const
{
    return m_tabs->numberOfTabs();
}

QList<ZKBrowserTabModelPtr> QOBrowserViewController::browserTabModels(qint64 *selectedTab) const
{
    qint64 selected = 0;
    QList<ZKBrowserTabModelPtr> models = m_tabs->browserTabModels(&selected);
    if (selectedTab)
        *selectedTab = selected;
    return models;
}

ZKTabSetPtr QOBrowserViewController::tabSet(const QString &name) const
{
    qint64 selected = 0;
    const QList<ZKBrowserTabModelPtr> models = browserTabModels(&selected);
    // A pane without tabs gives null rather than an empty set, so callers have to test the result.
    return models.isEmpty() ? nullptr : ZKTabSet::tabSet(name, models, selected);
}

void QOBrowserViewController::setTabSet(const ZKTabSetPtr &set)
{
    if (!set)
        return;
    // Noted before anything is added, so that exactly the old tabs are removed below. The new ones
    // are added first: if none of the set's folders exists, the method returns with the old tabs
    // untouched.
    const QList<quint64> earlier = m_tabs->tabIdentifiers();
    bool added = false;
    for (const ZKBrowserTabModelPtr &model : set->tabModels()) {
        // Null models, empty paths and paths that are not existing directories are skipped. A set
        // of three tabs with one deleted folder opens two.
        if (!model || model->path().isEmpty() || !QFileInfo(model->path()).isDir())
            continue;
        // The tab gets a copy of the model, so browsing in it does not alter the stored set.
        m_tabs->addBrowser(ZKBrowserTabSpec::spec(model->copy()));
        added = true;
    }
    if (!added)
        return;
    for (quint64 identifier : earlier)
        m_tabs->removeBrowser(identifier);
    if (set->selectedTab() >= 0 && set->selectedTab() < m_tabs->numberOfTabs())
        m_tabs->selectTabAtIndex(set->selectedTab());
}

void QOBrowserViewController::switchFirstResponder()
{
    // Comes first so that the selected tab's browser is built and has become the focus proxy
    // before its view is asked to take the focus.
    showSelectedTab();
    if (ZKCombiBrowser *browser = m_tabs->currentBrowser())
        if (QWidget *responder = browser->responderView())
            responder->setFocus(Qt::OtherFocusReason);
}

void QOBrowserViewController::setPathBarEditable(bool editable)
{
    // The slot may be empty or hold a bar that is no ZKPanePathBar; the cast then gives null and
    // nothing happens.
    if (auto *pathBar = dynamic_cast<ZKPanePathBar *>(m_pathBarSlot->bar())) {
        if (editable)
            pathBar->startEditing();
        else
            pathBar->stopEditing();
    }
}

bool QOBrowserViewController::isTabBarShown() const
{
    return (m_tabs && m_tabs->tabBarShouldShow()) || m_tabBarForDragEventShown;
}

void QOBrowserViewController::showTabBarAndAnimate(bool animate)
{
    // Recorded before the heights are set, since both the path bar's look and the slot heights are
    // worked out from m_viewInfo.
    m_viewInfo->setTabBarInstalled(isTabBarShown());
    updatePathBarHasTabs();
    if (!animate) {
        setTabAndPathBarHeights(false);
        return;
    }
    ZKAnimationContext::runAnimationGroup([this](ZKAnimationContext &context) {
        context.setDuration(kTabBarAnimation);
        setTabAndPathBarHeights(true);
    }, [] {});
}

void QOBrowserViewController::repositionPathBar()
{
    const bool below = defaults().boolForKey(kPathNavigatorBelowBrowser);
    // The nearby-sharing page has no path bar, so the option alone is not enough to install it.
    m_viewInfo->setPathBarInstalled(m_options->showPathNavigator() && !m_airDropShown);
    m_viewInfo->setPathBarOnBottom(below);
    // Both index constants count the stack with the path bar taken out: tab bar 0, banner 1,
    // browser area 2, status bar 3. Inserting at 3 therefore lands between browser area and status
    // bar, and at 1 right under the tab bar. Without the removal first, 3 would land above the
    // browser area.
    m_stack->removeWidget(m_pathBarSlot);
    m_stack->insertWidget(below ? kPathBarBelowIndex : kPathBarAboveIndex, m_pathBarSlot);
    updatePathBarHasTabs();
    setTabAndPathBarHeights(false);
}

void QOBrowserViewController::updatePathBarHasTabs()
{
    // Only a path bar directly under a visible tab bar counts as having tabs; at the bottom of the
    // pane the answer is false whatever the tab bar does.
    if (auto *pathBar = dynamic_cast<ZKPanePathBar *>(m_pathBarSlot->bar()))
        pathBar->setHasTabs(!m_viewInfo->pathBarOnBottom() && m_viewInfo->tabBarInstalled());
}

void QOBrowserViewController::setTabAndPathBarHeights(bool animate)
{
    // Reads the heights from m_viewInfo and decides nothing itself, so callers update the view
    // info first.
    m_tabBarSlot->setHeight(m_viewInfo->tabBarHeight(), animate);
    m_pathBarSlot->setHeight(m_viewInfo->pathBarHeight(), animate);
}

void QOBrowserViewController::setTabBar(QWidget *bar)
{
    m_tabBarSlot->setBar(bar);
    if (bar != m_tabBar)
        m_tabBar = nullptr;   // the slot deleted the pane's own bar
    // Has to follow setBar(), because tabBarFullHeight() looks at the bar now in the slot.
    m_viewInfo->setTabBarFullHeight(tabBarFullHeight());
    showTabBarAndAnimate(false);
}

// The pane's own tab bar has its fixed height; another bar set into the slot is a bar's height.
int QOBrowserViewController::tabBarFullHeight() const
{
    if (!m_tabBarSlot->bar())
        return 0;
    return qobject_cast<ZKTabBarContainer *>(m_tabBarSlot->bar()) ? ZKTabBarContainer::kTabBarHeight
                                                                   : ZKAppearanceMgr::sharedInstance().barHeight();
}

void QOBrowserViewController::setPathBar(QWidget *bar)
{
    m_pathBarSlot->setBar(bar);
    // Without a bar the full height is 0, so the slot stays closed even while the option asks for
    // a path navigator.
    m_viewInfo->setPathBarFullHeight(bar ? ZKAppearanceMgr::sharedInstance().barHeight() : 0);
    repositionPathBar();
}

void QOBrowserViewController::setStatusBar(QWidget *bar)
{
    m_statusBarSlot->setBar(bar);
    // Another kind of widget is accepted as a status bar too; it just gets no identifier, dual
    // mode or view info.
    if (auto *statusBar = dynamic_cast<ZKPaneStatusBar *>(bar)) {
        statusBar->setBrowserID(m_browserID);
        statusBar->setDualMode(m_options->showDualBrowser());
        statusBar->setViewInfo(m_viewInfo);
    }
    updateAppearance();
}

void QOBrowserViewController::setSharedFolderTest(SharedFolderTest test)
{
    // Used from the next request on; a test already queued keeps the function it was started with.
    // An empty function brings back ZKUsershares::isSharedDirectory.
    m_sharedFolderTest = std::move(test);
}

void QOBrowserViewController::updateAppearance()
{
    const int barHeight = ZKAppearanceMgr::sharedInstance().barHeight();
    // The full heights are renewed before the slots are set, because the heights read below are
    // derived from them. Nothing is animated here.
    m_viewInfo->setTabBarFullHeight(tabBarFullHeight());
    m_viewInfo->setPathBarFullHeight(m_pathBarSlot->bar() ? barHeight : 0);
    m_viewInfo->setSharedFolderBarFullHeight(barHeight);
    m_tabBarSlot->setHeight(m_viewInfo->tabBarHeight(), false);
    m_pathBarSlot->setHeight(m_options->showPathNavigator() ? m_viewInfo->pathBarHeight() : 0, false);
    m_statusBarSlot->setHeight(m_options->showStatusBar() && m_statusBarSlot->bar() ? ZKAppearanceMgr::statusBarDefaultHeight() : 0,
                               false);
    // Only an open banner is resized. Whether it is open depends on the last folder answer, which
    // a change of appearance must not override.
    if (m_sharedFolderSlot->targetHeight() > 0)
        m_sharedFolderSlot->setHeight(m_viewInfo->sharedFolderBarHeight(), false);
}

void QOBrowserViewController::browserOptionsChanged(const ZKNotification &n)
{
    // Skipped while the nearby-sharing page is shown, as the path bar stays away there. The new
    // option value is read when the next ordinary folder's answer is applied.
    if (n.containsKey(QStringLiteral("showPathNavigator")) && !airDropShown()) {
        m_viewInfo->setPathBarInstalled(m_options->showPathNavigator());
        ZKAnimationContext::runAnimationGroup([this](ZKAnimationContext &) { setTabAndPathBarHeights(true); });
    }
    if (n.containsKey(QStringLiteral("showStatusBar"))) {
        const int height = m_options->showStatusBar() && m_statusBarSlot->bar() ? ZKAppearanceMgr::statusBarDefaultHeight() : 0;
        ZKAnimationContext::runAnimationGroup([this, height](ZKAnimationContext &) { m_statusBarSlot->setHeight(height, true); });
    }
    if (n.containsKey(QStringLiteral("showDualBrowser")))
        if (auto *statusBar = dynamic_cast<ZKPaneStatusBar *>(m_statusBarSlot->bar()))
            statusBar->setDualMode(m_options->showDualBrowser());
}

void QOBrowserViewController::CBMNotification(const ZKNotification &n)
{
    // Both tests are needed: pane identifiers such as 1 and 2 repeat from window to window, so the
    // identifier alone would also match panes elsewhere.
    if (n.userInfo.value(ZKCurrentBrowserWindowKey).value<QObject *>() != window())
        return;
    if (n.userInfo.value(ZKCurrentBrowserBrowserIDKey).toUInt() != m_browserID)
        return;
    const int event = n.userInfo.value(ZKCurrentBrowserEventIDKey).toInt();
    if (event == ZKCurrentBrowserEventBrowserChanged || event == ZKCurrentBrowserEventContentChanged)
        if (ZKCombiBrowser *browser = m_tabs->currentBuiltBrowser())
            syncSpecialFolderForServerRequest(browser->serverRequest());
}

void QOBrowserViewController::updateControlBars(const ZKNotification &n)
{
    if (ZKPrefNotificationCenter::isPreferenceChanged(n, kPathNavigatorBelowBrowser))
        repositionPathBar();
    if (ZKPrefNotificationCenter::isPreferenceChanged(n, kHideTabBarForSingleTab))
        showTabBarAndAnimate(true);
}

// Whether the folder is shared is asked on the pane's worker queue. Requests overlap as the user
// moves from folder to folder: only the answer to the newest request is applied, so the banner
// always ends up matching the folder shown.
void QOBrowserViewController::syncSpecialFolderForServerRequest(const ZKFileServerRequestPtr &request)
{
    if (!request || request->type() != ZKFileServerRequest::Directory)
        return;
    // Going from folder A to folder B gives A generation 1 and B generation 2. If A's answer
    // arrives late, it compares 1 with 2 and is dropped.
    const quint64 generation = ++m_specialFolderGeneration;
    const ZKFileDescPtr folder = request->directory();
    const bool disabled = defaults().boolForKey(kDisableSharedFolderBanner);
    // The preference, the folder and the test function are copied into locals so that the worker's
    // lambda captures no this and does not depend on the pane's lifetime.
    SharedFolderTest test = m_sharedFolderTest ? m_sharedFolderTest : SharedFolderTest(&ZKUsershares::isSharedDirectory);
    struct Answers {
        bool shared = false;
        bool airDrop = false;
    };
    // Shared by both handlers: the worker writes the answers and the finishing handler reads them
    // afterwards. A null folder leaves both false.
    auto answers = std::make_shared<Answers>();
    m_specialFolderQueue->dispatchHandler(
        [folder, disabled, test, answers] {
            answers->airDrop = folder && folder->path() == ZKDefaultDirectory::airDropPath();
            // The order of the conditions matters: with the banner disabled the test, which may
            // block on a slow mount, is not run at all.
            answers->shared = !disabled && folder && test(folder);
        },
        [this, generation, answers] {
            if (generation == m_specialFolderGeneration)
                applySpecialFolderAnswer(answers->shared, answers->airDrop);
        },
        this);
}

void QOBrowserViewController::setAirDropPluginIdentifier(const QString &bundleIdentifier)
{
    airDropPluginIdentifier() = bundleIdentifier;
}

QString QOBrowserViewController::airDropNotInstalledText()
{
    return tr("Nearby Sharing is not installed");
}

void QOBrowserViewController::applySpecialFolderAnswer(bool shared, bool airDrop)
{
    if (m_options->showPathNavigator()) {
        // Runs only with the option on, so leaving the nearby-sharing page cannot bring back a
        // path bar the user has switched off.
        m_viewInfo->setPathBarInstalled(!airDrop);
        setTabAndPathBarHeights(false);
    }
    m_sharedFolderSlot->setHeight(shared ? m_viewInfo->sharedFolderBarHeight() : 0, false);
    if (airDrop) {
        // The page is made the first time it is needed and then kept in the switcher, so later
        // visits only switch to it.
        if (!m_airDropViewController) {
            // An empty identifier means none was set, and the built-in kNearsendIdentifier is
            // used.
            m_airDropPlugin = QOViewPluginWrapper::wrapper(airDropPluginIdentifier().isEmpty() ? kNearsendIdentifier : airDropPluginIdentifier());
            QWidget *view = m_airDropPlugin ? m_airDropPlugin->viewController() : nullptr;
            if (!view) {
                // Nothing empty goes into the switcher: without the plug-in a page says so.
                auto *page = new QLabel(airDropNotInstalledText());
                page->setObjectName(QStringLiteral("airDropNotInstalled"));
                page->setAlignment(Qt::AlignCenter);
                // Keeps QLabel from guessing the format, so a translation with markup characters
                // is shown as written.
                page->setTextFormat(Qt::PlainText);
                view = page;
            }
            m_airDropViewController = view;
            m_switcher->addWidget(view);
        }
        m_switcher->setCurrentWidget(m_airDropViewController);
    } else {
        m_switcher->setCurrentIndex(0);
    }
    // Remembered for repositionPathBar() and browserOptionsChanged(), which must not open the path
    // bar over the nearby-sharing page.
    m_airDropShown = airDrop;
}
