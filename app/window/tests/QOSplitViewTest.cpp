// Split views: items laid out by holding priority and minimum thickness, dividers moved by
// position, by divider key, by animation and by the user's mouse (collapsing and reopening
// panes), the two-pane split's centre snap, and the thin divider's colours.

#include "QOBrowserSplitViewController.h"
#include "QOSplitView.h"
#include "QOSplitViewController.h"
#include "SplitViewMouse.h"
#include "ZKAnimationContext.h"
#include "ZKColorStore.h"
#include "ZKNotificationCenter.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

struct ItemSetup {
    int extent;
    float priority;
    int minimum = 0;
    bool canCollapse = false;
};

// A split view of fixed size in a window on screen, its items made from setups. The split view is
// a child of the window, so that its own resizes take effect at once.
template <class Controller = QOSplitViewController>
struct Split {
    QWidget window;
    Controller controller;
    QList<QOSplitViewItemPtr> items;

    Split(const QList<ItemSetup> &setups, QSize size, bool vertical = true)
    {
        window.resize(size);
        view()->setParent(&window);
        view()->setVertical(vertical);
        view()->setGeometry(QRect(QPoint(0, 0), size));
        for (const ItemSetup &setup : setups) {
            auto item = std::make_shared<QOSplitViewItem>(new QLabel(QStringLiteral("pane")));
            item->setHoldingPriority(setup.priority);
            item->setMinimumThickness(setup.minimum);
            item->setCanCollapse(setup.canCollapse);
            controller.addSplitViewItem(item);
            items << item;
        }
        // Lay the items out at their given extents, from the first divider on.
        double pos = 0;
        for (int i = 0; i + 1 < setups.size(); ++i) {
            pos += setups.at(i).extent;
            view()->setPosition(pos, i);
            pos += view()->dividerThickness();
        }
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    QOSplitView *view() const { return controller.splitView(); }
    QList<int> extents() const
    {
        QList<int> out;
        for (const auto &item : items)
            out << (item->isCollapsed() ? 0 : (view()->isVertical() ? item->view()->width() : item->view()->height()));
        return out;
    }
};

int finishedDragPosts(QOSplitView *view, const std::function<void()> &body)
{
    int posts = 0;
    ZKObservation obs = ZKNotificationCenter::defaultCenter().addObserver(
        kQOSplitViewFinishedDraggingDivider, view, [&](const ZKNotification &) { ++posts; });
    body();
    return posts;
}

} // namespace

TEST(QOSplitView, CentreSnapOfTheTwoPaneSplit)
{
    struct Case {
        int width;
        int panes;
        bool snaps;
        double proposed;
        double expected;
    };
    // 1001 wide with a 1-pixel divider: the centre is 500.
    const Case cases[] = {
        {1001, 2, true, 481, 500}, {1001, 2, true, 519, 500}, {1001, 2, true, 500, 500},
        {1001, 2, true, 480, 480}, {1001, 2, true, 520, 520}, {1001, 2, true, 100, 100},
        {1000, 2, true, 490, 499.5},
        {100, 2, true, 45, 45},     // 100 wide or less never snaps
        {101, 2, true, 45, 50},
        {1001, 3, true, 490, 490},  // nor do three panes
        {1001, 2, false, 490, 490}, // nor a split that was not asked to
    };
    for (const Case &c : cases) {
        QList<ItemSetup> setups;
        for (int i = 0; i < c.panes; ++i)
            setups << ItemSetup{c.width / c.panes, 8};
        Split<QOBrowserSplitViewController> split(setups, QSize(c.width, 200));
        split.controller.setSnapsDividerToCenter(c.snaps);
        EXPECT_EQ(split.controller.constrainSplitPosition(split.view(), c.proposed, 0), c.expected)
            << c.width << " wide, " << c.panes << " panes, proposed " << c.proposed;
    }

    // The same through the mouse: a drag that ends near the centre leaves the divider there.
    Split<QOBrowserSplitViewController> split({{300, 8, 20, true}, {700, 8, 20, true}}, QSize(1001, 200));
    split.controller.setSnapsDividerToCenter(true);
    Mouse mouse{&split.window};
    mouse.press({300, 100});
    mouse.move({380, 100});
    EXPECT_EQ(split.view()->positionOfDividerAtIndex(0), 380);
    mouse.move({488, 100});
    EXPECT_EQ(split.view()->positionOfDividerAtIndex(0), 500);
    mouse.release({488, 100});
    EXPECT_EQ(split.extents(), (QList<int>{500, 500}));
}

