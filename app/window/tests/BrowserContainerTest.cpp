// The two-pane container and its panes, each in a plain top-level widget: browser identifiers and
// lookups, the first layout, showing, hiding and dragging shut a pane, swapping, holding
// priorities, saving the panes into the options, the commands, and the bars of a pane (tab bar,
// path bar above or below, the shared-folder banner with the newest answer winning).

#include "Browser.h"
#include "QOBarSlot.h"
#include "QOBrowserContainerViewController.h"
#include "QOBrowserSplitViewController.h"
#include "QOBrowserViewController.h"
#include "RecordingRegistry.h"
#include "SplitViewMouse.h"
#include "TestDir.h"
#include "ZKAppearanceMgr.h"
#include "ZKCombiView.h"
#include "ZKBrowserStateMgr.h"
#include "ZKDefaultDirectory.h"
#include "ZKMenuItem.h"
#include "ZKNotificationCenter.h"
#include "ZKSharedFolderBar.h"
#include "ZKTabBarContainer.h"
#include "ZKTabbedBrowserViewMgr.h"
#include "ZKUserDefaults.h"
#include "ZKUsershares.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QStackedWidget>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

// A user default for the length of a test.
struct DefaultSetting {
    QString key;
    DefaultSetting(const QString &k, const QVariant &value) : key(k) { ZKUserDefaults::standardUserDefaults().setObject(k, value); }
    // Removes the key instead of restoring an earlier value, so after two nested settings of one
    // key the default is unset as soon as the inner one ends.
    ~DefaultSetting() { ZKUserDefaults::standardUserDefaults().removeObjectForKey(key); }
};

ZKBrowserTabModelPtr tabAt(const QString &path)
{
    ZKBrowserTabModelPtr tab = ZKBrowserTabModel::create();
    tab->setPath(path);
    return tab;
}

// Gives the empty string when the pane, its browser, the request or its directory is null, so a
// comparison with a real folder fails as an ordinary test failure instead of crashing.
QString folderOf(QOBrowserViewController *pane)
{
    const ZKFileServerRequestPtr request = pane && pane->browser() ? pane->browser()->serverRequest() : nullptr;
    return request && request->directory() ? request->directory()->path() : QString();
}

// A container sized and shown as a window of its own.
struct Container {
    ZKBrowserOptionsModelPtr options = ZKBrowserOptionsModel::create();
    std::unique_ptr<QOBrowserContainerViewController> c;
    // Separate from construction so that a test can fill in the options before the container reads
    // them for its first layout. The caller must run it before using any of the helpers below that
    // go through the container.
    void make(int width = 1001, int height = 600)
    {
        c = std::make_unique<QOBrowserContainerViewController>(options);
        c->resize(width, height);
        c->show();
    }
    QOBrowserViewController *left() const { return c->leftBrowserViewController(); }
    QOBrowserViewController *right() const { return c->rightBrowserViewController(); }
    double divider() const { return c->splitView()->positionOfDividerAtIndex(0); }
    // The options refuse another toggle from the moment one starts until the pane has finished
    // opening or closing, so waiting for this is waiting for the end of the change.
    bool settled() const { return options->allowsDualBrowser(); }
};

// A negative tag leaves the item untagged; 0 is a real tag, used for the side-by-side layout. The
// action has no parent, so the caller owns it.
QAction *menuItem(const QString &action, int tag = -1)
{
    auto *a = new QAction(action);
    ZKSetMenuItemAction(a, action);
    if (tag >= 0)
        ZKSetMenuItemTag(a, tag);
    return a;
}

} // namespace

// Identifiers belong to the panes and not to the sides: the left pane carries 1, or 2 when the
// options say the sides are swapped. The four layouts cross that with one and two visible panes.
TEST(BrowserContainer, IdentifiersAndLookupsBySideSwapAndPaneCount)
{
    const struct { bool swapped; bool dual; quint16 leftID; quint16 rightID; } layouts[] = {
        {false, true, 1, 2}, {true, true, 2, 1}, {false, false, 1, 2}, {true, false, 2, 1},
    };
    for (const auto &l : layouts) {
        SCOPED_TRACE(QStringLiteral("swapped %1 dual %2").arg(l.swapped).arg(l.dual).toStdString());
        Container k;
        k.options->setDualBrowserSwapped(l.swapped);
        k.options->setShowDualBrowser(l.dual);
        k.make();
        ASSERT_EQ(k.left()->browserID(), l.leftID);
        ASSERT_EQ(k.right()->browserID(), l.rightID);
        EXPECT_EQ(k.c->showsTwoPanes(), l.dual);
        Browser *left = k.left()->browser();
        Browser *right = k.right()->browser();
        EXPECT_EQ(left->browserID(), l.leftID);

        // The left pane opens with the focus.
        EXPECT_EQ(k.c->activeBrowserViewController(), k.left());
        EXPECT_EQ(k.c->browser(), left);
        // The alternate browser is the one with identifier 2, whichever side it is on. With the
        // sides swapped the focused left pane therefore counts as the alternate one.
        EXPECT_EQ(k.c->altBrowserIsCurrent(), l.leftID == 2);
        for (quint16 id : {quint16(0), quint16(1), quint16(2), quint16(7)}) {
            // With one pane, every identifier leads to the left browser. With two, the left pane
            // answers to its own identifier and the right pane to the rest, unknown ones included:
            // unswapped, 1 gives the left browser while 0, 2 and 7 give the right one.
            Browser *expected = !l.dual || id == l.leftID ? left : right;
            EXPECT_EQ(k.c->browserWithID(id), expected) << "identifier " << id;
            EXPECT_EQ(k.c->browsersWithID(id), QList<Browser *>{expected}) << "identifier " << id;
        }
        EXPECT_EQ(k.c->leftBrowsers(), QList<Browser *>{left});
        // With a single pane, asking for the right side's browsers gives the left browser instead
        // of an empty list, and the tab total below leaves out the hidden pane's tab.
        EXPECT_EQ(k.c->rightBrowsers(), QList<Browser *>{l.dual ? right : left});
        EXPECT_EQ(k.c->numberOfTabsTotal(), l.dual ? 2 : 1);

        // With two panes the focused one answers; each browser carries its pane's identifier.
        if (l.dual) {
            k.c->switchFirstResponder(l.rightID);
            EXPECT_EQ(k.c->activeBrowserViewController(), k.right());
            EXPECT_EQ(k.c->browser(), right);
            EXPECT_EQ(k.c->altBrowserIsCurrent(), l.rightID == 2);
            EXPECT_EQ(k.c->activeBrowsers(), QList<Browser *>{right});
        }
    }
}

