/*
 * Holds the tabs of a pane in two structures that must agree: the stacked widget gives order and
 * selection, and m_views finds a view by the identifier a tab bar item carries. Inserting and
 * removing change both with the stack's signals blocked, then run the follow-up; a plain selection
 * reaches it through currentChanged and tabViewDidSelect. That follow-up, updateForSelectedTab,
 * builds the browser, informs the window's ZKCurrentBrowserMgr and reloads the tab bar.
 * m_restoring holds it back while stored tabs are added. Titles, tool tips, menus and drops start
 * from the item's identifier and read the view's current request.
 */
#include "ZKTabbedBrowserViewMgr.h"

#include "Browser.h"
#include "ZKActionToken.h"
#include "ZKBrowserUndoManager.h"
#include "ZKCombiView.h"
#include "ZKCurrentBrowserMgr.h"
#include "ZKLocalizedString.h"
#include "ZKMenuCommandMgr.h"
#include "ZKMenuItem.h"
#include "ZKNotificationCenter.h"
#include "ZKPathBarDelegate.h"
#include "ZKRecentListRequestManager.h"
#include "ZKResponder.h"
#include "ZKRevealParameters.h"
#include "ZKRevealer.h"
#include "ZKTabbedBrowserView.h"
#include "ZKUserDefaults.h"

#include <QAction>
#include <QMenu>
#include <QStackedWidget>

namespace {
// One handler shared by all managers. Being a function-local static, it is constructed at first
// use, so it can be set before any manager exists.
std::function<void(quint16, QWidget *)> &activatePaneHandler()
{
    static std::function<void(quint16, QWidget *)> handler;
    return handler;
}

bool hideTabBarForSingleTab()
{
    // Read afresh at each call, so a changed setting counts from the next question on. A missing
    // value means true: a single tab has no bar unless the user asked for one.
    const QVariant v = ZKUserDefaults::standardUserDefaults().objectForKey(QStringLiteral("hideTabBarForSingleTab"));
    return v.isValid() ? v.toBool() : true;
}

// The target of the tab menu's items: a hidden widget in the pane's browser area, so that their
// commands start there (and what they do not answer goes on up the window's chain).
class TabMenuTarget : public QWidget, public ZKResponder {
public:
    using QWidget::QWidget;
};

// Null for a missing request and for one that is not a directory listing, such as a search.
// Callers take null as "this tab has no folder".
ZKFileDescPtr folderOfRequest(const ZKFileServerRequestPtr &request)
{
    if (!request || request->type() != ZKFileServerRequest::Directory)
        return nullptr;
    return request->directory();
}
} // namespace

ZKTabbedBrowserViewMgr::ZKTabbedBrowserViewMgr(ZKTabBarDelegateMgr *tabBarMgr, const ZKBrowserOptionsModelPtr &options,
                                               quint16 browserID, QStackedWidget *tabView, QObject *parent, bool buildWhenAsked,
                                               const ZKFileServerRequestPtr &firstRequest)
    : QObject(parent), m_browserID(browserID), m_tabBarDelegateMgr(tabBarMgr), m_browserOptions(options),
      m_tabView(tabView), m_dropHandler(ZKDropHandler::dropHandler())
{
    // Must be set before any tab is added: restoring and addBrowser both end in
    // updateForSelectedTab, which reads it to decide whether to build.
    m_buildWhenAsked = buildWhenAsked;
    ZKCurrentBrowserMgr::addObserver(this, [this](const ZKNotification &n) { CBMNotification(n); });
    if (m_tabBarDelegateMgr)
        m_tabBarDelegateMgr->setDelegate(this);
    if (!m_tabView) {
        m_tabView = new QStackedWidget;
        // A stack made here has no parent, so the destructor must delete it. One passed in stays
        // with its owner.
        m_ownsTabView = true;
    }
    // Connected before the restore below, whose final setCurrentIndex relies on this signal for
    // the follow-up.
    connect(m_tabView, &QStackedWidget::currentChanged, this, &ZKTabbedBrowserViewMgr::tabViewDidSelect);
    ZKNotificationCenter::defaultCenter().addObserver(this, ZKFileServerRequestDirectoryUpdatedNotification, nullptr,
                                                      [this](const ZKNotification &n) { serverRequestUpdatedNotification(n); });
    if (m_browserOptions) {
        // Browser 2 reads the alternate set of tabs and its own selected index; any other
        // identifier reads the primary set.
        if (m_browserID == 2)
            restoreFromTabModels(m_browserOptions->altTabModels(), m_browserOptions->altSelectedTab());
        else
            restoreFromTabModels(m_browserOptions->tabModels(), m_browserOptions->selectedTab());
    }
    // Reached with no options, an empty list or a list of null models. A pane must have a tab,
    // since the other methods keep the last one from closing.
    if (numberOfTabs() == 0) {
        // insertBrowser hands this member to the view it makes. It is reset right after, so tabs
        // added later do not open the first request.
        m_firstRequest = firstRequest;
        addBrowser();
        m_firstRequest.reset();
    }
}

