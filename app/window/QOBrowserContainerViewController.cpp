/*
 * Shows one or two browser panes in a split under a strip for the bookmarks bar, and keeps panes,
 * split items and stored options in step. Commands mostly just change the options model; its
 * notification comes back to browserOptionsChanged, which opens or hides a pane, turns the split
 * or resizes the strip. Both panes are built up front, and the first show event settles which stay
 * in the split. Lookups go through the pane holding the focus, or the last one that did.
 * Identifiers 1 and 2 belong to the panes, while left and right are places that the swapped option
 * maps to them.
 */
#include "QOBrowserContainerViewController.h"

#include "Browser.h"
#include "QOBarSlot.h"
#include "QOBrowserSplitViewController.h"
#include "ZKAnimationContext.h"
#include "ZKAppearanceMgr.h"
#include "ZKBrowserStateMgr.h"
#include "ZKMenuItem.h"
#include "ZKNotificationCenter.h"
#include "ZKUserDefaults.h"
#include "ZKUserWindow.h"
#include "ZKWindow.h"

#include <QAction>
#include <algorithm>
#include <QTimer>
#include <QVBoxLayout>

namespace {
bool preserveCollapsedPane()
{
    return ZKUserDefaults::standardUserDefaults().boolForKey(kQOPreserveCollapsedPane);
}

const void *identity(const QWidget *w)
{
    // Notifications carry a window as a bare address. Converting from QWidget on both the posting
    // and the comparing side makes equal windows give equal addresses.
    return static_cast<const void *>(w);
}
} // namespace

namespace {
QOBrowserContainerViewController::BookmarksBarMaker &bookmarksBarMaker()
{
    // Shared by all containers and returned by reference, so setBookmarksBarMaker can replace it.
    // The constructor reads it once, so a new maker affects just the containers built afterwards.
    static QOBrowserContainerViewController::BookmarksBarMaker maker;
    return maker;
}
} // namespace