// Each direction has a stored position of its own, and zero or a negative number counts as none
// stored. The stacked case with 300 and 150 ends at 150, which shows that the position for the
// other direction is ignored.
TEST(BrowserContainer, FirstAppearancePutsTheDividerWhereStoredOrInTheCentre)
{
    const struct { bool stacked; double horizontal; double vertical; double expected; } cases[] = {
        {false, -20, 120, 501},   // none stored: (1001 + 1) / 2
        {false, 0, 120, 501},
        {false, 300, 120, 300},
        {true, 300, 150, 150},
        {true, 300, -1, 300},     // (599 + 1) / 2
        {false, 5000, 120, 980},  // beyond the container: the right pane keeps its minimum
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("stacked %1 stored %2/%3").arg(c.stacked).arg(c.horizontal).arg(c.vertical).toStdString());
        Container k;
        k.options->setShowDualBrowser(true);
        k.options->setVerticalDualBrowser(c.stacked);
        k.options->setHorizontalDividerPosition(c.horizontal);
        k.options->setVerticalDividerPosition(c.vertical);
        // An odd height gives the stacked layout a whole centre: (599 + 1) / 2 is 300, where the
        // usual 600 would give 300.5. The position of 5000 ends at 980, which leaves 1001 - 980 =
        // 21 pixels for the divider and the right pane.
        k.make(1001, 599);
        // The split view's flag describes the divider and the option describes the panes, so they
        // are opposites: stacked panes have a horizontal divider.
        EXPECT_EQ(k.c->splitView()->isVertical(), !c.stacked);
        EXPECT_TRUE(k.c->isInitialized());
        EXPECT_DOUBLE_EQ(k.divider(), c.expected);
        EXPECT_TRUE(k.c->showsTwoPanes());
        EXPECT_FALSE(k.c->rightSplitViewItem()->isCollapsed());
    }
}

// The right pane is shown at the start only when the preference is on and the options also say
// that the alternate browser was active; the other three combinations show the left one.
TEST(BrowserContainer, SinglePaneStartShowsTheRememberedSideOnlyWithThePreference)
{
    const struct { bool preserve; bool altActive; bool rightShown; } cases[] = {
        {true, true, true}, {true, false, false}, {false, true, false}, {false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("preserve %1 altActive %2").arg(c.preserve).arg(c.altActive).toStdString());
        DefaultSetting preserve(kQOPreserveCollapsedPane, c.preserve);
        Container k;
        k.options->setAltBrowserActive(c.altActive);
        k.make();
        const auto items = k.c->splitViewController()->splitViewItems();
        ASSERT_EQ(items.size(), 1);
        QOBrowserViewController *shown = c.rightShown ? k.right() : k.left();
        EXPECT_EQ(items.first()->view(), shown);
        EXPECT_EQ(k.c->activeBrowserViewController(), shown);
        // The focus sits on a widget inside the pane: isAncestorOf is false for the pane itself
        // and for null, so this also fails when nothing has the focus.
        EXPECT_TRUE(shown->isAncestorOf(k.c->window()->focusWidget()));
        // The pane kept out of view has listed nothing.
        QOBrowserViewController *hidden = c.rightShown ? k.left() : k.right();
        // A browser is built when its pane is first shown, which makes a null built browser the
        // sign that the hidden pane has not touched its folder.
        EXPECT_NE(shown->tabbedBrowserViewMgr()->currentBuiltBrowser(), nullptr);
        EXPECT_EQ(hidden->tabbedBrowserViewMgr()->currentBuiltBrowser(), nullptr);
        // The hidden pane's own identifier is among these, and it too leads to the browser in
        // view.
        for (quint16 id : {quint16(0), quint16(1), quint16(2)})
            EXPECT_EQ(k.c->browserWithID(id), shown->browser());
    }
}

TEST(BrowserContainer, AppearancePostsTheFocusedBrowserOneSecondLater)
{
    Container k;
    k.options->setShowDualBrowser(true);
    k.options->setDualBrowserSwapped(true);
    QVariantMap posted;
    const void *object = nullptr;
    ZKObservation o = ZKNotificationCenter::defaultCenter().addObserver(
        QStringLiteral("ZKBrowserStateChangedNotification"), nullptr, [&](const ZKNotification &n) {
            posted = n.userInfo;
            object = n.object;
        });
    k.make();
    // Checked before the event loop runs again, so a notification posted during make() itself
    // would be caught here. The wait that follows allows three seconds for a delay of one.
    EXPECT_TRUE(posted.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !posted.isEmpty(); }, 3000));
    EXPECT_EQ(posted.value(QStringLiteral("event")).toInt(), 0);
    EXPECT_EQ(posted.value(QStringLiteral("browserID")).toInt(), 2);   // the left pane, swapped
    EXPECT_EQ(object, static_cast<const void *>(k.c.get()));
}