ZKTabbedBrowserViewMgr::~ZKTabbedBrowserViewMgr()
{
    ZKCurrentBrowserMgr::removeObserver(this);
    ZKNotificationCenter::defaultCenter().removeObservers(this);
    // The bar may have been given another delegate since; that one must stay.
    if (m_tabBarDelegateMgr && m_tabBarDelegateMgr->delegate() == this)
        m_tabBarDelegateMgr->clearDelegate();
    // Items are shared and may outlive the manager, so their delegate is cleared before it goes.
    setButtonBarItems({});
    if (m_tabView) {
        // Deleting the current page makes the stack select another one. Still connected, that
        // would run updateForSelectedTab on a manager that is being destroyed.
        disconnect(m_tabView, nullptr, this, nullptr);
        for (ZKTabbedBrowserView *view : std::as_const(m_views))
            delete view;
        // The pages are already gone here. If the stack itself died earlier, it took its pages
        // with it, the outer test fails, and only the stale pointers in m_views are left to clear.
        if (m_ownsTabView)
            delete m_tabView.data();
    }
    m_views.clear();
}

void ZKTabbedBrowserViewMgr::setActivatePaneHandler(std::function<void(quint16, QWidget *)> handler)
{
    activatePaneHandler() = std::move(handler);
}

void ZKTabbedBrowserViewMgr::setUndoManager(ZKBrowserUndoManager *manager)
{
    m_undoManager = manager;
}

ZKBrowserUndoManager *ZKTabbedBrowserViewMgr::undoManager() const
{
    // A QPointer, so once the manager set here is destroyed the search through the widgets takes
    // over.
    if (m_undoManager)
        return m_undoManager;
    // Climbs from the stack through its parents; the nearest provider wins. One that offers no
    // ZKBrowserUndoManager is passed over and the climb goes on.
    for (QWidget *w = m_tabView; w; w = w->parentWidget())
        if (auto *provider = dynamic_cast<ZKUndoManagerProvider *>(w))
            if (auto *manager = qobject_cast<ZKBrowserUndoManager *>(provider->undoManager()))
                return manager;
    return nullptr;
}

// ---- Tabs ----

quint64 ZKTabbedBrowserViewMgr::addBrowser(const ZKBrowserTabSpecPtr &spec)
{
    return insertBrowser(kAppend, spec);
}

quint64 ZKTabbedBrowserViewMgr::insertBrowser(qsizetype index, const ZKBrowserTabSpecPtr &spec)
{
    // m_firstRequest is null except while the constructor adds the pane's first tab.
    auto *view = new ZKTabbedBrowserView(spec, m_browserID, nullptr, m_firstRequest);
    const quint64 identifier = view->browserViewIdentifier();
    m_views.insert(identifier, view);
    // Whatever is out of range appends, kAppend included: with 3 tabs, -1 and 7 both become 3.
    if (index < 0 || index > numberOfTabs())
        index = numberOfTabs();
    {
        // Adding the first page selects it by itself; the follow-up waits for the new tab.
        const QSignalBlocker block(m_tabView);
        // The stack becomes the view's parent. Inserting before the current page shifts the
        // current index but keeps the same page selected.
        m_tabView->insertWidget(int(index), view);
    }
    // During a restore nothing is selected or announced per tab; restoreFromTabModels does that
    // once at the end.
    if (!m_restoring) {
        // A new tab becomes the selected one. Changing the page emits currentChanged, which runs
        // the follow-up; a first page is already current and would emit nothing, so it needs the
        // direct call.
        if (m_tabView->currentWidget() != view) {
            Q_EMIT willSelectTab();
            m_tabView->setCurrentWidget(view);
        } else {
            updateForSelectedTab();
        }
        reloadTabBar();
        // From the second tab on the bar is due whatever the setting, so panes are told to ask
        // again.
        if (numberOfTabs() > 1)
            postTabBarModified();
    }
    return identifier;
}

void ZKTabbedBrowserViewMgr::removeBrowser(quint64 identifier)
{
    removeTab(identifier, true);
}