QOBrowserContainerViewController::QOBrowserContainerViewController(ZKBrowserOptionsModelPtr options, QWidget *parent,
                                                                   const ZKFileServerRequestPtr &firstRequest)
    : QWidget(parent), m_options(std::move(options))
{
    setObjectName(QStringLiteral("browserContainer"));
    if (!m_options)
        m_options = ZKBrowserOptionsModel::create();
    // A plain view in the window's background colour.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bookmarksSlot = new QOBarSlot(QStringLiteral("bookmarksBarSlot"), this);
    layout->addWidget(m_bookmarksSlot);

    m_splitViewController = new QOBrowserSplitViewController(this);
    m_splitViewController->setSnapsDividerToCenter(true);
    QOSplitView *split = m_splitViewController->splitView();
    split->setDividerStyle(QOSplitView::DividerStyle::Thin);
    layout->addWidget(split, 1);

    // With one pane shown, the other lists nothing until it comes into view (firstAppearance
    // decides the same way which one that is).
    const bool swapped = m_options->dualBrowserSwapped();
    const bool rightShownAlone = !dualBrowserMode() && preserveCollapsedPane() && m_options->altBrowserActive();
    // Swapping exchanges identifiers, not places: with the option set, the left pane gets 2 and
    // the right one 1. The first request goes to exactly one pane, the right one if it is to be
    // shown alone and the left one otherwise.
    m_left = new QOBrowserViewController(swapped ? 2 : 1, m_options, nullptr, rightShownAlone,
                                         rightShownAlone ? nullptr : firstRequest);
    m_leftItem = makeItem(m_left);
    m_right = new QOBrowserViewController(swapped ? 1 : 2, m_options, nullptr, !dualBrowserMode() && !rightShownAlone,
                                          rightShownAlone ? firstRequest : nullptr);
    m_rightItem = makeItem(m_right);
    m_splitViewController->addSplitViewItem(m_leftItem);
    m_splitViewController->addSplitViewItem(m_rightItem);
    updateBookmarksHeight(false);
    if (bookmarksBarMaker())
        setBookmarksBar(bookmarksBarMaker()());

    // The handlers from here on use the panes, their items and the bookmarks slot, so they are
    // registered once all of these exist.
    m_options->addObserver(this, [this](const ZKNotification &n) { browserOptionsChanged(n); });
    connect(split, &QOSplitView::didResizeSubviews, this, &QOBrowserContainerViewController::dualPaneResized);
    ZKNotificationCenter &center = ZKNotificationCenter::defaultCenter();
    center.addObserver(this, kQOSplitViewFinishedDraggingDivider, split, [this](const ZKNotification &) { dualPaneDragEnded(); });
    // Registered for any sender and compared on arrival, because the window this widget ends up in
    // may not be known yet during construction.
    center.addObserver(this, ZKSetDefaultFirstResponderNotification, nullptr, [this](const ZKNotification &n) {
        if (n.object == identity(window()))
            if (QOBrowserViewController *pane = activeBrowserViewController())
                pane->switchFirstResponder();
    });
    center.addObserver(this, kZKAppearanceMgrNotification, nullptr, [this](const ZKNotification &) { updateBookmarksHeight(false); });
    center.addObserver(this, kZKFileBrowserDocumentOptionsMgrNotification, nullptr, [this](const ZKNotification &n) {
        if (n.object == m_options.get())
            documentOptionsChanged();
    });
    center.addObserver(this, ZKWindowDidChangeFirstResponderNotification, nullptr, [this](const ZKNotification &n) {
        if (n.object == identity(window()) && dualBrowserMode())
            windowFirstResponderChanged();
    });

    registerAction(QStringLiteral("toggleDualBrowser:"), [this](QObject *) { toggleDualBrowser(); },
                   [this](QObject *item) {
                       // The check also sets the item's mark. The returned value turns false while
                       // a pane is opening or closing, which keeps a second toggle from starting
                       // midway.
                       if (auto *a = qobject_cast<QAction *>(item)) {
                           a->setCheckable(true);
                           a->setChecked(m_options->showDualBrowser());
                       }
                       return m_options->allowsDualBrowser();
                   });
    registerAction(QStringLiteral("swapPanes:"), [this](QObject *) { swapBrowserPanes(); },
                   [this](QObject *) { return dualBrowserMode() && showsTwoPanes(); });
    registerAction(QStringLiteral("changeDualBrowserLayout:"),
                   [this](QObject *sender) {
                       // Menu items only: the item's tag names the layout.
                       if (auto *a = qobject_cast<QAction *>(sender); a && ZKMenuItemHasTag(a))
                           changeDualBrowserLayout(int(ZKMenuItemTag(a)));
                   },
                   [this](QObject *item) {
                       // Marked and offered only while two panes show.
                       const bool two = dualBrowserMode() && showsTwoPanes();
                       if (auto *a = qobject_cast<QAction *>(item); a && ZKMenuItemHasTag(a) && two) {
                           a->setCheckable(true);
                           // Tag 0 matches the side-by-side layout and any other tag the stacked
                           // one. With verticalDualBrowser true, an item tagged 1 is checked and
                           // one tagged 0 is not.
                           a->setChecked((ZKMenuItemTag(a) != 0) == m_options->verticalDualBrowser());
                       }
                       return two;
                   });
}

QOBrowserContainerViewController::~QOBrowserContainerViewController()
{
    // The model is shared and the notification centre is global, so both can outlive this object,
    // and their handlers capture it.
    m_options->removeObserver(this);
    ZKNotificationCenter::defaultCenter().removeObservers(this);
    // The split is a child widget and is destroyed after this destructor body. Disconnecting first
    // keeps a late resize signal from reaching dualPaneResized on a half-destroyed container.
    if (m_splitViewController->splitView())
        disconnect(m_splitViewController->splitView(), nullptr, this, nullptr);
}

QOSplitView *QOBrowserContainerViewController::splitView() const
{
    return m_splitViewController->splitView();
}

QOSplitViewItemPtr QOBrowserContainerViewController::makeItem(QOBrowserViewController *pane, const QOSplitViewItem *settingsFrom) const
{
    // Wraps a pane in a new item. When a pane takes over a place in the split, settingsFrom hands
    // on the thickness, priority and collapsing rule of the item that was there; without it the
    // defaults apply.
    auto item = std::make_shared<QOSplitViewItem>(pane);
    item->setMinimumThickness(settingsFrom ? settingsFrom->minimumThickness() : kPaneMinimumThickness);
    item->setHoldingPriority(settingsFrom ? settingsFrom->holdingPriority() : kHoldingPriority);
    item->setCanCollapse(settingsFrom ? settingsFrom->canCollapse() : true);
    return item;
}

QOBrowserViewController *QOBrowserContainerViewController::paneOf(const QOSplitViewItemPtr &item) const
{
    return item ? qobject_cast<QOBrowserViewController *>(item->view()) : nullptr;
}