// Runs the same toggles with the preference off and on, because it decides what happens to the
// pane out of view: replaced by a copy of the visible one, or kept and shown again.
TEST(BrowserContainer, SecondPaneIsACopyWithoutThePreferenceAndComesBackAsItWasWithIt)
{
    TestDir t;
    const QString first = t.dir("first");
    const QString other = t.dir("other");

    {   // Without the preference: a copy of the left pane's tabs opens on the right.
        DefaultSetting preserve(kQOPreserveCollapsedPane, false);
        Container k;
        k.options->setTabModels({tabAt(first)});
        k.options->setAltTabModels({tabAt(other)});
        k.make();
        EXPECT_EQ(folderOf(k.left()), first);
        // A guarded pointer, since the toggle destroys this pane and its turning null is what the
        // test looks for further down.
        QPointer<QOBrowserViewController> before = k.right();
        k.c->toggleDualBrowser();
        EXPECT_FALSE(k.options->allowsDualBrowser());   // no second toggle while it opens
        // Were this second toggle accepted, it would turn the option off again and the next check
        // would fail.
        k.c->toggleDualBrowser();
        EXPECT_TRUE(k.options->showDualBrowser());
        EXPECT_TRUE(QTest::qWaitFor([&] { return k.settled(); }));
        EXPECT_TRUE(k.c->showsTwoPanes());
        EXPECT_TRUE(before.isNull());   // the kept pane made way for the copy
        ASSERT_NE(k.right(), nullptr);
        EXPECT_EQ(k.right()->browserID(), 2);
        EXPECT_EQ(folderOf(k.right()), first);
        // The copy also replaces the stored tabs of the alternate slot: it held the other folder
        // before the toggle and now holds the first one.
        ASSERT_EQ(k.options->altTabModels().size(), 1);
        EXPECT_EQ(k.options->altTabModels().first()->path(), first);
        EXPECT_NEAR(k.divider(), 501, 1);

        // Hiding by the command keeps the focused (left) pane.
        k.c->switchFirstResponder(1);
        k.c->toggleDualBrowser();
        EXPECT_FALSE(k.options->allowsDualBrowser());
        EXPECT_TRUE(QTest::qWaitFor([&] { return k.settled(); }));
        EXPECT_FALSE(k.c->showsTwoPanes());
        EXPECT_EQ(k.c->browserViewController(), k.left());
        EXPECT_EQ(k.c->splitViewController()->splitViewItems().first()->view(), k.left());
    }
    {   // With it: the hidden pane comes back, the same pane on the same folder.
        DefaultSetting preserve(kQOPreserveCollapsedPane, true);
        Container k;
        k.options->setTabModels({tabAt(first)});
        k.options->setAltTabModels({tabAt(other)});
        k.make();
        QOBrowserViewController *hidden = k.right();
        EXPECT_EQ(hidden->tabbedBrowserViewMgr()->currentBuiltBrowser(), nullptr);   // lists once shown
        k.c->toggleDualBrowser();
        // Checked before any waiting: the toggle builds the browser at once, while the opening is
        // still under way. The focus proxy must already point into that browser, so that focus
        // given to the pane reaches its file view.
        ASSERT_NE(hidden->tabbedBrowserViewMgr()->currentBuiltBrowser(), nullptr);
        EXPECT_EQ(hidden->focusProxy(), hidden->tabbedBrowserViewMgr()->currentBuiltBrowser()->responderView());
        EXPECT_TRUE(QTest::qWaitFor([&] { return k.settled(); }));
        EXPECT_EQ(k.right(), hidden);
        EXPECT_EQ(folderOf(hidden), other);

        // Hiding the left pane (the right one has the focus) and showing it again.
        QOBrowserViewController *left = k.left();
        // With the focus on pane 2 the toggle takes away the left pane. The container still
        // reports it as its left pane and the sides stay unswapped, and that lets the next toggle
        // put it back in first place.
        k.c->switchFirstResponder(2);
        k.c->toggleDualBrowser();
        EXPECT_TRUE(QTest::qWaitFor([&] { return k.settled(); }));
        EXPECT_EQ(k.c->browserViewController(), hidden);
        EXPECT_EQ(k.left(), left);
        EXPECT_FALSE(k.options->dualBrowserSwapped());
        k.c->toggleDualBrowser();
        EXPECT_TRUE(QTest::qWaitFor([&] { return k.settled(); }));
        EXPECT_TRUE(k.c->showsTwoPanes());
        EXPECT_EQ(k.c->splitViewController()->splitViewItems().first()->view(), left);

        // The window's entry remembers which side was shown last.
        k.c->switchFirstResponder(2);
        k.c->toggleDualBrowser();
        EXPECT_TRUE(QTest::qWaitFor([&] { return k.settled(); }));
        // This notification asks the container to write its state into the options. Pane 2 was
        // left in view, so the alternate browser is recorded as the active one.
        ZKNotificationCenter::defaultCenter().post(kZKFileBrowserDocumentOptionsMgrNotification, k.options.get());
        EXPECT_TRUE(k.options->altBrowserActive());
    }
}

// Without the preference, the pane dragged shut is destroyed and the survivor moves into the left
// split item. The survivor here is the right pane, so the sides have to be recorded as swapped as
// well.
TEST(BrowserContainer, DraggingAPaneShutLeavesOnePaneInTheLeftItem)
{
    DefaultSetting preserve(kQOPreserveCollapsedPane, false);
    TestDir t;
    const QString first = t.dir("first");
    const QString second = t.dir("second");
    Container k;
    k.options->setShowDualBrowser(true);
    k.options->setTabModels({tabAt(first)});
    k.options->setAltTabModels({tabAt(second)});
    k.make();
    // The left pane is destroyed during the test and needs a guarded pointer; the right one
    // survives and can be held by a plain one.
    QPointer<QOBrowserViewController> left = k.left();
    QOBrowserViewController *right = k.right();

    // The user drags the left pane shut while it has the focus.
    k.c->switchFirstResponder(1);
    // Three steps stand in for the mouse: the resize report marks a drag as begun, the item
    // collapses, and the notification ends the drag. The container acts on the collapsed pane at
    // the end of the drag, so the order matters.
    Q_EMIT k.c->splitView()->didResizeSubviews({0, true});
    k.c->leftSplitViewItem()->setCollapsed(true);
    ZKNotificationCenter::defaultCenter().post(kQOSplitViewFinishedDraggingDivider, k.c->splitView());

    EXPECT_FALSE(k.options->showDualBrowser());
    EXPECT_FALSE(k.c->isDividerDragged());
    const auto items = k.c->splitViewController()->splitViewItems();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first(), k.c->leftSplitViewItem());
    EXPECT_EQ(items.first()->view(), right);
    EXPECT_FALSE(items.first()->isCollapsed());
    EXPECT_EQ(k.left(), right);
    EXPECT_TRUE(left.isNull());   // the pane dragged shut is gone
    // The survivor keeps identifier 2 but now stands on the left, and identifier 2 on the left is
    // what the swapped option means.
    EXPECT_TRUE(k.options->dualBrowserSwapped());
    EXPECT_EQ(k.c->browserViewController(), right);
    EXPECT_TRUE(right->isAncestorOf(k.c->window()->focusWidget()));
    // The identifier of the destroyed pane still finds a browser, so a caller that kept 1 from
    // before the drag gets the survivor's.
    for (quint16 id : {quint16(0), quint16(1), quint16(2)})
        EXPECT_EQ(k.c->browserWithID(id), right->browser());
    EXPECT_EQ(k.c->leftBrowsers(), QList<Browser *>{right->browser()});

    // Two panes again: a copy of it opens on the right, with identifier 1 (the sides are swapped).
    k.c->toggleDualBrowser();
    EXPECT_TRUE(QTest::qWaitFor([&] { return k.settled(); }));
    ASSERT_TRUE(k.c->showsTwoPanes());
    EXPECT_EQ(k.left(), right);
    EXPECT_EQ(k.right()->browserID(), 1);
    EXPECT_EQ(folderOf(k.right()), second);
    EXPECT_EQ(k.c->browserWithID(2), right->browser());
    EXPECT_EQ(k.c->browserWithID(1), k.right()->browser());
}