TEST(QOSplitView, DividerKeysNameDividersAndIgnoreEverythingElse)
{
    Split split({{100, 250}, {100, 250}, {100, 250}}, QSize(302, 100));
    QOSplitView *view = split.view();

    struct Parse {
        const char *key;
        bool isDividerKey;
        int index;
        bool animates;
    };
    const Parse parses[] = {
        {"dividerPosition", true, 0, false},  {"dividerPosition0", true, 0, true},
        {"dividerPosition1", true, 1, true},  {"dividerPosition15", true, 15, true},
        {"dividerPosition16", true, 16, false}, {"dividerPosition01", true, 1, false},
        {"dividerPosition1abc", true, 1, false}, {"dividerPositionabc", true, 0, false},
        {"dividerPosition-1", true, -1, false}, {"dividerPosition99999999999999999999", true, INT_MAX, false},
        {"DividerPosition1", false, 0, false}, {"position", false, 0, false}, {"", false, 0, false},
    };
    for (const Parse &p : parses) {
        int index = 12345;
        EXPECT_EQ(QOSplitView::parseDividerIndex(&index, QString::fromLatin1(p.key)), p.isDividerKey) << p.key;
        if (p.isDividerKey) {
            EXPECT_EQ(index, p.index) << p.key;
        }
        EXPECT_EQ(view->hasAnimationForKey(QString::fromLatin1(p.key)), p.animates) << p.key;
    }
    EXPECT_FALSE(QOSplitView::parseDividerIndex(nullptr, QStringLiteral("x")));
    EXPECT_EQ(QOSplitView::dividerKey(3), QStringLiteral("dividerPosition3"));

    // Reading: "dividerPosition" alone is the first divider; keys naming no divider answer nothing.
    EXPECT_EQ(view->valueForKey(QStringLiteral("dividerPosition")).toDouble(), 100);
    EXPECT_EQ(view->valueForKey(QStringLiteral("dividerPosition1")).toDouble(), 201);
    EXPECT_FALSE(view->valueForKey(QStringLiteral("dividerPosition2")).isValid());
    EXPECT_FALSE(view->valueForKey(QStringLiteral("dividerPosition-1")).isValid());
    EXPECT_FALSE(view->valueForKey(QStringLiteral("noSuchKey")).isValid());
    // Qt properties of the view are keys too.
    EXPECT_EQ(view->valueForKey(QStringLiteral("enabled")).toBool(), true);

    // Writing: numbers move the divider (clamped to the split), anything else does nothing.
    struct Write {
        const char *key;
        QVariant value;
        QList<int> extents;
    };
    const Write writes[] = {
        {"dividerPosition1", 150, {100, 49, 151}},
        {"dividerPosition1xyz", 170.7, {100, 70, 130}},      // junk after the index
        {"dividerPosition", QVariant(60.0f), {60, 110, 130}},
        {"dividerPosition0", QStringLiteral("20"), {60, 110, 130}},   // text is not a number
        {"dividerPosition0", QVariant(true), {60, 110, 130}},
        {"dividerPosition0", QVariant(), {60, 110, 130}},
        {"dividerPosition0", std::numeric_limits<double>::quiet_NaN(), {60, 110, 130}},
        {"dividerPosition7", 10, {60, 110, 130}},             // no such divider
        {"dividerPosition-1", 10, {60, 110, 130}},
        {"somethingElse", 10, {60, 110, 130}},
        {"dividerPosition1", 5000, {60, 240, 0}},             // beyond the split: clamped
        {"dividerPosition1", -5000, {60, 0, 240}},
        {"dividerPosition0", -std::numeric_limits<double>::infinity(), {0, 60, 240}},
    };
    for (const Write &w : writes) {
        view->setValueForKey(QString::fromLatin1(w.key), w.value);
        EXPECT_EQ(split.extents(), w.extents) << w.key << " = " << w.value.toString().toStdString();
    }
    EXPECT_TRUE(view->isEnabled());
}