bool QOBrowserContainerViewController::inSplit(const QOSplitViewItemPtr &item) const
{
    // An item taken out of the split may still be held in m_leftItem or m_rightItem, so a non-null
    // item need not be on show. A collapsed item that is still in the split does count, which
    // dualPaneDragEnded relies on.
    return item && item->splitView() == splitView();
}

bool QOBrowserContainerViewController::showsTwoPanes() const
{
    return inSplit(m_leftItem) && inSplit(m_rightItem) && m_leftItem != m_rightItem;
}

bool QOBrowserContainerViewController::holdsFocus(const QWidget *pane) const
{
    // The window's focus widget is remembered even while the window is inactive, so a pane goes on
    // counting as focused when another window is in front.
    const QWidget *focus = window() ? window()->focusWidget() : nullptr;
    return pane && focus && (focus == pane || pane->isAncestorOf(focus));
}

double QOBrowserContainerViewController::axisExtent(const QWidget *w) const
{
    if (!w)
        return 0;
    // Length along the direction in which the panes follow each other. A container of 800 by 600
    // gives 600 when verticalDualBrowser is set, since the panes are then stacked, and 800
    // otherwise.
    return m_options->verticalDualBrowser() ? w->height() : w->width();
}

double QOBrowserContainerViewController::storedDividerPosition() const
{
    // Each layout has a position of its own, so changing the layout does not overwrite where the
    // divider stood in the other one.
    return m_options->verticalDualBrowser() ? m_options->verticalDividerPosition() : m_options->horizontalDividerPosition();
}

void QOBrowserContainerViewController::storeDividerPosition(double position)
{
    if (m_options->verticalDualBrowser())
        m_options->setVerticalDividerPosition(position);
    else
        m_options->setHorizontalDividerPosition(position);
}

// The stored position, or the centre of the container when none is stored.
double QOBrowserContainerViewController::centredDividerPosition() const
{
    const double stored = storedDividerPosition();
    // Zero or less counts as nothing stored; showSecondPane applies the same test.
    if (stored > 0)
        return stored;
    return (axisExtent(this) + splitView()->dividerThickness()) / 2;
}

// ---------------------------------------------------------------------------------------------
// Lookups

QOBrowserViewController *QOBrowserContainerViewController::activeBrowserViewController() const
{
    // Three choices in order: the pane holding the focus, the last answer if it is still in the
    // split and not collapsed, then the first pane in the split. The second choice matters when
    // the focus is outside both panes, such as in the bookmarks bar, so that commands keep going
    // to the pane used last.
    QOBrowserViewController *answer = nullptr;
    const auto items = m_splitViewController->splitViewItems();
    for (const auto &item : items)
        if (QOBrowserViewController *pane = paneOf(item); pane && holdsFocus(pane)) {
            answer = pane;
            break;
        }
    if (!answer && m_lastActive)
        for (const auto &item : items)
            if (paneOf(item) == m_lastActive && !item->isCollapsed())
                answer = m_lastActive;
    if (!answer && !items.isEmpty())
        answer = paneOf(items.first());
    // Every lookup updates the memory, the fallback to the first pane included, so a later call
    // without focus gives the same pane again.
    m_lastActive = answer;
    return answer;
}

QOBrowserViewController *QOBrowserContainerViewController::paneWithID(quint16 browserID) const
{
    // With one pane the identifier is ignored and the active pane answers for both.
    if (!dualBrowserMode())
        return activeBrowserViewController();
    // The right pane answers for whatever is not the left one's identifier, so an unknown value
    // such as 0 gives the right pane and not null.
    return m_left && browserID == m_left->browserID() ? m_left.data() : m_right.data();
}

Browser *QOBrowserContainerViewController::browser() const
{
    QOBrowserViewController *pane = activeBrowserViewController();
    return pane ? pane->browser() : nullptr;
}

Browser *QOBrowserContainerViewController::browserWithID(quint16 browserID) const
{
    QOBrowserViewController *pane = paneWithID(browserID);
    return pane ? pane->browser() : nullptr;
}

QList<Browser *> QOBrowserContainerViewController::activeBrowsers() const
{
    QOBrowserViewController *pane = activeBrowserViewController();
    return pane ? pane->browsers() : QList<Browser *>();
}

QList<Browser *> QOBrowserContainerViewController::browsersWithID(quint16 browserID) const
{
    if (!dualBrowserMode())
        return activeBrowsers();
    QOBrowserViewController *pane = paneWithID(browserID);
    return pane ? pane->browsers() : QList<Browser *>();
}