// Uses real mouse events for the whole path that the previous test imitates with a signal and a
// notification, and with the preference on, so that the shut pane is kept.
TEST(BrowserContainer, TheUsersDividerSnapsToTheCentreAndShutsAPane)
{
    DefaultSetting preserve(kQOPreserveCollapsedPane, true);
    Container k;
    k.options->setShowDualBrowser(true);
    k.options->setHorizontalDividerPosition(300);
    k.make();
    QApplication::setActiveWindow(k.c.get());
    QOBrowserViewController *left = k.left();
    QOBrowserViewController *right = k.right();
    k.c->switchFirstResponder(1);
    const int y = 300;

    // Near the centre the divider snaps to it, and the window's options keep where it is.
    Mouse mouse{k.c.get()};
    mouse.press(QPoint(300, y));
    mouse.move(QPoint(400, y));
    // Ten pixels short of the centre, which is near enough to snap. At 500 both panes are equally
    // wide beside a divider of one pixel: 500 + 1 + 500 = 1001.
    mouse.move(QPoint(490, y));
    mouse.release(QPoint(490, y));
    EXPECT_DOUBLE_EQ(k.divider(), 500);
    EXPECT_EQ(k.options->horizontalDividerPosition(), 500);
    EXPECT_FALSE(k.c->isDividerDragged());
    EXPECT_TRUE(k.c->showsTwoPanes());

    // Dragged to the left edge, the focused left pane shuts: the right one stays, with the focus.
    mouse.press(QPoint(500, y));
    // The drag reaches the edge through several positions, as a hand would move it, and ends one
    // pixel from the left side.
    for (int x : {400, 200, 50, 5, 1})
        mouse.move(QPoint(x, y));
    mouse.release(QPoint(1, y));
    EXPECT_FALSE(k.options->showDualBrowser());
    const auto items = k.c->splitViewController()->splitViewItems();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first()->view(), right);
    EXPECT_EQ(k.c->browserViewController(), right);
    EXPECT_TRUE(right->isAncestorOf(k.c->window()->focusWidget()));
    // The right pane is the only one in view, yet it stays the right pane, and the container goes
    // on naming the hidden one as its left. Without the preference the same drag would swap the
    // sides.
    EXPECT_FALSE(k.options->dualBrowserSwapped());   // with the preference each pane keeps its side
    EXPECT_EQ(k.left(), left);

    // It comes back as it was.
    k.c->toggleDualBrowser();
    EXPECT_TRUE(QTest::qWaitFor([&] { return k.settled(); }));
    EXPECT_EQ(k.c->splitViewController()->splitViewItems().first()->view(), left);
}

// One swap exchanges the sides while each pane keeps its identifier, its width and the focus if it
// had it; the second must bring back the exact starting state, the stored divider position
// included.
TEST(BrowserContainer, TwoSwapsRestoreSidesIdentifiersAndFocus)
{
    RecordingRegistry registry;
    // Installed before the container is shown, so the list checked below would also hold anything
    // recorded while the window opened or the focus moved.
    ZKBrowserStateMgr::install(&registry);
    Container k;
    k.options->setShowDualBrowser(true);
    k.options->setHorizontalDividerPosition(300);
    k.make();
    QOBrowserViewController *one = k.left();
    QOBrowserViewController *two = k.right();
    k.c->switchFirstResponder(2);

    k.c->swapBrowserPanes();
    EXPECT_EQ(k.left(), two);
    EXPECT_EQ(k.right(), one);
    EXPECT_TRUE(k.options->dualBrowserSwapped());
    EXPECT_EQ(k.c->splitViewController()->splitViewItems().first()->view(), two);
    EXPECT_EQ(two->browserID(), 2);
    EXPECT_EQ(k.c->browserWithID(2), two->browser());
    EXPECT_EQ(k.c->leftBrowsers(), QList<Browser *>{two->browser()});
    EXPECT_TRUE(two->isAncestorOf(k.c->window()->focusWidget()));
    // The left pane was 300 wide and is now on the right, so the divider moves to 1001 - 300 - 1 =
    // 700, the 1 being the divider itself.
    EXPECT_NEAR(k.divider(), 1001 - 300 - 1, 1);   // each pane keeps its size
    // The first swap reports the content, the displayed items and the selection of both
    // identifiers, once each and grouped by kind. The comparison is exact, so another report or
    // another order fails.
    EXPECT_EQ(registry.calls, (QStringList{"content 1", "content 2", "displayed 1", "displayed 2", "selection 1", "selection 2"}));

    k.c->swapBrowserPanes();
    EXPECT_EQ(k.left(), one);
    EXPECT_EQ(k.right(), two);
    EXPECT_FALSE(k.options->dualBrowserSwapped());
    EXPECT_EQ(one->browserID(), 1);
    EXPECT_TRUE(two->isAncestorOf(k.c->window()->focusWidget()));
    EXPECT_NEAR(k.divider(), 300, 1);
    EXPECT_EQ(k.options->horizontalDividerPosition(), 300);
    // The registry is a local variable and must be taken out before it goes. The checks above are
    // EXPECTs, which continue after a failure and so still reach this line.
    ZKBrowserStateMgr::install(nullptr);
}

TEST(BrowserContainer, TheFocusedPaneTakesResizesAfterADrag)
{
    // The side with the lower priority gives way first when the window changes size. The focused
    // pane gets 7 and the other 9, whichever is wider, while a divider exactly at the centre gives
    // both 8; 499 is one pixel off and already counts as off centre.
    const struct { double position; quint16 focus; float left; float right; } cases[] = {
        {300, 1, 7, 9}, {300, 2, 9, 7}, {500, 1, 8, 8}, {500, 2, 8, 8}, {499, 2, 9, 7}, {700, 1, 7, 9},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("at %1 focus %2").arg(c.position).arg(c.focus).toStdString());
        Container k;
        k.options->setShowDualBrowser(true);
        k.make();
        k.c->switchFirstResponder(c.focus);
        k.c->splitView()->setPosition(c.position, 0);
        // Moving the divider from code is not a drag. The report with true in it is what makes the
        // container set the priorities, store the position and consider the divider dragged.
        Q_EMIT k.c->splitView()->didResizeSubviews({0, true});
        EXPECT_EQ(k.c->leftSplitViewItem()->holdingPriority(), c.left);
        EXPECT_EQ(k.c->rightSplitViewItem()->holdingPriority(), c.right);
        EXPECT_EQ(k.options->horizontalDividerPosition(), c.position);
        EXPECT_TRUE(k.c->isDividerDragged());

        // The focused pane takes the window's growth.
        k.c->resize(1201, 600);
        EXPECT_TRUE(QTest::qWaitFor([&] { return k.c->splitView()->width() == 1201; }));
        // Before the resize the left pane is as wide as the divider's position, so the difference
        // is what it gained. The window grows by 1201 - 1001 = 200, and the focused pane takes the
        // whole of it.
        const double grownLeft = k.c->leftBrowserViewController()->width() - c.position;
        // With equal priorities the split of the growth is left unchecked.
        if (c.left != c.right) {
            EXPECT_EQ(grownLeft, c.left < c.right ? 200 : 0);
        }
    }
}