void ZKTabbedBrowserViewMgr::tabBar_removeMovedItem(ZKTabBarItem *item)
{
    // Takes the tab out as a close does but makes no undo token, so Undo does not bring a moved
    // tab back here.
    if (item)
        removeTab(item->identifier(), false);
}

void ZKTabbedBrowserViewMgr::removeTab(quint64 identifier, bool recordUndo)
{
    ZKTabbedBrowserView *view = m_views.value(identifier);
    // An unknown identifier gives a null view. Refusing the last tab here covers all the ways of
    // closing, since they all pass through this method.
    if (numberOfTabs() <= 1 || !view)
        return;
    ZKActionTokenPtr token;
    if (recordUndo) {
        // The snapshot is taken while the view is still in the stack: afterwards its spec is gone
        // and indexOf gives -1. Closing the middle one of three tabs stores index 1. The manager
        // goes in as a QPointer because the token may outlive it.
        token = ZKActionToken::closeTab();
        token->appendResultDictionary(QVariantMap{
            {ZKTabUndoActionTabbedViewManager, QVariant::fromValue(QPointer<ZKTabbedBrowserViewMgr>(this))},
            {ZKTabUndoActionTabSpec, QVariant::fromValue(view->browserTabSpec())},
            {ZKTabUndoActionTabIndex, QVariant::fromValue(quint64(m_tabView->indexOf(view)))},
        });
    }

    // Must be read before removeWidget, which moves the selection to another page.
    const bool wasSelected = m_tabView->currentWidget() == view;
    if (wasSelected)
        Q_EMIT willSelectTab();
    m_views.remove(identifier);
    {
        // Blocked because the stack picks a neighbour at once, while the closing view still
        // exists. The follow-up waits until the view is deleted.
        const QSignalBlocker block(m_tabView);
        m_tabView->removeWidget(view);
    }
    // removeWidget only takes the page out of the stack and does not delete it.
    delete view;
    // Makes sure that some tab is selected whenever one is left.
    if (m_tabView->currentIndex() < 0 && numberOfTabs() > 0) {
        const QSignalBlocker block(m_tabView);
        m_tabView->setCurrentIndex(0);
    }
    // Closing a tab in the background leaves the selection alone, so no browser has to be built
    // and no event sent; the bar just loses an item.
    if (wasSelected)
        updateForSelectedTab();
    else
        reloadTabBar();
    // Going from two tabs to one changes tabBarShouldShow only when single tabs hide the bar.
    if (numberOfTabs() == 1 && hideTabBarForSingleTab())
        postTabBarModified();
    // The closing pane's own manager keeps the token: Undo reopens the tab where it was closed.
    if (token)
        if (ZKBrowserUndoManager *undo = undoManager())
            undo->registerUndoAction(token);
}

void ZKTabbedBrowserViewMgr::closeTabItem(const ZKTabBarItemPtr &item)
{
    ZKTabbedBrowserView *current = currentTabbedBrowserView();
    // Identifier 0 stands for no tab: a null item or one with 0 falls back to the selected tab.
    // With no selected tab either, removeTab gets 0 and finds no view.
    const quint64 identifier = item && item->identifier() ? item->identifier() : (current ? current->browserViewIdentifier() : 0);
    removeBrowser(identifier);
}

void ZKTabbedBrowserViewMgr::closeOtherTabsItem(const ZKTabBarItemPtr &item)
{
    ZKTabbedBrowserView *current = currentTabbedBrowserView();
    const quint64 keep = item && item->identifier() ? item->identifier() : (current ? current->browserViewIdentifier() : 0);
    // The identifiers are copied first, because each removal shifts the pages and would upset a
    // loop over the stack.
    QList<quint64> order;
    for (int i = 0; i < m_tabView->count(); ++i)
        if (auto *view = qobject_cast<ZKTabbedBrowserView *>(m_tabView->widget(i)))
            order << view->browserViewIdentifier();
    // Each close makes its own token. With A, B, C and C kept, A is stored with index 0 and then B
    // with index 0 too; taken back last first, that gives B, C and then A, B, C. If the tab to
    // keep is unknown, the last tab still stays, as removeTab refuses it.
    for (quint64 identifier : std::as_const(order))
        if (identifier != keep)
            removeBrowser(identifier);
}

void ZKTabbedBrowserViewMgr::selectNextTab()
{
    const qsizetype n = numberOfTabs();
    if (n == 0)
        return;
    const qsizetype i = selectedIndex();
    // Wraps around: after index 2 of 3 comes 0. With a single tab the target is the current one,
    // and selectTabAtIndex does nothing.
    selectTabAtIndex(i + 1 >= n ? 0 : i + 1);
}