QList<Browser *> QOBrowserContainerViewController::leftBrowsers() const
{
    // Turns a place into an identifier: the left pane is 1, or 2 when swapped. This holds only as
    // long as each exchange of places also flips the swapped option, as swapBrowserPanes and
    // fallBackToOnePane do.
    return browsersWithID(m_options->dualBrowserSwapped() ? 2 : 1);
}

QList<Browser *> QOBrowserContainerViewController::rightBrowsers() const
{
    return browsersWithID(m_options->dualBrowserSwapped() ? 1 : 2);
}

bool QOBrowserContainerViewController::altBrowserIsCurrent() const
{
    Browser *current = browser();
    return current && current->browserID() == 2;
}

qsizetype QOBrowserContainerViewController::numberOfTabsTotal() const
{
    // After a fall-back both pointers can name the same pane; without the last test its 3 tabs
    // would count as 6.
    if (dualBrowserMode() && m_left && m_right && m_left != m_right)
        return m_left->numberOfTabs() + m_right->numberOfTabs();
    return numberOfTabs();
}

qsizetype QOBrowserContainerViewController::numberOfTabs() const
{
    QOBrowserViewController *pane = activeBrowserViewController();
    return pane ? pane->numberOfTabs() : 0;
}

QList<ZKBrowserTabModelPtr> QOBrowserContainerViewController::browserTabModels(qint64 *selectedTab) const
{
    QOBrowserViewController *pane = activeBrowserViewController();
    return pane ? pane->browserTabModels(selectedTab) : QList<ZKBrowserTabModelPtr>();
}

ZKTabSetPtr QOBrowserContainerViewController::tabSet(const QString &name) const
{
    QOBrowserViewController *pane = activeBrowserViewController();
    return pane ? pane->tabSet(name) : nullptr;
}

void QOBrowserContainerViewController::setTabSet(const ZKTabSetPtr &set)
{
    if (QOBrowserViewController *pane = activeBrowserViewController())
        pane->setTabSet(set);
}

void QOBrowserContainerViewController::setPathBarEditable(bool editable)
{
    if (QOBrowserViewController *pane = activeBrowserViewController())
        pane->setPathBarEditable(editable);
}

// With one pane the shown one takes the focus: the pane that stayed at the last fall-back, or,
// in a window that never fell back, the one it opened with.
void QOBrowserContainerViewController::switchFirstResponder(quint16 browserID)
{
    QOBrowserViewController *pane = nullptr;
    if (dualBrowserMode())
        pane = paneWithID(browserID);
    else
        pane = m_browserViewController ? m_browserViewController.data() : activeBrowserViewController();
    if (pane)
        pane->switchFirstResponder();
}

void QOBrowserContainerViewController::saveTabModels(const QList<ZKBrowserTabModelPtr> &tabModels, qint64 selectedTab,
                                                     bool alternateBrowser)
{
    // The flag picks one of two stored tab sets: the alternate one belongs to identifier 2, the
    // other to identifier 1, wherever the panes stand.
    if (alternateBrowser) {
        m_options->setAltTabModels(tabModels);
        m_options->setAltSelectedTab(selectedTab);
    } else {
        m_options->setTabModels(tabModels);
        m_options->setSelectedTab(selectedTab);
    }
}

// ---------------------------------------------------------------------------------------------
// Appearance

void QOBrowserContainerViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!window())
        return;
    // A widget can be shown many times, but the split is set up just once. The focus and the
    // delayed state notification below are repeated on each show.
    const bool first = !m_initialized;
    if (first)
        firstAppearance();
    QOBrowserViewController *focus = nullptr;
    if (dualBrowserMode())
        focus = m_left;
    else
        focus = first ? m_firstFocus.data() : m_browserViewController.data();
    if (focus)
        focus->switchFirstResponder();
    // Read now rather than when the timer fires, because the focused pane may have changed by
    // then. 0 stands for no browser. With this object as the timer's context, the call is dropped
    // if the container is destroyed first.
    const quint16 browserID = focus && focus->browser() ? focus->browser()->browserID() : 0;
    QTimer::singleShot(kStateChangedDelay, this, [this, browserID] { postStateChanged(browserID); });
}