TEST(BrowserContainer, OptionsGatherBothPanesTabsIntoTheirSlots)
{
    TestDir t;
    const QString a = t.dir("a");
    const QString b = t.dir("b");
    Container k;
    k.options->setShowDualBrowser(true);
    k.options->setDualBrowserSwapped(true);
    k.options->setTabModels({tabAt(a)});      // identifier 1: the right pane
    k.options->setAltTabModels({tabAt(b)});   // identifier 2: the left pane
    k.make();
    EXPECT_EQ(folderOf(k.left()), b);
    // Emptied after the panes have opened, so that whatever is found in the options later can only
    // have come from the panes.
    k.options->setTabModels({});
    k.options->setAltTabModels({});
    // The temporary options live until the end of this statement, long enough to be posted as the
    // object. Their address differs from that of this container's options, so the container must
    // ignore the notification.
    ZKNotificationCenter::defaultCenter().post(kZKFileBrowserDocumentOptionsMgrNotification, ZKBrowserOptionsModel::create().get());
    EXPECT_TRUE(k.options->tabModels().isEmpty());   // another window's options: nothing
    ZKNotificationCenter::defaultCenter().post(kZKFileBrowserDocumentOptionsMgrNotification, k.options.get());
    ASSERT_EQ(k.options->tabModels().size(), 1);
    ASSERT_EQ(k.options->altTabModels().size(), 1);
    // Tabs are stored by identifier and not by side: with the sides swapped, the main slot
    // receives the right pane's folder and the alternate slot the left one's.
    EXPECT_EQ(k.options->tabModels().first()->path(), a);
    EXPECT_EQ(k.options->altTabModels().first()->path(), b);
}

// Validation does two things here: it returns whether the command is available and it sets the
// item's check mark. Both start from the focused widget and climb the responder chain to the
// container.
TEST(BrowserContainer, CommandsFollowTheOptionsAndMarkTheirItems)
{
    Container k;
    k.make();
    QWidget *focus = k.c->window()->focusWidget();
    ASSERT_NE(focus, nullptr);
    std::unique_ptr<QAction> two(menuItem("toggleDualBrowser:"));
    std::unique_ptr<QAction> swap(menuItem("swapPanes:"));
    std::unique_ptr<QAction> sideBySide(menuItem("changeDualBrowserLayout:", 0));
    std::unique_ptr<QAction> stacked(menuItem("changeDualBrowserLayout:", 1));

    EXPECT_TRUE(ZKResponderChain::validate("toggleDualBrowser:", two.get(), focus));
    EXPECT_FALSE(two->isChecked());
    EXPECT_FALSE(ZKResponderChain::validate("swapPanes:", swap.get(), focus));
    EXPECT_FALSE(ZKResponderChain::validate("changeDualBrowserLayout:", stacked.get(), focus)) << "one pane: no layout to choose";
    EXPECT_FALSE(stacked->isChecked());
    EXPECT_TRUE(ZKResponderChain::tryToPerform("toggleDualBrowser:", two.get(), focus));
    EXPECT_FALSE(ZKResponderChain::validate("toggleDualBrowser:", two.get(), focus));   // while it opens
    EXPECT_TRUE(QTest::qWaitFor([&] { return k.settled(); }));
    // Read again, because opening the second pane may have moved the focus and the chain has to
    // start from the present widget.
    focus = k.c->window()->focusWidget();
    EXPECT_TRUE(ZKResponderChain::validate("toggleDualBrowser:", two.get(), focus));
    EXPECT_TRUE(two->isChecked());
    EXPECT_TRUE(ZKResponderChain::validate("swapPanes:", swap.get(), focus));

    // Called for the check marks, so the returned values are dropped. Both items are validated
    // each time, since exactly one of the two should end up checked.
    ZKResponderChain::validate("changeDualBrowserLayout:", sideBySide.get(), focus);
    ZKResponderChain::validate("changeDualBrowserLayout:", stacked.get(), focus);
    EXPECT_TRUE(sideBySide->isChecked());
    EXPECT_FALSE(stacked->isChecked());
    // Stored while the panes are still side by side, so it has no effect until the layout changes;
    // the divider then takes it up as the position for the stacked layout.
    k.options->setVerticalDividerPosition(200);
    ZKResponderChain::tryToPerform("changeDualBrowserLayout:", stacked.get(), focus);
    EXPECT_TRUE(k.options->verticalDualBrowser());
    EXPECT_FALSE(k.c->splitView()->isVertical());
    EXPECT_NEAR(k.divider(), 200, 1);
    ZKResponderChain::validate("changeDualBrowserLayout:", sideBySide.get(), focus);
    ZKResponderChain::validate("changeDualBrowserLayout:", stacked.get(), focus);
    EXPECT_FALSE(sideBySide->isChecked());
    EXPECT_TRUE(stacked->isChecked());
    // The layout is read from the sender's tag. Without a sender there is nothing to read, and the
    // present layout must stay as it is.
    ZKResponderChain::tryToPerform("changeDualBrowserLayout:", nullptr, focus);   // not a menu item
    EXPECT_TRUE(k.options->verticalDualBrowser());
    ZKResponderChain::tryToPerform("changeDualBrowserLayout:", sideBySide.get(), focus);
    EXPECT_FALSE(k.options->verticalDualBrowser());
    EXPECT_TRUE(k.c->splitView()->isVertical());

    QOBrowserViewController *left = k.left();
    ZKResponderChain::tryToPerform("swapPanes:", swap.get(), focus);
    EXPECT_EQ(k.right(), left);
}