void ZKTabbedBrowserViewMgr::selectPreviousTab()
{
    const qsizetype n = numberOfTabs();
    if (n == 0)
        return;
    const qsizetype i = selectedIndex();
    // Wraps the other way: 0, or -1 for no selection, goes to n - 1.
    selectTabAtIndex(i <= 0 ? n - 1 : i - 1);
}

void ZKTabbedBrowserViewMgr::selectTabAtIndex(qsizetype index)
{
    // The selected tab is turned away too, so willSelectTab is not emitted without a change to
    // follow.
    if (index < 0 || index >= numberOfTabs() || index == selectedIndex())
        return;
    // Emitted while the old tab is still current, so listeners can finish their work on it.
    Q_EMIT willSelectTab();
    m_tabView->setCurrentIndex(int(index));
}

bool ZKTabbedBrowserViewMgr::selectBrowser(const ZKFileDescPtr &folder)
{
    if (!folder)
        return false;
    for (int i = 0; i < m_tabView->count(); ++i) {
        auto *view = qobject_cast<ZKTabbedBrowserView *>(m_tabView->widget(i));
        // Compares the requests rather than asking for browsers. The first match in tab order
        // wins, and tabs showing a search never match.
        const ZKFileDescPtr shown = view ? folderOfRequest(view->serverRequest()) : nullptr;
        if (shown && shown->isEqualToDesc(folder)) {
            selectTabAtIndex(i);
            return true;
        }
    }
    return false;
}

qsizetype ZKTabbedBrowserViewMgr::numberOfTabs() const
{
    // The stack may belong to the pane and go first; there are then no tabs instead of a dangling
    // pointer.
    return m_tabView ? m_tabView->count() : 0;
}

bool ZKTabbedBrowserViewMgr::tabBarShouldShow() const
{
    return numberOfTabs() > 1 || !hideTabBarForSingleTab();
}

qsizetype ZKTabbedBrowserViewMgr::selectedIndex() const
{
    return m_tabView ? m_tabView->currentIndex() : -1;
}

QList<quint64> ZKTabbedBrowserViewMgr::tabIdentifiers() const
{
    // Hash keys come in no particular order. For tab order go through tabAtIndex.
    return m_views.keys();
}

ZKTabbedBrowserView *ZKTabbedBrowserViewMgr::tabAtIndex(qsizetype index) const
{
    // widget() gives null for an index out of range, and the cast passes null on, so no range
    // check is needed.
    return m_tabView ? qobject_cast<ZKTabbedBrowserView *>(m_tabView->widget(int(index))) : nullptr;
}

qsizetype ZKTabbedBrowserViewMgr::indexOfTab(quint64 identifier) const
{
    ZKTabbedBrowserView *view = m_views.value(identifier);
    return view ? m_tabView->indexOf(view) : -1;
}

ZKTabbedBrowserView *ZKTabbedBrowserViewMgr::currentTabbedBrowserView() const
{
    return m_tabView ? qobject_cast<ZKTabbedBrowserView *>(m_tabView->currentWidget()) : nullptr;
}

ZKCombiBrowser *ZKTabbedBrowserViewMgr::currentBrowser() const
{
    ZKTabbedBrowserView *view = currentTabbedBrowserView();
    return view ? view->browser() : nullptr;
}

ZKCombiBrowser *ZKTabbedBrowserViewMgr::currentBuiltBrowser() const
{
    ZKTabbedBrowserView *view = currentTabbedBrowserView();
    return view ? view->builtBrowser() : nullptr;
}

ZKCombiBrowser *ZKTabbedBrowserViewMgr::buildCurrentBrowser()
{
    // Only the constructor sets this flag, so clearing it is final: from now on
    // updateForSelectedTab builds the tabs that get selected.
    m_buildWhenAsked = false;
    return currentBrowser();
}

ZKRecentListRequestManager *ZKTabbedBrowserViewMgr::recentRequestManager() const
{
    ZKTabbedBrowserView *view = currentTabbedBrowserView();
    return view ? view->recentRequestManager() : nullptr;
}

QList<Browser *> ZKTabbedBrowserViewMgr::browsers() const
{
    QList<Browser *> list;
    for (int i = 0; i < m_tabView->count(); ++i) {
        auto *view = qobject_cast<ZKTabbedBrowserView *>(m_tabView->widget(i));
        // Tabs showing a search are left out, so a position in this list is not a tab index:
        // folder, search, folder gives two entries.
        if (view && folderOfRequest(view->serverRequest()))
            list << view->browser();
    }
    return list;
}