void QOBrowserContainerViewController::firstAppearance()
{
    QOSplitView *split = splitView();
    // The option and the split count the opposite way: the option is true for stacked panes, for
    // which the split is told it is not vertical.
    split->setVertical(!m_options->verticalDualBrowser());
    // Applies pending layout now, so that the extents read below are the real ones.
    if (layout())
        layout()->activate();
    double position = centredDividerPosition();
    if (dualBrowserMode()) {
        // A stored position beyond the container leaves both panes their minimum thickness.
        const double extent = axisExtent(split) - split->dividerThickness();
        // With a split of 1000, a divider of 1 and minimums of 200, the extent is 999 and the
        // position must lie between 200 and 799; a stored 950 becomes 799.
        position = std::clamp(position, double(m_leftItem->minimumThickness()), extent - m_rightItem->minimumThickness());
        m_leftItem->setCollapsed(false);
        m_rightItem->setCollapsed(false);
        split->setPosition(position, 0);
        m_firstFocus = m_left;
    } else {
        split->setPosition(position, 0);
        if (preserveCollapsedPane() && m_options->altBrowserActive()) {
            m_rightItem->setCollapsed(false);
            m_leftItem->setCollapsed(true);
            // The item leaves the split, but the member still holds it and its pane, so
            // showSecondPane can put the same one back.
            m_splitViewController->removeSplitViewItem(m_leftItem.get());
            m_firstFocus = m_right;
        } else {
            m_leftItem->setCollapsed(false);
            m_rightItem->setCollapsed(true);
            m_splitViewController->removeSplitViewItem(m_rightItem.get());
            m_firstFocus = m_left;
        }
    }
    // Until this is set, browserOptionsChanged ignores showDualBrowser, because the code above
    // reads the option itself. placeDividerAgain waits for it too.
    m_initialized = true;
}

void QOBrowserContainerViewController::placeDividerAgain()
{
    // During a drag the divider belongs to the user, so it is not moved from here.
    if (!m_initialized || !showsTwoPanes() || m_dividerDragged)
        return;
    QOSplitView *split = splitView();
    const double extent = axisExtent(split) - split->dividerThickness();
    // std::clamp needs a lower bound no greater than the upper one, which the inner max ensures in
    // a small window. With an extent of 300 and minimums of 200 the upper bound would be 100; it
    // is raised to 200, and the divider goes to 200.
    split->setPosition(std::clamp(centredDividerPosition(), double(m_leftItem->minimumThickness()),
                                  std::max(double(m_leftItem->minimumThickness()), extent - m_rightItem->minimumThickness())),
                       0);
}

void QOBrowserContainerViewController::postStateChanged(quint16 browserID)
{
    ZKNotificationCenter::defaultCenter().post(kZKBrowserStateChangedNotification, identity(window()),
                                               {{QStringLiteral("event"), 0}, {QStringLiteral("browserID"), browserID}});
}

// ---------------------------------------------------------------------------------------------
// Options

void QOBrowserContainerViewController::browserOptionsChanged(const ZKNotification &n)
{
    // Compares the option with what the split really holds. Two panes are closed with an animation
    // by hidePane. If just one is left, as after a pane was dragged shut, there is nothing to
    // animate and only the bookkeeping of fallBackToOnePane remains.
    if (n.containsKey(QStringLiteral("showDualBrowser")) && m_initialized) {
        if (m_options->showDualBrowser()) {
            if (!showsTwoPanes())
                showSecondPane();
        } else if (showsTwoPanes()) {
            hidePane();
        } else {
            fallBackToOnePane(activeBrowserViewController());
        }
    }
    // Tested separately from the key above, since one notification may carry several changed keys.
    if (n.containsKey(QStringLiteral("verticalDualBrowser"))) {
        // The divider goes where the new layout's stored position says, as stored.
        splitView()->setVertical(!m_options->verticalDualBrowser());
        splitView()->setPosition(storedDividerPosition(), 0);
    }
    if (n.containsKey(QStringLiteral("showBookmarksBar")))
        updateBookmarksHeight(true);
}

void QOBrowserContainerViewController::toggleDualBrowser()
{
    // Refused while allowsDualBrowser is off, which showSecondPane and hidePane use to block the
    // command during their animations.
    if (m_options->allowsDualBrowser())
        m_options->setShowDualBrowser(!m_options->showDualBrowser());
}

void QOBrowserContainerViewController::changeDualBrowserLayout(int tag)
{
    // Only the option changes here; browserOptionsChanged then turns the split and moves the
    // divider.
    m_options->setVerticalDualBrowser(tag != 0);
}