TEST(BrowserContainer, BookmarksStripTakesRoomOnlyWithABar)
{
    Container k;
    k.make();
    EXPECT_EQ(k.c->bookmarksBarSlot()->targetHeight(), 0);   // shown, but no bar yet
    k.c->setBookmarksBar(new QLabel(QStringLiteral("bookmarks")));
    const int full = ZKAppearanceMgr::sharedInstance().barHeight();
    EXPECT_EQ(k.c->bookmarksBarSlot()->targetHeight(), full);
    k.options->setShowBookmarksBar(false);
    // The target height changes at once while the real height follows in an animation, so the one
    // is checked directly and the other is waited for.
    EXPECT_EQ(k.c->bookmarksBarSlot()->targetHeight(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return k.c->bookmarksBarSlot()->height() == 0; }));
}

// ---------------------------------------------------------------------------------------------
// The pane

namespace {
// Starting adds one and stopping takes one away, so a count of 1 and then 0 shows that one call of
// each kind arrived; a stray or doubled call would leave another number.
struct FakePathBar : QLabel, ZKPanePathBar {
    int editing = 0;
    bool hasTabs = false;
    void startEditing() override { ++editing; }
    void stopEditing() override { --editing; }
    void setHasTabs(bool v) override { hasTabs = v; }
};

// A pane on its own, without the container around it. As with the container, the options are
// filled in before make(), which reads them.
struct Pane {
    ZKBrowserOptionsModelPtr options = ZKBrowserOptionsModel::create();
    std::unique_ptr<QOBrowserViewController> p;
    void make(quint16 id = 1)
    {
        p = std::make_unique<QOBrowserViewController>(id, options);
        p->resize(500, 400);
        p->show();
    }
    // The position in the pane's layout from the top down, or -1 for a widget that is not in it.
    int stackIndex(QWidget *w) const { return p->layout()->indexOf(w); }
};
} // namespace

TEST(BrowserPane, PathBarAboveOrBelowTheBrowserInOneStack)
{
    // The pane has one tab, and with this default on its tab bar would be hidden.
    DefaultSetting hide(QStringLiteral("hideTabBarForSingleTab"), false);
    Pane k;
    k.make();
    auto *pathBar = new FakePathBar;
    k.p->setPathBar(pathBar);
    k.p->setTabBar(new QLabel(QStringLiteral("tabs")));
    const int full = ZKAppearanceMgr::sharedInstance().barHeight();
    EXPECT_EQ(k.p->pathBarSlot()->targetHeight(), full);
    EXPECT_EQ(k.stackIndex(k.p->tabBarSlot()), 0);
    EXPECT_EQ(k.stackIndex(k.p->pathBarSlot()), 1);
    EXPECT_EQ(k.stackIndex(k.p->sharedFolderBarSlot()), 2);
    EXPECT_TRUE(pathBar->hasTabs);
    EXPECT_FALSE(k.p->viewInfo()->pathBarOnBottom());

    {
        // The pane follows the default while it is open, so no new pane is needed. When this block
        // ends the key is removed and the path bar moves back above the browser, which the checks
        // after the block rely on.
        DefaultSetting below(QStringLiteral("pathNavigatorBelowBrowser"), true);
        EXPECT_EQ(k.stackIndex(k.p->sharedFolderBarSlot()), 1);
        EXPECT_EQ(k.stackIndex(k.p->contentSwitcher()), 2);
        EXPECT_EQ(k.stackIndex(k.p->pathBarSlot()), 3);
        EXPECT_EQ(k.stackIndex(k.p->statusBarSlot()), 4);
        // The path bar is told of tabs only while it sits directly under the tab bar; below the
        // browser it hears false although the tab bar is still there.
        EXPECT_FALSE(pathBar->hasTabs);
        EXPECT_TRUE(k.p->viewInfo()->pathBarOnBottom());
        EXPECT_EQ(k.p->pathBarSlot()->targetHeight(), full);
        // Applies the new order to the widgets' geometry at once; otherwise the positions compared
        // next could still be those of the old order.
        k.p->layout()->activate();
        EXPECT_GT(k.p->pathBarSlot()->y(), k.p->contentSwitcher()->y());
    }
    EXPECT_EQ(k.stackIndex(k.p->pathBarSlot()), 1);
    EXPECT_TRUE(pathBar->hasTabs);

    // The option hides it; the path bar hears of editing only through the pane.
    k.options->setShowPathNavigator(false);
    EXPECT_EQ(k.p->pathBarSlot()->targetHeight(), 0);
    // Editing requests reach the path bar even now, while the option keeps it hidden with no
    // height.
    k.p->setPathBarEditable(true);
    EXPECT_EQ(pathBar->editing, 1);
    k.p->setPathBarEditable(false);
    EXPECT_EQ(pathBar->editing, 0);
}

// Visits the place, a plain folder and the place again, to show that the page takes over the
// content area, gives it back, and is reused on the second visit.
TEST(BrowserPane, TheNearbySharingPlaceStandsInForTheTabsAndHidesThePathBar)
{
    TestDir t;
    const QString plain = t.dir("plain");
    const QString place = ZKDefaultDirectory::airDrop()->path();
    EXPECT_TRUE(place.endsWith(QStringLiteral("/Ombrix/Nearby Sharing")));
    EXPECT_TRUE(QFileInfo(place).isDir());
    const int full = ZKAppearanceMgr::sharedInstance().barHeight();
    Pane k;
    k.options->setTabModels({tabAt(plain)});
    k.make();
    k.p->setPathBar(new FakePathBar);
    // Takes the same entry that a browser's new request would use, without opening the folder in
    // the tabs.
    const auto go = [&](const QString &folder) {
        k.p->syncSpecialFolderForServerRequest(ZKFileServerRequest::requestWithDirectory(ZKFileDesc::descNoResolve(folder)));
    };

    // Without the view's bundle a page says that it is not installed.
    QOBrowserViewController::setAirDropPluginIdentifier(QStringLiteral("com.velnor.Ombrix.NoSuchView"));
    go(place);
    // The pane decides about a folder after the call has returned, so each visit is followed by a
    // wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return k.p->airDropShown(); }));
    QWidget *page = k.p->airDropViewController();
    ASSERT_TRUE(page);
    EXPECT_EQ(k.p->contentSwitcher()->currentWidget(), page);
    auto *label = qobject_cast<QLabel *>(page);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("Nearby Sharing is not installed"));
    EXPECT_EQ(k.p->pathBarSlot()->targetHeight(), 0);
    // Turning the path bar off and on while the place shows changes nothing.
    k.options->setShowPathNavigator(false);
    k.options->setShowPathNavigator(true);
    EXPECT_EQ(k.p->pathBarSlot()->targetHeight(), 0);

    // Another folder brings back the tabs and the path bar; the page is kept, made once.
    go(plain);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !k.p->airDropShown(); }));
    // Index 0 of the switcher is the page with the tabs.
    EXPECT_EQ(k.p->contentSwitcher()->currentIndex(), 0);
    EXPECT_EQ(k.p->pathBarSlot()->targetHeight(), full);
    // Counted after the first visit: a second page made on the next visit would raise the number.
    const int pages = k.p->contentSwitcher()->count();
    go(place);
    ASSERT_TRUE(QTest::qWaitFor([&] { return k.p->airDropShown(); }));
    EXPECT_EQ(k.p->airDropViewController(), page);
    EXPECT_EQ(k.p->contentSwitcher()->count(), pages);
    // The identifier is static and shared by all panes, so it is cleared again for the tests that
    // follow.
    QOBrowserViewController::setAirDropPluginIdentifier({});
}