TEST(QOSplitView, PositionsCountOnlyOpenItems)
{
    // Side by side: divider i is the sum of the open items up to i plus i dividers.
    Split three({{100, 250, 0, true}, {200, 250}, {300, 250, 0, true}}, QSize(602, 100));
    EXPECT_EQ(three.view()->positionOfDividerAtIndex(0), 100);
    EXPECT_EQ(three.view()->positionOfDividerAtIndex(1), 301);
    three.items[0]->setCollapsed(true);
    EXPECT_EQ(three.view()->positionOfDividerAtIndex(0), 0);
    EXPECT_EQ(three.view()->positionOfDividerAtIndex(1), three.extents()[1] + 1);

    Split<QOBrowserSplitViewController> two({{300, 8, 20, true}, {300, 8, 20, true}}, QSize(601, 100));
    two.items[0]->setCollapsed(true);
    EXPECT_EQ(two.view()->positionOfDividerAtIndex(0), 0);
    EXPECT_EQ(two.extents(), (QList<int>{0, 600}));   // its divider stays, one pixel wide
    EXPECT_EQ(two.view()->dividerRect(0), QRect(0, 0, 1, 100));
    two.items[0]->setCollapsed(false);
    EXPECT_EQ(two.extents(), (QList<int>{300, 300}));   // back at the extent it had

    // A split without a controller: the trailing edge of the first subview; stacked splits go down.
    QOSplitView plain;
    plain.setVertical(false);
    plain.resize(100, 401);
    plain.addArrangedSubview(new QLabel);
    plain.addArrangedSubview(new QLabel);
    plain.setPosition(150, 0);
    EXPECT_EQ(plain.positionOfDividerAtIndex(0), 150);
    EXPECT_EQ(plain.items()[1]->view()->geometry(), QRect(0, 151, 100, 250));
}

TEST(QOSplitView, MovingADividerOntoAnEdgeCollapsesAndOffItOpens)
{
    // The shelves of a window: collapsible sides around a centre that is not.
    Split split({{200, 395, 0, true}, {500, 300, 180}, {150, 394, 0, true}}, QSize(852, 300));
    QSignalSpy leftChanges(split.items[0].get(), &QOSplitViewItem::collapsedChanged);
    QSignalSpy rightChanges(split.items[2].get(), &QOSplitViewItem::collapsedChanged);

    split.view()->setPosition(0, 0);
    EXPECT_TRUE(split.items[0]->isCollapsed());
    EXPECT_EQ(leftChanges.count(), 1);
    EXPECT_TRUE(split.view()->dividerRect(0).isEmpty());   // hidden beside the collapsed shelf
    EXPECT_EQ(split.extents(), (QList<int>{0, 701, 150}));

    split.view()->setPosition(240, 0);
    EXPECT_FALSE(split.items[0]->isCollapsed());
    EXPECT_EQ(leftChanges.count(), 2);
    EXPECT_EQ(split.extents(), (QList<int>{240, 460, 150}));

    // The right shelf closes at the window's width, far beyond the split.
    split.view()->setPosition(5000, 1);
    EXPECT_TRUE(split.items[2]->isCollapsed());
    EXPECT_EQ(rightChanges.count(), 1);
    EXPECT_EQ(split.extents(), (QList<int>{240, 611, 0}));

    // The centre cannot collapse: it keeps its minimum thickness.
    split.view()->setPosition(800, 0);
    EXPECT_EQ(split.extents(), (QList<int>{671, 180, 0}));
}