QList<ZKBrowserTabModelPtr> ZKTabbedBrowserViewMgr::browserTabModels(qint64 *selected) const
{
    QList<ZKBrowserTabModelPtr> models;
    for (int i = 0; i < m_tabView->count(); ++i) {
        auto *view = qobject_cast<ZKTabbedBrowserView *>(m_tabView->widget(i));
        const ZKBrowserTabSpecPtr spec = view ? view->browserTabSpec() : nullptr;
        if (ZKBrowserTabModelPtr model = spec ? spec->tabModel() : nullptr)
            models << model;
    }
    // The caller may pass null when it does not need the index. No selection, -1, is reported as
    // 0.
    if (selected)
        *selected = selectedIndex() < 0 ? 0 : selectedIndex();
    return models;
}

void ZKTabbedBrowserViewMgr::restoreFromTabModels(const QList<ZKBrowserTabModelPtr> &models, qint64 selectIndex)
{
    if (models.isEmpty())
        return;
    // Makes insertBrowser add pages and nothing more: no selection, no events and no reload for
    // each stored tab.
    m_restoring = true;
    {
        const QSignalBlocker block(m_tabView);
        for (const ZKBrowserTabModelPtr &model : models)
            if (model)
                addBrowser(ZKBrowserTabSpec::spec(model));
    }
    // Must be cleared before the selection below, because updateForSelectedTab returns at once
    // while it is set.
    m_restoring = false;
    // A stored index can exceed the tabs that were restored: 5 with 3 tabs selects the first.
    if (selectIndex < 0 || selectIndex >= numberOfTabs())
        selectIndex = 0;
    // The first page added became current by itself. Selecting it again would emit nothing, so the
    // follow-up is called directly.
    if (selectIndex == selectedIndex()) {
        updateForSelectedTab();
    } else {
        Q_EMIT willSelectTab();
        m_tabView->setCurrentIndex(int(selectIndex));
    }
}

void ZKTabbedBrowserViewMgr::tabViewDidSelect(int)
{
    if (!m_reorderingTabs)
        updateForSelectedTab();
}

void ZKTabbedBrowserViewMgr::updateForSelectedTab()
{
    if (m_restoring)
        return;
    ZKTabbedBrowserView *view = currentTabbedBrowserView();
    // Called for its effect: browser() builds on first use. This comes before the event below, as
    // CBMNotification ignores events while the selected tab has no built browser.
    if (view && !m_buildWhenAsked)
        view->browser();   // the shown tab builds its browser
    if (ZKCurrentBrowserMgr *hub = ZKCurrentBrowserMgr::CBM(m_tabView->window()))
        hub->browserEventType(ZKCurrentBrowserEventBrowserChanged, m_browserID);
    reloadTabBar();
}

void ZKTabbedBrowserViewMgr::reloadTabBar()
{
    if (m_tabBarDelegateMgr && !m_restoring)
        m_tabBarDelegateMgr->reloadTabBar();
}

void ZKTabbedBrowserViewMgr::postTabBarModified()
{
    ZKNotificationCenter::defaultCenter().post(ZKTabBarModifiedNotification, this);
}

void ZKTabbedBrowserViewMgr::setButtonBarItems(const QList<ZKTabBarItemPtr> &items)
{
    // The same items again must not go through the loop below, which would cut the delegate of
    // items still in use.
    if (items == m_buttonBarItems)
        return;
    for (const ZKTabBarItemPtr &item : std::as_const(m_buttonBarItems))
        item->clearDelegate();
    m_buttonBarItems = items;
}

ZKFileDescPtr ZKTabbedBrowserViewMgr::directoryForItem(const ZKTabBarItem *item) const
{
    ZKTabbedBrowserView *view = item ? m_views.value(item->identifier()) : nullptr;
    const ZKFileDescPtr dir = view ? folderOfRequest(view->serverRequest()) : nullptr;
    // Null covers a null item, a closed tab, a search and a folder that is no longer valid, so
    // menu, tool tip and drops need one test only.
    return dir && dir->isValid() ? dir : nullptr;
}

QString ZKTabbedBrowserViewMgr::titleForRequest(const ZKFileServerRequestPtr &request)
{
    if (request && request->isSearch()) {
        // "Find" or "Spotlight", with the search's name in straight quotation marks when it has one.
        const QString word = ZKLocalizedString(request->type() == ZKFileServerRequest::Find ? QStringLiteral("Find")
                                                                                            : QStringLiteral("Spotlight"));
        const QString name = request->searchString();
        // A search for report gives Find: "report"; without a name just the word is shown.
        return name.isEmpty() ? word : word + QStringLiteral(": \"") + name + QLatin1Char('"');
    }
    const ZKFileDescPtr dir = folderOfRequest(request);
    if (!dir)
        return QStringLiteral("----");
    // Tested before isValid, so the computer gets its title whatever its validity.
    if (dir->isComputer())
        return tr("Computer");
    return dir->isValid() ? dir->displayName() : QStringLiteral("----");
}