TEST(BrowserPane, BarsWithoutAWidgetTakeNoRoom)
{
    DefaultSetting hide(QStringLiteral("hideTabBarForSingleTab"), false);
    Pane k;
    k.make();
    // These flags are on although no path bar has been handed to the pane. The height of a slot
    // depends on the widget as well, which is why the loop below still finds zero.
    EXPECT_TRUE(k.p->viewInfo()->tabBarInstalled());
    EXPECT_TRUE(k.p->viewInfo()->pathBarInstalled());
    // The tab bar is the pane's own and always there.
    EXPECT_EQ(k.p->tabBarSlot()->bar(), k.p->tabBar());
    EXPECT_EQ(k.p->tabBarSlot()->targetHeight(), ZKTabBarContainer::kTabBarHeight);
    for (QOBarSlot *slot : {k.p->pathBarSlot(), k.p->statusBarSlot(), k.p->sharedFolderBarSlot()}) {
        EXPECT_EQ(slot->targetHeight(), 0) << slot->objectName().toStdString();
        EXPECT_EQ(slot->height(), 0) << slot->objectName().toStdString();
    }
    k.p->setStatusBar(new QLabel(QStringLiteral("status")));
    // The status bar has a default height of its own, separate from the one the path bar uses.
    EXPECT_EQ(k.p->statusBarSlot()->targetHeight(), ZKAppearanceMgr::statusBarDefaultHeight());
    k.options->setShowStatusBar(false);
    EXPECT_EQ(k.p->statusBarSlot()->targetHeight(), 0);
}

TEST(BrowserPane, TabBarNotificationsFromAnyWindowReDecideTheBar)
{
    DefaultSetting hide(QStringLiteral("hideTabBarForSingleTab"), true);
    Pane k;
    k.make();
    k.p->setTabBar(new QLabel(QStringLiteral("tabs")));
    const int full = ZKAppearanceMgr::sharedInstance().barHeight();
    // A bar has been set, but the pane has a single tab and the default hides the bar in that
    // case.
    EXPECT_FALSE(k.p->isTabBarShown());
    EXPECT_EQ(k.p->tabBarSlot()->targetHeight(), 0);

    // A tab drag in another window shows it (animated) until the drag ends.
    int otherWindow = 0;
    ZKNotificationCenter::defaultCenter().post(ZKTabBarDragEventNotification, &otherWindow, {{kZKTabBarDragEventStartedKey, true}});
    EXPECT_TRUE(k.p->isTabBarForDragEventShown());
    EXPECT_EQ(k.p->tabBarSlot()->targetHeight(), full);
    // Still below the full height just after the notification, which shows that the bar is growing
    // in an animation and did not jump.
    EXPECT_LT(k.p->tabBarSlot()->height(), full);
    EXPECT_TRUE(QTest::qWaitFor([&] { return k.p->tabBarSlot()->height() == full; }));
    ZKNotificationCenter::defaultCenter().post(ZKTabBarDragEventNotification, &otherWindow, {{kZKTabBarDragEventStartedKey, false}});
    EXPECT_EQ(k.p->tabBarSlot()->targetHeight(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return k.p->tabBarSlot()->height() == 0; }));

    // A tab added or removed anywhere makes every pane decide again.
    ZKUserDefaults::standardUserDefaults().setBool(QStringLiteral("hideTabBarForSingleTab"), false);
    EXPECT_EQ(k.p->tabBarSlot()->targetHeight(), full);
    ZKUserDefaults::standardUserDefaults().setBool(QStringLiteral("hideTabBarForSingleTab"), true);
    EXPECT_EQ(k.p->tabBarSlot()->targetHeight(), 0);
}

TEST(BrowserPane, AGoneStoredFolderOpensHome)
{
    TestDir t;
    const QString kept = t.dir("kept");
    // Covers what a stored tab can turn out to be: a folder, something gone, a file, a selection
    // past the end and no tab at all. A selected index of 5 with one stored tab falls back to that
    // tab.
    const struct { QList<ZKBrowserTabModelPtr> tabs; qint64 selected; QString expected; } cases[] = {
        {{tabAt(kept)}, 0, kept},
        {{tabAt(t.abs("gone"))}, 0, ZKDefaultDirectory::home()->path()},
        {{tabAt(t.file("file.txt"))}, 0, t.abs("")},   // a file: its folder, the file selected
        {{tabAt(kept)}, 5, kept},                      // out of range: the first tab
        {{}, 0, ZKDefaultDirectory::home()->path()},
    };
    // Identifier 1 reads the main tabs and the main selection, identifier 2 the alternate ones, so
    // every case is run through both slots.
    for (quint16 id : {quint16(1), quint16(2)})
        for (const auto &c : cases) {
            Pane k;
            if (id == 2) {
                k.options->setAltTabModels(c.tabs);
                k.options->setAltSelectedTab(c.selected);
            } else {
                k.options->setTabModels(c.tabs);
                k.options->setSelectedTab(c.selected);
            }
            k.make(id);
            EXPECT_EQ(folderOf(k.p.get()), c.expected);
            EXPECT_EQ(k.p->browser()->browserID(), id);
        }
}