TEST(QOSplitView, ResizesGoToTheLowestHoldingPriority)
{
    struct Case {
        const char *what;
        QList<ItemSetup> items;
        int from, to;
        QList<int> expected;
    };
    const Case cases[] = {
        {"shelves keep their size", {{200, 395}, {500, 300, 180}, {150, 394}}, 852, 1052, {200, 700, 150}},
        {"and when shrinking", {{200, 395}, {500, 300, 180}, {150, 394}}, 852, 752, {200, 400, 150}},
        {"below the centre's minimum the next priority gives", {{200, 395}, {500, 300, 180}, {150, 394}}, 852, 502,
         {200, 180, 120}},
        {"equal priorities share alike", {{300, 8}, {200, 8}}, 501, 601, {350, 250}},
        {"an odd change shares to the pixel", {{300, 8}, {200, 8}}, 501, 400, {249, 150}},
        {"the lower of two", {{300, 7}, {200, 9}}, 501, 601, {400, 200}},
        {"the lower of two, reversed", {{300, 9}, {200, 7}}, 501, 601, {300, 300}},
    };
    for (const Case &c : cases) {
        Split split(c.items, QSize(c.from, 100));
        split.window.resize(c.to, 100);
        split.view()->resize(c.to, 100);
        EXPECT_EQ(split.extents(), c.expected) << c.what;
    }

    // Largest extents: the lowest priority grows up to its largest, the next one takes the rest; when
    // all are at their largest the lowest takes it all the same. A divider stops there too.
    struct Capped {
        const char *what;
        QList<int> maximum;
        QList<int> expected;
    };
    const Capped capped[] = {
        {"the lowest up to its largest", {320, -1}, {320, 280}},
        {"no largest", {-1, -1}, {400, 200}},
        {"both at their largest", {320, 210}, {390, 210}},
    };
    for (const Capped &c : capped) {
        Split split({{300, 7}, {200, 9}}, QSize(501, 100));
        for (int i = 0; i < c.maximum.size(); ++i)
            split.items[i]->setMaximumThickness(c.maximum.at(i));
        split.window.resize(601, 100);
        split.view()->resize(601, 100);
        EXPECT_EQ(split.extents(), c.expected) << c.what;
    }
    {
        Split split({{300, 7}, {200, 9}}, QSize(501, 100));
        split.items[1]->setMaximumThickness(250);
        split.view()->setPosition(100, 0);
        EXPECT_EQ(split.extents(), (QList<int>{250, 250}));
    }

    // A window resized with a collapsed shelf: the collapsed item stays shut and takes nothing.
    Split split({{200, 395, 0, true}, {500, 300, 180}, {150, 394, 0, true}}, QSize(852, 100));
    split.items[2]->setCollapsed(true);
    EXPECT_EQ(split.extents(), (QList<int>{200, 651, 0}));
    split.window.resize(1052, 100);
    split.view()->resize(1052, 100);
    EXPECT_EQ(split.extents(), (QList<int>{200, 851, 0}));
    split.items[2]->setCollapsed(false);
    EXPECT_EQ(split.extents(), (QList<int>{200, 700, 150}));
}