ZKTabBarItemPtr ZKTabbedBrowserViewMgr::tabBarItemFromSender(QObject *sender)
{
    auto *action = qobject_cast<QAction *>(sender);
    // A sender that is not an action gives null, and so does an action whose data holds something
    // other than a tab item.
    return action ? action->data().value<ZKTabBarItemPtr>() : nullptr;
}

// ---- Notifications ----

void ZKTabbedBrowserViewMgr::CBMNotification(const ZKNotification &n)
{
    // The observer is registered without a filter, so events of other panes and windows must be
    // sorted out here. The identifier alone is not enough, since it names a pane within a window;
    // the window is compared next.
    if (m_restoring || n.userInfo.value(ZKCurrentBrowserBrowserIDKey).toUInt() != m_browserID)
        return;
    QWidget *window = m_tabView ? m_tabView->window() : nullptr;
    if (!window || n.userInfo.value(ZKCurrentBrowserWindowKey).value<QObject *>() != window)
        return;
    // A tab that has not built its browser has shown nothing yet.
    ZKCombiBrowser *browser = currentBuiltBrowser();
    if (!browser)
        return;
    switch (n.userInfo.value(ZKCurrentBrowserEventIDKey).toInt()) {
    case ZKCurrentBrowserEventBrowserChanged:
        ZKNotificationCenter::defaultCenter().post(ZKRefreshGradientNotification, window);
        break;
    case ZKCurrentBrowserEventContentChanged:
        if (ZKTabbedBrowserView *view = currentTabbedBrowserView()) {
            // Recorded in the selected tab's own history, as each view has its own recent list.
            // The watched folder and the bar's title then follow the new listing.
            view->recentRequestManager()->addRecent(browser->serverRequest());
            view->updateWatchedFolder();
        }
        reloadTabBar();
        break;
    default:
        break;
    }
}

void ZKTabbedBrowserViewMgr::serverRequestUpdatedNotification(const ZKNotification &n)
{
    for (ZKTabbedBrowserView *view : std::as_const(m_views)) {
        // A tab without built views shows no listing that could be out of date.
        if (!view->viewsHaveBeenBuilt())
            continue;
        const ZKFileServerRequestPtr request = view->serverRequest();
        // The observer takes updates of all requests, so the tab concerned is found by comparing
        // the request's address.
        if (!request || request.get() != n.object)
            continue;
        const ZKFileDescPtr dir = folderOfRequest(request);
        // The folder still exists or there is none to check: one reload refreshes the whole bar,
        // so the search ends. For a vanished folder the view checks its request instead, and the
        // loop goes on to other tabs that may share it.
        if (!dir || dir->isComputer() || dir->stillExists()) {
            reloadTabBar();
            return;
        }
        view->verifyRequest();
    }
}

// ---- Tab bar ----

QList<ZKTabBarItemPtr> ZKTabbedBrowserViewMgr::tabBar_itemArray(ZKTabBarItemPtr *selected)
{
    QList<ZKTabBarItemPtr> items;
    ZKTabbedBrowserView *current = currentTabbedBrowserView();
    for (int i = 0; i < m_tabView->count(); ++i) {
        auto *view = qobject_cast<ZKTabbedBrowserView *>(m_tabView->widget(i));
        if (!view)
            continue;
        ZKTabBarItemPtr item = ZKTabBarItem::itemWithIdentifier(view->browserViewIdentifier(), this);
        // Written only when the current view is met, so without a selection the caller's value
        // stays as it was.
        if (selected && view == current)
            *selected = item;
        items << item;
    }
    // Retires the previous items and keeps the new ones, so that their delegate can be cleared
    // later.
    setButtonBarItems(items);
    return items;
}

void ZKTabbedBrowserViewMgr::tabBar_performDrop(const ZKFileDescList &descs, qsizetype insertIndex)
{
    for (ZKFileDescPtr desc : descs) {
        if (!desc || desc->path().isEmpty())
            continue;
        // A file opens the folder it lies in: dropping /a/b.txt opens a tab on /a. The path is
        // tested again afterwards, since there may be no usable parent.
        if (!desc->isDirectory())
            desc = desc->parentDesc();
        if (!desc || desc->path().isEmpty())
            continue;
        ZKBrowserTabModelPtr model = ZKBrowserTabModel::create();
        model->setPath(desc->path());
        insertBrowser(insertIndex, ZKBrowserTabSpec::spec(model));
        tabBar_activateOnMouseDown();
    }
}