TEST(BrowserPane, BannerForAFolderThatAUsershareNames)
{
    TestDir t;
    const QString shared = t.dir("shared");
    const QString plain = t.dir("plain");
    // A usershare is a small text file whose path line names the shared folder; the override then
    // makes this directory the one that is searched.
    t.file("usershares/share", "path=" + shared.toUtf8() + "\n");
    ZKUsershares::setUsersharePathOverride(t.abs("usershares"));
    const int full = ZKAppearanceMgr::sharedInstance().barHeight();

    const struct { QString folder; bool disabled; int height; } cases[] = {
        {shared, false, full}, {shared, true, 0}, {plain, false, 0},
    };
    for (const auto &c : cases) {
        DefaultSetting disable(QStringLiteral("_ZKDisableSharedFolderBanner"), c.disabled);
        Pane k;
        k.options->setTabModels({tabAt(plain)});
        k.make();
        // Atomic because the folder test runs on a worker thread while the main thread polls the
        // counter.
        std::atomic<int> asked{0};
        k.p->setSharedFolderTest([&](const ZKFileDescPtr &dir) { ++asked; return ZKUsershares::isSharedDirectory(dir); });
        k.p->syncSpecialFolderForServerRequest(ZKFileServerRequest::requestWithDirectory(ZKFileDesc::descNoResolve(c.folder)));
        // With the banner disabled the pane has no need to ask, so that case does not wait for a
        // question.
        EXPECT_TRUE(QTest::qWaitFor([&] { return asked > 0 || c.disabled; }));
        // Lets events that are already queued run first. Two of the cases expect a height of 0,
        // which is also the height at the start, so the wait after this would be satisfied at
        // once.
        QTest::qWait(0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return k.p->sharedFolderBarSlot()->targetHeight() == c.height; }));
        EXPECT_FALSE(k.p->airDropShown());
        EXPECT_FALSE(k.p->cloudDriveShown());
        EXPECT_EQ(k.p->contentSwitcher()->currentIndex(), 0);
    }
    ZKUsershares::setUsersharePathOverride({});

    ZKSharedFolderBar bar;
    bar.resize(300, 24);
    EXPECT_EQ(bar.label(), QStringLiteral("Shared Folder"));
    // The label is placed at a fixed inset from the left and centred vertically: in a bar 24 high
    // its centre is at 12, give or take a pixel of rounding.
    EXPECT_EQ(bar.labelRect().x(), ZKSharedFolderBar::kLabelInset);
    EXPECT_NEAR(bar.labelRect().center().y(), 12, 1);
    EXPECT_TRUE(bar.labelFont().bold());
}

TEST(BrowserPane, TheNewestSharedFolderAnswerWins)
{
    TestDir t;
    const QString a = t.dir("a");
    const QString b = t.dir("b");
    const int full = ZKAppearanceMgr::sharedInstance().barHeight();
    // The first request's test is held until the second request is made; whichever folder is
    // asked for last decides the banner.
    const struct { QString first; QString second; int height; } cases[] = {
        {a, b, 0},      // the older, held answer says shared: dropped
        {b, a, full},   // the older says not shared; the newer shared one shows
    };
    for (const auto &c : cases) {
        Pane k;
        k.make();
        std::mutex m;
        std::condition_variable cv;
        bool release = false;
        std::atomic<bool> firstStarted{false}, secondDone{false};
        // Stands in for the disk test, on a worker thread. It says that folder a is shared and
        // nothing else is, and it blocks on the first folder until the main thread raises the
        // release flag.
        k.p->setSharedFolderTest([&](const ZKFileDescPtr &dir) {
            if (dir->path() == c.first) {
                // Raised before blocking, so the main thread knows that the older test is under
                // way when it makes the second request.
                firstStarted = true;
                std::unique_lock lock(m);
                cv.wait(lock, [&] { return release; });
            } else if (dir->path() == c.second) {
                secondDone = true;
            }
            return dir->path() == a;
        });
        QList<int> heights;
        auto folder = [](const QString &p) { return ZKFileServerRequest::requestWithDirectory(ZKFileDesc::descNoResolve(p)); };
        k.p->syncSpecialFolderForServerRequest(folder(c.first));
        EXPECT_TRUE(QTest::qWaitFor([&] { return bool(firstStarted); }));
        k.p->syncSpecialFolderForServerRequest(folder(c.second));
        {
            // The flag changes under the mutex so that the worker cannot miss it between testing
            // the condition and going to sleep.
            std::lock_guard lock(m);
            release = true;
        }
        cv.notify_all();
        EXPECT_TRUE(QTest::qWaitFor([&] {
            // Every poll notes the height, so a banner that appears briefly and vanishes again can
            // be caught as well as a wrong final state.
            heights << k.p->sharedFolderBarSlot()->targetHeight();
            // When the expected height is 0 it is already right at the start; the wait then
            // depends on the second test having run.
            return secondDone && k.p->sharedFolderBarSlot()->targetHeight() == c.height;
        }));
        // Gives the older answer time to arrive after the newer one, the moment at which it could
        // wrongly take over.
        QTest::qWait(50);
        EXPECT_EQ(k.p->sharedFolderBarSlot()->targetHeight(), c.height);
        // Only this order can be checked for a passing wrong state: in the other one the older
        // answer asks for no banner, which looks the same as the start.
        if (c.height == 0) {
            EXPECT_FALSE(heights.contains(full));   // never the older answer, not even for a moment
        }
    }
}

TEST(BrowserPane, ClosingDoesNotWaitForAHeldSharedFolderTest)
{
    TestDir t;
    const QString stalled = t.dir("stalled");
    // Declared outside the pane's block, because the held test goes on using them after the pane
    // has been destroyed.
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<bool> started{false}, finished{false};
    {
        Pane k;
        k.make();
        k.p->setSharedFolderTest([&](const ZKFileDescPtr &dir) {
            if (dir->path() == stalled) {
                started = true;
                std::unique_lock lock(m);
                cv.wait(lock, [&] { return release; });
                finished = true;
            }
            return false;
        });
        k.p->syncSpecialFolderForServerRequest(ZKFileServerRequest::requestWithDirectory(ZKFileDesc::descNoResolve(stalled)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return bool(started); }));
    }   // the pane goes while its test is held
    // The release flag is raised further down, so a destructor that waited for the test would hang
    // before this line. Getting here with the test unfinished shows that closing the pane left it
    // running.
    EXPECT_FALSE(finished);
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    // The held test refers to this function's mutex, condition and flags, so the function must not
    // return before the test is through with them. The global thread pool is drained after that.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bool(finished); }));
    QThreadPool::globalInstance()->waitForDone();
}