TEST(QOSplitView, PanesCollapseAndReopenByDragging)
{
    Split<QOBrowserSplitViewController> split({{500, 8, 20, true}, {500, 8, 20, true}}, QSize(1001, 200));
    QOSplitView *view = split.view();
    QSignalSpy leftChanges(split.items[0].get(), &QOSplitViewItem::collapsedChanged);
    QList<QOSplitViewResize> reports;
    QObject::connect(view, &QOSplitView::didResizeSubviews, [&](const QOSplitViewResize &r) { reports << r; });
    Mouse mouse{&split.window};

    mouse.press({500, 100});
    mouse.move({15, 100});                       // not yet half the minimum thickness
    EXPECT_EQ(split.extents(), (QList<int>{20, 980}));
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.last().dividerIndex, 0);
    EXPECT_TRUE(reports.last().userResize);
    mouse.move({10, 100});
    EXPECT_TRUE(split.items[0]->isCollapsed());
    EXPECT_EQ(leftChanges.count(), 1);
    EXPECT_EQ(view->positionOfDividerAtIndex(0), 0);
    // Still dragging: back out to within the minimum thickness plus five, the pane stays shut...
    mouse.move({25, 100});
    EXPECT_TRUE(split.items[0]->isCollapsed());
    // ...and beyond, it opens under the pointer while the drag goes on.
    mouse.move({26, 100});
    EXPECT_FALSE(split.items[0]->isCollapsed());
    EXPECT_EQ(leftChanges.count(), 2);
    EXPECT_EQ(view->positionOfDividerAtIndex(0), 26);
    mouse.move({300, 100});
    mouse.release({300, 100});
    EXPECT_EQ(split.extents(), (QList<int>{300, 700}));

    // A new drag on a pane dragged shut: the divider is still there to grab, at the edge.
    mouse.press({300, 100});
    mouse.move({995, 100});
    mouse.release({995, 100});
    EXPECT_TRUE(split.items[1]->isCollapsed());
    EXPECT_EQ(view->dividerRect(0), QRect(1000, 0, 1, 200));
    mouse.press({1000, 100});
    mouse.move({960, 100});
    EXPECT_FALSE(split.items[1]->isCollapsed());
    EXPECT_EQ(split.extents(), (QList<int>{960, 40}));
    mouse.release({960, 100});
}

TEST(QOSplitView, EveryReleaseOfADividerIsReported)
{
    Split split({{100, 250}, {100, 250}}, QSize(201, 100));
    QOSplitView *view = split.view();
    Mouse mouse{&split.window};

    // A single click without a move.
    EXPECT_EQ(finishedDragPosts(view, [&] {
                  mouse.press({100, 50});
                  mouse.release({100, 50});
              }),
              1);
    EXPECT_EQ(split.extents(), (QList<int>{100, 100}));
    // A drag.
    EXPECT_EQ(finishedDragPosts(view, [&] {
                  mouse.press({100, 50});
                  mouse.move({120, 50});
                  mouse.release({120, 50});
              }),
              1);
    EXPECT_EQ(split.extents(), (QList<int>{120, 80}));
    // A double click: its first click only.
    EXPECT_EQ(finishedDragPosts(view, [&] {
                  mouse.press({120, 50});
                  mouse.release({120, 50});
                  mouse.doubleClickPress({120, 50});
                  mouse.release({120, 50});
              }),
              1);
    // A divider that hides while it is dragged (a side dragged shut) still hears its release.
    Split shelves({{100, 395, 0, true}, {300, 300}}, QSize(401, 100));
    Mouse shelfMouse{&shelves.window};
    EXPECT_EQ(finishedDragPosts(shelves.view(), [&] {
                  shelfMouse.press({100, 50});
                  shelfMouse.move({40, 50});
                  shelfMouse.move({0, 50});
                  EXPECT_TRUE(shelves.items[0]->isCollapsed());
                  EXPECT_TRUE(shelves.view()->dividerRect(0).isEmpty());
                  shelfMouse.move({-5, 50});
                  shelfMouse.release({-5, 50});
              }),
              1);
    EXPECT_EQ(shelves.extents(), (QList<int>{0, 401}));
    EXPECT_EQ(shelves.view()->childAt(1, 50), shelves.items[1]->view());   // nothing left to grab

    // A press next to the divider but on a pane is no divider click.
    EXPECT_EQ(finishedDragPosts(view, [&] {
                  mouse.press({50, 50});
                  mouse.release({50, 50});
              }),
              0);
}