void ZKTabbedBrowserViewMgr::tabBar_performDrop(const QVariant &dragObject, qsizetype insertIndex)
{
    // Takes what tabbItem_dragObject gives out; other data converts to null and is ignored. This
    // adds a tab from the spec and leaves the dragged one where it is, which
    // tabBar_removeMovedItem can take out.
    const ZKBrowserTabSpecPtr spec = dragObject.value<ZKBrowserTabSpecPtr>();
    if (!spec)
        return;
    insertBrowser(insertIndex, spec);
    tabBar_activateOnMouseDown();
}

void ZKTabbedBrowserViewMgr::tabBar_activateOnMouseDown()
{
    // Without a handler set, activating does nothing.
    if (activatePaneHandler() && m_tabView)
        activatePaneHandler()(m_browserID, m_tabView->window());
}

void ZKTabbedBrowserViewMgr::tabBar_reorder(qsizetype from, qsizetype toIndex)
{
    const qsizetype n = numberOfTabs();
    // toIndex names a gap between tabs, so n is allowed and means behind the last one, while from
    // must name an existing tab.
    if (from < 0 || from >= n || toIndex < 0 || toIndex > n)
        return;
    QWidget *moved = m_tabView->widget(int(from));
    // Remembered because taking out the current page makes the stack select another; it is
    // selected again below.
    QWidget *selected = m_tabView->currentWidget();
    if (!moved)
        return;
    // The destination counts the tab being moved: dropping behind it lands one place earlier.
    const qsizetype dest = toIndex > from ? toIndex - 1 : toIndex;
    // Both gaps beside the tab leave it in place: for tab 1, toIndex 1 and 2 both give 1, while 3
    // gives 2.
    if (dest == from)
        return;
    m_reorderingTabs = true;
    {
        // The same page stays selected throughout, so the changes in between must not reach
        // tabViewDidSelect. m_views needs no update, as it is keyed by identifier and not by
        // position.
        const QSignalBlocker block(m_tabView);
        m_tabView->removeWidget(moved);
        m_tabView->insertWidget(int(dest), moved);
        m_tabView->setCurrentWidget(selected);
    }
    m_reorderingTabs = false;
}

bool ZKTabbedBrowserViewMgr::tabBar_buttonBarDrawInactive()
{
    ZKCurrentBrowserMgr *hub = m_tabView ? ZKCurrentBrowserMgr::CBM(m_tabView->window()) : nullptr;
    if (!hub)
        return false;
    // The bar is drawn inactive when the window's current browser is not this pane's. The cast
    // makes both sides the same pointer type.
    return static_cast<Browser *>(currentBrowser()) != hub->browser();
}

// ---- Tab items ----

void ZKTabbedBrowserViewMgr::tabbItem_itemWasClicked(ZKTabBarItem *item)
{
    ZKTabbedBrowserView *view = item ? m_views.value(item->identifier()) : nullptr;
    if (view && view != currentTabbedBrowserView())
        selectTabAtIndex(m_tabView->indexOf(view));
}

void ZKTabbedBrowserViewMgr::tabbItem_itemWasRemoved(ZKTabBarItem *item)
{
    if (item)
        removeBrowser(item->identifier());
}

void ZKTabbedBrowserViewMgr::tabbItem_removedOtherItems(ZKTabBarItem *item)
{
    // The new item has no delegate and merely carries the identifier. A null item makes
    // closeOtherTabsItem keep the selected tab.
    closeOtherTabsItem(item ? ZKTabBarItem::itemWithIdentifier(item->identifier(), nullptr) : nullptr);
}

QString ZKTabbedBrowserViewMgr::tabbItem_titleForItem(ZKTabBarItem *item)
{
    ZKTabbedBrowserView *view = item ? m_views.value(item->identifier()) : nullptr;
    return view ? titleForRequest(view->serverRequest()) : QStringLiteral("----");
}

QString ZKTabbedBrowserViewMgr::tabbItem_tooltipForItem(ZKTabBarItem *item)
{
    const ZKFileDescPtr dir = directoryForItem(item);
    if (!dir)
        return QString();
    // Gives the quoted name with the path on the next line. The two-argument arg() replaces both
    // places in one pass, so a "%2" in a folder's name stays as it is.
    return QStringLiteral("\"%1\"\n%2").arg(dir->displayName(), dir->isComputer() ? tr("Computer") : dir->path());
}