// The second pane comes: with "QOPreserveCollapsedPane" the hidden pane as it was; without it a
// new right pane that starts with the tabs of the shown one. The two-pane command stays disabled
// until the pane has opened.
void QOBrowserContainerViewController::showSecondPane()
{
    QOSplitView *split = splitView();
    QOSplitViewItemPtr item;
    int index = 1;
    double position = -1;
    const bool leftShown = inSplit(m_leftItem);
    // After a fall-back that moved the staying pane to the left, m_left and m_right are the same
    // and m_rightItem is empty. No hidden pane exists then, and a new one has to be built.
    const bool hiddenPaneKept = m_left != m_right && m_rightItem;
    if (!leftShown) {
        // The right pane is the shown one: the left one comes back.
        item = m_leftItem;
        index = 0;
    } else if (preserveCollapsedPane() && hiddenPaneKept) {
        item = m_rightItem;
    } else {
        qint64 selected = 0;
        const QList<ZKBrowserTabModelPtr> tabs = m_left->browserTabModels(&selected);
        QList<ZKBrowserTabModelPtr> copies;
        for (const ZKBrowserTabModelPtr &tab : tabs)
            copies.append(tab->copy());
        // The copies go into the set of the pane about to be made: if the left pane is 1 the new
        // one is 2, hence the alternate set. They are stored before the pane is created so that it
        // can start from them. Copying keeps the two panes from sharing tab objects.
        saveTabModels(copies, selected, m_left->browserID() == 1);
        position = centredDividerPosition();
        auto *pane = new QOBrowserViewController(m_options->dualBrowserSwapped() ? 1 : 2, m_options);
        item = makeItem(pane, m_leftItem.get());
        // Goes into the split collapsed, so that the animation below has something to open.
        item->setCollapsed(true);
        m_rightItem = item;   // a pane kept from before goes with its item
        m_right = pane;
    }

    // A pane that comes back opens where the user last put the divider; before any drag, at the
    // centre of the container as it is now (its first appearance saw the window before its shelves
    // were laid out).
    if (position <= 0 && storedDividerPosition() <= 0)
        position = centredDividerPosition();
    // Turned on again when the animation ends; until then toggleDualBrowser does nothing.
    m_options->setAllowsDualBrowser(false);
    m_splitViewController->insertSplitViewItem(item, index);
    if (QOBrowserViewController *pane = paneOf(item))
        pane->showSelectedTab();
    split->setVertical(!m_options->verticalDualBrowser());
    ZKAnimationContext::runAnimationGroup(
        [&](ZKAnimationContext &) {
            item->setCollapsed(false);
            // A position still at -1 means a returning pane with a stored divider place, so the
            // split's own position is used. It is read after the item is uncollapsed and before
            // the divider is moved to its starting point.
            const double target = position > 0 ? position : split->positionOfDividerAtIndex(0);
            // Slide open from the edge, the opening pane at its minimum thickness.
            const double extent = m_options->verticalDualBrowser() ? split->height() : split->width();
            // With a split of 1000, a divider of 1 and a minimum of 200, a right pane starts with
            // the divider at 799 and a left pane with it at 200.
            const double from = index == 0 ? item->minimumThickness() : extent - split->dividerThickness() - item->minimumThickness();
            split->setPosition(from, 0);
            split->setPosition(target, 0, true);
        },
        [this, split = QPointer<QOSplitView>(split)] {
            m_options->setAllowsDualBrowser(true);
            if (split)
                split->update();
        });
}

// The command hides the pane that does not hold the focus.
void QOBrowserContainerViewController::hidePane()
{
    QOBrowserViewController *staying = activeBrowserViewController();
    QOSplitViewItemPtr hidden = staying == paneOf(m_leftItem) ? m_rightItem : m_leftItem;
    // In one-pane mode showEvent and switchFirstResponder go to this pane, so it is set before the
    // animation and not after it.
    m_browserViewController = staying;
    m_options->setAllowsDualBrowser(false);
    ZKAnimationContext::runAnimationGroup([&](ZKAnimationContext &) { hidden->setCollapsed(true); },
                                          [this, hidden, staying = QPointer<QOBrowserViewController>(staying)] {
                                              // The hidden item leaves the split only after it has
                                              // closed, and before fallBackToOnePane rearranges
                                              // what remains. The lambda shares ownership of the
                                              // item, while the staying pane is watched through a
                                              // QPointer and arrives as null if it was destroyed
                                              // meanwhile; fallBackToOnePane then does nothing.
                                              splitView()->update();
                                              m_options->setAllowsDualBrowser(true);
                                              m_splitViewController->removeSplitViewItem(hidden.get());
                                              fallBackToOnePane(staying);
                                          });
}