TEST(QOSplitView, AnimatedMovesCompleteTheirGroup)
{
    Split split({{100, 395, 0, true}, {300, 300}, {100, 394, 0, true}}, QSize(502, 100));
    QOSplitView *view = split.view();

    bool completed = false;
    double positionAtCompletion = -1;
    QList<double> steps;
    QObject::connect(view, &QOSplitView::didResizeSubviews, [&](const QOSplitViewResize &r) {
        if (r.dividerIndex == 0)
            steps << view->positionOfDividerAtIndex(0);
    });
    ZKAnimationContext::runAnimationGroup(
        [&](ZKAnimationContext &context) {
            context.setDuration(0.15);
            view->setPosition(250, 0, true);
            view->setPosition(501, 1, true);   // the right shelf closes at the end of the move
        },
        [&] {
            completed = true;
            positionAtCompletion = view->positionOfDividerAtIndex(0);
        });
    EXPECT_FALSE(completed);
    EXPECT_EQ(view->positionOfDividerAtIndex(0), 100);   // nothing moves before the animation runs
    EXPECT_TRUE(QTest::qWaitFor([&] { return completed; }, 5000));
    EXPECT_EQ(positionAtCompletion, 250);
    EXPECT_TRUE(split.items[2]->isCollapsed());
    EXPECT_FALSE(split.items[0]->isCollapsed());
    EXPECT_GE(steps.size(), 2);                          // it went through the way, not at once
    EXPECT_EQ(split.extents(), (QList<int>{250, 251, 0}));

    // A newer move of the same divider replaces the running one; the group still completes.
    completed = false;
    ZKAnimationContext::runAnimationGroup([&](ZKAnimationContext &context) {
        context.setDuration(0.2);
        view->setPosition(50, 0, true);
    }, [&] { completed = true; });
    view->setPosition(400, 0, true);                     // outside any group: the default duration
    EXPECT_TRUE(QTest::qWaitFor([&] { return completed; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->positionOfDividerAtIndex(0) == 400; }, 5000));

    // A group without animations completes after it has been set up, never inside.
    completed = false;
    ZKAnimationContext::runAnimationGroup([&](ZKAnimationContext &) {}, [&] { completed = true; });
    EXPECT_FALSE(completed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return completed; }, 5000));
    // Keys without an animation of their own are set at once, also inside a group.
    ZKAnimationContext::runAnimationGroup([&](ZKAnimationContext &) {
        view->animateValueForKey(QStringLiteral("dividerPosition"), 120);
    });
    EXPECT_EQ(view->positionOfDividerAtIndex(0), 120);
}

TEST(QOSplitView, ThinDividerIsDrawnInTheDividerColourDimmedWhenInactive)
{
    QPalette saved = QApplication::palette();
    QPalette p = saved;
    p.setColor(QPalette::Mid, QColor(200, 0, 0));
    p.setColor(QPalette::Window, QColor(0, 0, 200));
    p.setColor(QPalette::Inactive, QPalette::Window, QColor(0, 0, 200));
    QApplication::setPalette(p);

    Split split({{100, 250}, {100, 250}}, QSize(201, 60));
    auto dividerPixel = [&] { return split.view()->grab().toImage().pixelColor(100, 30); };
    EXPECT_EQ(dividerPixel(), ZKColorStore::sharedInstance().dividerColor(false));
    EXPECT_EQ(dividerPixel(), QColor(200, 0, 0));

    QWidget other;
    other.resize(50, 50);
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(dividerPixel(), ZKColorStore::sharedInstance().dividerColor(true));
    EXPECT_NE(dividerPixel(), QColor(200, 0, 0));
    QApplication::setPalette(saved);
}