QMenu *ZKTabbedBrowserViewMgr::tabbItem_contextualMenuForItem(ZKTabBarItem *item)
{
    const ZKFileDescPtr folder = directoryForItem(item);
    if (!folder)
        return nullptr;
    // The menu's actions hold this shared item in their data, so the identifier is still there
    // when a command runs, even if the bar has replaced its items.
    const ZKTabBarItemPtr shared = ZKTabBarItem::itemWithIdentifier(item->identifier(), this);
    // Get Info, Show Inspector, Open in Terminal, Reveal, Show in New Window, the folder's
    // contents and Copy Path, each about the tab's folder; then the two closing commands.
    QMenu *menu = ZKMenuCommandMgr::sharedInstance().tabBarMenu(folder, tabMenuTarget(), QVariant::fromValue(shared));
    menu->addSeparator();
    // The stack can go while the menu is still open; the guarded pointer is then null instead of
    // dangling.
    const QPointer<QWidget> start = m_tabView.data();
    for (const auto &[title, action] : {std::pair{tr("Close Tab"), QStringLiteral("closeTab:")},
                                        std::pair{tr("Close Other Tabs"), QStringLiteral("closeOtherTabs:")}}) {
        QAction *a = menu->addAction(title);
        // The lambda needs an ordinary variable, since a structured binding cannot be captured
        // before C++20.
        const QString name = action;
        ZKSetMenuItemAction(a, name);
        a->setData(QVariant::fromValue(shared));
        // The action is also the context object, so the connection ends with it.
        connect(a, &QAction::triggered, a, [a, name, start] { ZKResponderChain::tryToPerform(name, a, start); });
    }
    return menu;
}

QWidget *ZKTabbedBrowserViewMgr::tabMenuTarget()
{
    // Made once and reused. It dies with the stack, its parent, and the QPointer then reads null,
    // so a dead target is never returned.
    if (m_tabMenuTarget || !m_tabView)
        return m_tabMenuTarget;
    // A child of the stack but not a page, so it does not count as a tab. It is hidden to keep it
    // from being drawn over the pages.
    auto *target = new TabMenuTarget(m_tabView);
    target->hide();
    // The callbacks live with the target, and a stack passed in by the pane can outlive this
    // manager, so they must not hold a bare this.
    const QPointer<ZKTabbedBrowserViewMgr> self(this);
    ZKPathBarDelegate::registerFolderMenuActions(
        *target,
        [self](QObject *sender) -> ZKFileDescPtr {
            const auto *a = qobject_cast<const QAction *>(sender);
            // Looked up when the command runs, from the item in the action's data: the folder is
            // the one the tab shows at that moment, or null if the tab has closed.
            return self && a ? self->directoryForItem(a->data().value<ZKTabBarItemPtr>().get()) : nullptr;
        },
        [self]() -> QWidget * { return self && self->m_tabView ? self->m_tabView->window() : nullptr; });
    m_tabMenuTarget = target;
    return target;
}

ZKDragOperation ZKTabbedBrowserViewMgr::tabbItem_dragOperation(const ZKDragInfoPtr &drag, ZKTabBarItem *item)
{
    const ZKFileDescPtr dir = directoryForItem(item);
    // A tab that shows no valid folder, such as a search, refuses the drop.
    return dir ? m_dropHandler->validateDrop(drag, dir, true) : ZKDragOperationNone;
}

void ZKTabbedBrowserViewMgr::tabbItem_handleDrop(const ZKDragInfoPtr &drag, ZKTabBarItem *item)
{
    // The folder is looked up again at the drop, since the tab may have moved on since the drag
    // was validated.
    if (const ZKFileDescPtr dir = directoryForItem(item))
        m_dropHandler->acceptDrop(drag, dir, m_tabView ? m_tabView->window() : nullptr, true);
}

bool ZKTabbedBrowserViewMgr::tabbItem_canSpringLoad(const ZKDragInfoPtr &drag, ZKTabBarItem *item)
{
    const ZKFileDescPtr dir = directoryForItem(item);
    return dir && m_dropHandler->validateSpringLoad(drag, dir, true);
}

QVariant ZKTabbedBrowserViewMgr::tabbItem_dragObject(ZKTabBarItem *item)
{
    ZKTabbedBrowserView *view = item ? m_views.value(item->identifier()) : nullptr;
    // The spec describes the tab without its view, so another pane can rebuild it in
    // tabBar_performDrop. An unknown item gives an invalid QVariant.
    return view ? QVariant::fromValue(view->browserTabSpec()) : QVariant();
}