// One pane stays. Without "QOPreserveCollapsedPane" it always ends up in the left item (the
// hidden pane goes, and the sides flip so that the identifiers still say which side is which).
void QOBrowserContainerViewController::fallBackToOnePane(QOBrowserViewController *staying)
{
    if (!staying)
        return;
    m_browserViewController = staying;
    // Only a pane that sits in the right item, with that item still in the split, has to move. In
    // every other case it is enough to have recorded the staying pane.
    if (preserveCollapsedPane() || staying != paneOf(m_rightItem) || staying == m_left || !inSplit(m_rightItem))
        return;
    const QOSplitViewItemPtr oldLeft = m_leftItem;
    const QOSplitViewItemPtr oldRight = m_rightItem;
    m_splitViewController->removeSplitViewItem(oldRight.get());
    // A fresh item for the left place, with the old left item's settings, takes over the pane that
    // was on the right.
    m_leftItem = makeItem(staying, oldLeft.get());
    m_rightItem.reset();
    m_left = staying;
    // Both names now mean the one pane. showSecondPane and numberOfTabsTotal recognise the state
    // by this equality.
    m_right = staying;
    m_splitViewController->addSplitViewItem(m_leftItem);
    // If pane 2 stayed while the option was off, it now stands on the left; with the option on,
    // leftBrowsers asks for 2 and finds it.
    m_options->setDualBrowserSwapped(!m_options->dualBrowserSwapped());
    staying->switchFirstResponder();
}

// ---------------------------------------------------------------------------------------------
// Divider drags

void QOBrowserContainerViewController::dualPaneResized(const QOSplitViewResize &report)
{
    // Moves made by code also resize the panes, but must neither overwrite the stored position nor
    // count as a drag.
    if (!report.userResize || !showsTwoPanes())
        return;
    const bool leftFocused = holdsFocus(m_left);
    const bool rightFocused = holdsFocus(m_right);
    // Focus is recorded on the first report of a drag only. A pane squeezed shut can lose it on
    // the way, and the record is what lets the pane get it back, below, if it is opened again
    // before the drag ends.
    if (!m_dividerDragged) {
        m_leftBrowserDraggingDividerResponder = leftFocused;
        m_rightBrowserDraggingDividerResponder = rightFocused;
        m_dividerDragged = true;
    }
    storeDividerPosition(axisExtent(m_left));
    setHoldingPriorities(leftFocused, rightFocused);
    if (!m_leftItem->isCollapsed() && m_leftBrowserDraggingDividerResponder && !leftFocused)
        m_left->switchFirstResponder();
    if (!m_rightItem->isCollapsed() && m_rightBrowserDraggingDividerResponder && !rightFocused)
        m_right->switchFirstResponder();
}

// The focused pane takes window resizes, unless the two are (nearly) alike.
void QOBrowserContainerViewController::setHoldingPriorities(bool leftFocused, bool rightFocused)
{
    // Both sides keep the common priority when neither has the focus or when their extents differ
    // by less than kEqualExtentSlack.
    float left = kHoldingPriority, right = kHoldingPriority;
    if (std::abs(axisExtent(m_left) - axisExtent(m_right)) >= kEqualExtentSlack) {
        if (leftFocused) {
            left = kFocusedHoldingPriority;
            right = kOtherHoldingPriority;
        } else if (rightFocused) {
            left = kOtherHoldingPriority;
            right = kFocusedHoldingPriority;
        }
    }
    m_leftItem->setHoldingPriority(left);
    m_rightItem->setHoldingPriority(right);
}

void QOBrowserContainerViewController::windowFirstResponderChanged()
{
    if (!showsTwoPanes())
        return;
    setHoldingPriorities(holdsFocus(m_left), holdsFocus(m_right));
    // Puts the divider where it already stands, so that changing the priorities does not move it.
    splitView()->setPosition(axisExtent(m_left), 0);
}

// A pane dragged shut leaves the window with one pane.
void QOBrowserContainerViewController::dualPaneDragEnded()
{
    // Cleared before the early returns, so the next drag always records the focus afresh.
    m_dividerDragged = false;
    if (!showsTwoPanes())
        return;
    QOBrowserViewController *staying = nullptr;
    if (m_leftItem->isCollapsed()) {
        // The pane that had the focus when the drag began is now shut, so the focus passes to the
        // one still visible.
        if (m_leftBrowserDraggingDividerResponder)
            m_right->switchFirstResponder();
        m_splitViewController->removeSplitViewItem(m_leftItem.get());
        staying = m_right;
    } else if (m_rightItem->isCollapsed()) {
        if (m_rightBrowserDraggingDividerResponder)
            m_left->switchFirstResponder();
        m_splitViewController->removeSplitViewItem(m_rightItem.get());
        staying = m_left;
    } else {
        return;
    }
    m_browserViewController = staying;
    // Comes last: the item is already out of the split, so when the change is reported
    // browserOptionsChanged sees a single pane and does not start hidePane.
    m_options->setShowDualBrowser(false);
}

// ---------------------------------------------------------------------------------------------
// Swapping

void QOBrowserContainerViewController::swapBrowserPanes()
{
    if (!showsTwoPanes())
        return;
    // Read before anything moves, because taking the items out of the split can cost a pane its
    // focus.
    const bool leftFocused = holdsFocus(m_left);
    const bool rightFocused = holdsFocus(m_right);
    m_options->setDualBrowserSwapped(!m_options->dualBrowserSwapped());
    std::swap(m_left, m_right);
    const QOSplitViewItemPtr oldLeft = m_leftItem;
    const QOSplitViewItemPtr oldRight = m_rightItem;
    // After the swap m_left is the former right pane, so each pane keeps its size. With 300 on the
    // left and 699 on the right, the divider goes to 699. It has to be measured while both panes
    // are still in the split.
    const double position = axisExtent(m_left);
    m_splitViewController->removeSplitViewItem(oldLeft.get());
    m_splitViewController->removeSplitViewItem(oldRight.get());
    // Item settings stay with the place and not with the pane: the new left item copies the old
    // left one.
    m_leftItem = makeItem(m_left, oldLeft.get());
    m_rightItem = makeItem(m_right, oldRight.get());
    m_splitViewController->addSplitViewItem(m_leftItem);
    m_splitViewController->addSplitViewItem(m_rightItem);
    storeDividerPosition(position);
    splitView()->setPosition(position, 0);
    // The pane that was on the left is m_right by now, so the focus follows the pane to its new
    // side.
    if (leftFocused)
        m_right->switchFirstResponder();
    if (rightFocused)
        m_left->switchFirstResponder();
    if (ZKBrowserStateMgr *registry = ZKBrowserStateMgr::sharedInstance()) {
        QWidget *w = window();
        // Each kind of change is announced for both identifiers before the next kind: content,
        // then displayed items, then selection.
        for (quint16 id : {quint16(1), quint16(2)})
            registry->contentDidChange(w, id);
        for (quint16 id : {quint16(1), quint16(2)})
            registry->displayedItemsDidChange(w, id);
        for (quint16 id : {quint16(1), quint16(2)})
            registry->selectionDidChange(w, id);
    }
    Q_EMIT panesSwapped();
}

// ---------------------------------------------------------------------------------------------
// Saving and the bookmarks strip

void QOBrowserContainerViewController::documentOptionsChanged()
{
    for (QOBrowserViewController *pane : {m_left.data(), m_right.data()}) {
        if (!pane)
            continue;
        qint64 selected = 0;
        const QList<ZKBrowserTabModelPtr> tabs = pane->browserTabModels(&selected);
        // Stored by identifier and not by side, so a swap does not mix up the two sets. If both
        // pointers name one pane, it is simply stored twice in the same set.
        saveTabModels(tabs, selected, pane->browserID() == 2);
    }
    // Without a recorded single pane the option stays as it was. The constructor and
    // firstAppearance read it to decide whether the right pane is the one shown alone.
    if (m_browserViewController)
        m_options->setAltBrowserActive(m_browserViewController == paneOf(m_rightItem));
}

void QOBrowserContainerViewController::setBookmarksBarMaker(BookmarksBarMaker maker)
{
    bookmarksBarMaker() = std::move(maker);
}

void QOBrowserContainerViewController::setBookmarksBar(QWidget *bar)
{
    m_bookmarksSlot->setBar(bar);
    updateBookmarksHeight(false);
}

void QOBrowserContainerViewController::updateBookmarksHeight(bool animate)
{
    // The strip has a height only if the option is on and a bar exists; otherwise it is 0 and
    // takes no room.
    const int height = m_options->showBookmarksBar() && m_bookmarksSlot->bar() ? ZKAppearanceMgr::sharedInstance().barHeight() : 0;
    if (!animate) {
        m_bookmarksSlot->setHeight(height, false);
        return;
    }
    ZKAnimationContext::runAnimationGroup([&](ZKAnimationContext &context) {
        // Has to precede setHeight, which starts its animation with the duration of the current
        // group.
        context.setDuration(kBookmarksAnimation);
        m_bookmarksSlot->setHeight(height, true);
    });
}
