// The browser window document: its first frame, the record of a new window, the four shelves
// (toggling, module drags, the target frame, the drop overlay), saving and restoring their layouts,
// the conversion of whole-window layouts, deleting records, closing windows, and the window's tab
// commands over the panes' real tabs.

#include "OpenDocument.h"
#include "ZKShelvesController.h"
#include "ListView.h"
#include "ListViewController.h"
#include "QOBarSlot.h"
#include "QOBrowserContainerViewController.h"
#include "QOBrowserViewController.h"
#include "ZKDocumentOptionsNotification.h"
#include "ZKNotificationCenter.h"
#include "ZKTabBarContainer.h"
#include "ZKTabbedBrowserView.h"
#include "ZKTabbedBrowserViewMgr.h"
#include "QOCoreDataManager.h"
#include "QOModuleViewController.h"
#include "QOPluginSettings.h"
#include "QOShelfsToggleButton.h"
#include "ShelfLayouts.h"
#include "TestDir.h"
#include "ZKBrowserUndoManager.h"
#include "ZKCombiView.h"
#include "ZKCurrentBrowserMgr.h"
#include "ZKDirectoryAttributesStore.h"
#include "ZKFileBrowsersManager.h"
#include "ZKMenuItem.h"
#include "ZKRevealer.h"
#include "ZKSimpleAlert.h"
#include "ZKUserDefaults.h"
#include "ZKWindowSaveHelper.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <QUuid>
#include <QVariantAnimation>
#include <gtest/gtest.h>

namespace {

using Shelf = QOWindowSettings::Shelf;
// Plays two parts in these tests: it is the identifier reported by the lone pane of a shelf
// without modules, and the entry that marks the browser's own place in a whole-window layout.
const QString kPlaceholder = QStringLiteral("00000000-0000-0000-0000-000000000000");

// The panes of a split view controller, as identifiers (a nested split as "[...]").
QStringList panes(QOSplitViewController *controller)
{
    // The nested-split case is tried before the pane case and recurses, so a split of a and b
    // stacked over c reads {"[a,b]", "c"}. An item whose controller is of neither kind adds
    // nothing, so a comparison sees it as a missing entry and not as an error.
    QStringList out;
    for (const QOSplitViewItemPtr &item : controller->splitViewItems()) {
        if (auto *nested = qobject_cast<QOSplitViewController *>(item->viewController()))
            out << QStringLiteral("[%1]").arg(panes(nested).join(','));
        else if (auto *pane = qobject_cast<QOModuleViewController *>(item->viewController()))
            out << pane->identifier();
    }
    return out;
}

// Goes through the shared manager without a null check, so it may be called only while a store is
// installed, as SetUp leaves it. A test that has set the manager to null has to do without it.
qsizetype recordCount(const QString &className)
{
    return QOCoreDataManager::sharedManager()->objectsWithClass(className).size();
}

// Counts changes of one key of a record.
struct KeyCounter : QOKeyValueObserver {
    // Counts up from the moment the observer is added and is not reset by anything here, so a test
    // must let pending changes drain before it registers the counter.
    int count = 0;
    void observeValueForKeyPath(const QString &, QOManagedObject *, const QVariantMap &, void *) override { ++count; }
};

// Each test has a settings store of its own and no saved window frame; alerts are recorded.
class FileBrowserDocument : public ::testing::Test {
protected:
    // A fatal assertion in here makes gtest skip the test body, yet TearDown still runs, so
    // TearDown has to cope with a set-up that stopped halfway.
    void SetUp() override
    {
        // Replaced before the store is opened, so that an error reported while the store is being
        // made already goes to the silent presenter.
        QOCoreDataManager::setAlertPresenter([](const QOError &) {});
        QOCoreDataManager::Configuration c;
        // The store lives inside the fixture's own folder. Records therefore start from zero in
        // each test, and exact counts such as "one window record, two module records" can be
        // checked.
        c.folderPath = dir.abs(QStringLiteral("Settings"));
        QOCoreDataManager::setSharedManager(QOCoreDataManager::create(c));
        ASSERT_NE(QOCoreDataManager::sharedManager(), nullptr);
        // The windows manager's memory of the last key window names a record of an earlier store.
        ZKFileBrowsersManager &windows = ZKFileBrowsersManager::sharedInstance();
        // Options queued by an earlier test and not taken by a window would otherwise go to the
        // first window of this one, giving it a foreign identifier and layout.
        windows.clearDocumentOptions();
        windows.setCurrentDocumentOptions(std::nullopt);
        windows.setPreviousDocumentOptions(std::nullopt);
        // User defaults are not part of the settings store, so a fresh store folder does not reset
        // them. Each key a test here depends on has to be removed by name, or a frame saved by one
        // test would size the windows of the next.
        ZKUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ZKFileBrowserDocument-FileWindow"));
        ZKUserDefaults::standardUserDefaults().removeObjectForKey(kDisableWarnBrowserCloseWithTabs);
        // The presenter only records: a confirmation stays unanswered until the test calls finish
        // on the recorded alert, and meanwhile the window stays open. The lambda holds the fixture
        // pointer, which is why TearDown must replace it before the fixture goes.
        ZKSimpleAlert::setPresenter([this](const ZKSimpleAlert::Alert &a) { alerts << a; });
    }
    void TearDown() override
    {
        // Drops the lambda that points at this fixture first, so that nothing in the steps below
        // can still write to its alert list.
        ZKSimpleAlert::setPresenter({});
        // Closed windows and documents are deleted through the event queue. Delivering those
        // deletions here lets them finish while the store is still installed; after the next line
        // their records would have no manager behind them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QOCoreDataManager::setSharedManager(nullptr);
        // Comes after the store is released, so errors reported while it shuts down still reach
        // the silent presenter.
        QOCoreDataManager::setAlertPresenter({});
    }

    // The next window made takes this identifier (and fresh options).
    static void nextWindowIdentifier(const QString &identifier)
    {
        // Has to run before the OpenDocument it is meant for, because the window picks the entry
        // up as it is made. Queuing fresh options also keeps changes to them, such as the two-pane
        // setting, away from the default model that other windows use.
        ZKFileBrowsersManager::sharedInstance().appendDocumentOptions({ZKBrowserOptionsModel::create(), identifier});
    }

    // Shows the window and waits for its shelves to be restored and their animations to end.
    static void showAndSettle(OpenDocument &d)
    {
        // A fixed size gives the shelves known room: the default left shelf of 200 and the stored
        // positions used by the tests all fit into 1000 by 700.
        d.window->resize(1000, 700);
        d.window->show();
        // An ASSERT in a helper leaves only the helper. If the window is not exposed in time, the
        // failure is recorded but the calling test carries on with unsettled shelves, so the first
        // failure reported is the one to look at.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d.window));
        // Being exposed is not enough: the shelves are restored some time after that, and
        // positions read earlier would be those from before the restore.
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.doc->shelves()->isUpdated(); }));
        settle(d);
    }
    // Waits until no divider of the window animates any more and no toggle runs.
    static void settle(OpenDocument &d)
    {
        // The animations are looked up again on each poll, since a toggle can start a new one
        // while an earlier one is ending. Both conditions are needed: the toggling flag covers the
        // completion work that may follow the last animation frame. After five seconds the wait
        // gives up and counts as a failure.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            for (QVariantAnimation *a : d.window->findChildren<QVariantAnimation *>())
                if (a->state() == QAbstractAnimation::Running)
                    return false;
            return !d.doc->shelves()->isTogglingShelf();
        }, 5000));
        // One more pass through the event loop delivers what the end of the animations has posted,
        // so that records and toolbar are up to date when the caller compares them.
        QCoreApplication::processEvents();
    }

    // Holds the settings store and the folders that tests create to browse. TearDown releases the
    // store before this member is destroyed.
    TestDir dir;
    // Filled by the presenter from SetUp in the order the alerts were raised. Tests take an alert
    // out with takeFirst before answering it, so a later check for an empty list tells whether a
    // new one has come.
    QList<ZKSimpleAlert::Alert> alerts;
};

} // namespace

// The size is 0.6 of the screen's width and 0.9 of its height, capped at 950 by 1000. For 1440 x
// 900 that gives 864 x 810; for 2560 x 1440 it would be 1536 x 1296, so both caps apply. Without a
// screen there is nothing to scale and a fixed 800 x 750 is used.
TEST(FileBrowserDocumentFrame, InitialSizeFollowsTheFirstScreen)
{
    struct Case {
        QList<QRectF> screens;
        QSize size;
    };
    const Case cases[] = {
        {{QRectF(0, 0, 1440, 900)}, {864, 810}},
        {{QRectF(0, 0, 2560, 1440)}, {950, 1000}},
        {{QRectF(0, 25, 1000, 600), QRectF(1000, 0, 2560, 1440)}, {600, 540}},   // the first screen decides
        {{}, {800, 750}},                                                           // no screen at all
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZKFileBrowserDocument::initialWindowSize(c.screens), c.size) << c.screens.size();
}

// Size is settled before position. A rectangle at 900,700 measuring 400 x 300 runs past a 1000 x
// 800 screen, so its origin becomes 1000 - 400 = 600 and 800 - 300 = 500. One of 1500 x 900 is
// first cut to the screen's size, which leaves 0,0 as its only possible origin.
TEST(FileBrowserDocumentFrame, AdjustWindowRectFitsOntoTheScreen)
{
    const QRectF screen(0, 0, 1000, 800);
    struct Case {
        QRectF in, out;
    };
    const Case cases[] = {
        {{100, 100, 400, 300}, {100, 100, 400, 300}},     // inside: unchanged
        {{900, 700, 400, 300}, {600, 500, 400, 300}},     // beyond the far edges: moved back
        {{-3000, -50, 400, 300}, {0, 0, 400, 300}},       // on no screen: moved onto it
        {{10, 10, 1500, 900}, {0, 0, 1000, 800}},         // larger: shrunk
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZKWindowGeometry::adjustWindowRect(c.in, screen), c.out) << c.in.x();
    // An empty screen rectangle gives nothing to fit into, and the input must come back unchanged
    // instead of being shrunk to nothing.
    EXPECT_EQ(ZKWindowGeometry::adjustWindowRect(QRectF(5, 5, 10, 10), QRectF()), QRectF(5, 5, 10, 10));
}

TEST_F(FileBrowserDocument, NewWindowGetsTheDefaultFrameAndItsFrameIsRemembered)
{
    const QList<QRectF> screens = ZKWindowGeometry::availableScreenRects();
    {
        // The window lives in a scope of its own so that it is gone before the second one opens;
        // otherwise the second would be placed relative to a window that is still there.
        OpenDocument d;
        // The default size, made wider where the list's columns need it (within the screen).
        const QSize initial = ZKFileBrowserDocument::initialWindowSize(screens);
        // Height is compared exactly but width only between bounds, because the widening depends
        // on the column widths, which vary with the fonts of the machine the test runs on.
        EXPECT_EQ(d.window->height(), initial.height());
        EXPECT_GE(d.window->width(), initial.width());
        EXPECT_LE(d.window->width(), int(screens.value(0).width()));
        d.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d.window));
        d.window->setGeometry(40, 50, 700, 520);
        // The frame is read back from the defaults until it matches, since a move or resize
        // reaches the window as events and the saving follows them. The stored text has the form
        // {{x, y}, {width, height}}, and the later part of this test writes the same form by hand.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return ZKUserDefaults::standardUserDefaults().objectForKey("ZKFileBrowserDocument-FileWindow").toMap().value("frame")
                == QStringLiteral("{{40, 50}, {700, 520}}");
        })) << ZKUserDefaults::standardUserDefaults().objectForKey("ZKFileBrowserDocument-FileWindow").toMap().value("frame").toString().toStdString();
    }
    OpenDocument again;
    // Only the size is compared. The remembered size is taken as it is, without the widening for
    // the list columns that a window of the default size gets.
    EXPECT_EQ(again.window->size(), QSize(700, 520));
    again.close();

    // A saved frame on no screen is fitted onto the nearest one.
    ZKUserDefaults::standardUserDefaults().setObject("ZKFileBrowserDocument-FileWindow",
                                                     QVariantMap{{"frame", "{{-3000, -2000}, {500, 400}}"}});
    OpenDocument lost;
    ASSERT_FALSE(screens.isEmpty());
    // The size of 500 x 400 fits, so fitting may move the window but not shrink it; the next check
    // is that the whole of it lies within the first screen.
    EXPECT_EQ(lost.window->size(), QSize(500, 400));
    EXPECT_TRUE(screens.first().contains(QRectF(lost.window->geometry()))) << lost.window->x() << "," << lost.window->y();
}

// A new window of the default size shows the list's columns it starts with whole beside the open
// left shelf, or, where the screen is too narrow for that, takes the screen's whole width.
TEST_F(FileBrowserDocument, ANewWindowIsWideEnoughForItsListColumns)
{
    const QList<QRectF> screens = ZKWindowGeometry::availableScreenRects();
    ASSERT_FALSE(screens.isEmpty());
    // Passing true opens the window already shown, which is why this test waits for exposure
    // without calling show itself.
    OpenDocument d(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.doc->shelves()->isUpdated(); }));
    QCoreApplication::processEvents();
    auto *list = dynamic_cast<ListViewController *>(d.doc->browser()->browserModel()->viewController());
    ASSERT_TRUE(list);
    // Two different widths are in play: the viewport is what the columns can use, while the list
    // view also includes its frame and any scroll bar.
    const int viewport = list->listView()->viewport()->width();
    // Takes the list's non-viewport part off the preferred width, so that both sides of the
    // comparison below mean column room. With a list 620 wide, a viewport of 600 and a preferred
    // width of 615, the columns need 595 and fit.
    const int columns = list->columns().preferredWidth() - (list->listView()->width() - viewport);
    // Either outcome is correct, depending on the screen: the columns fit, or the window already
    // has the screen's full width. The one pixel of slack absorbs the rounding of the screen's
    // fractional width.
    EXPECT_TRUE(columns <= viewport || d.window->frameGeometry().width() >= int(screens.first().width()) - 1)
        << "columns " << columns << " in " << viewport << ", window " << d.window->width() << " of " << screens.first().width();
    EXPECT_GT(d.window->width(), ZKFileBrowserDocument::initialWindowSize(screens).width());
    // The right edge of a QRectF is its left plus its width, so the extra 1 is a pixel of
    // tolerance and not the correction that an integer QRect would need.
    EXPECT_TRUE(d.window->x() >= screens.first().left() && d.window->x() + d.window->width() <= screens.first().right() + 1)
        << d.window->x() << "," << d.window->y() << " " << d.window->width() << "x" << d.window->height() << " on "
        << screens.first().width() << "x" << screens.first().height();
}

// Two panes reopen with the divider where it was stored, in the room the panes have once the
// shelves stored closed are closed (not placed first and widened after).
TEST_F(FileBrowserDocument, TheDividerBetweenTwoPanesComesBackWhereItWasStored)
{
    // The model is handed straight to the windows manager instead of being queued for an
    // OpenDocument, so this test owns the clean-up at its end.
    ZKBrowserOptionsModelPtr model = ZKBrowserOptionsModel::create();
    model->setShowDualBrowser(true);
    model->setHorizontalDividerPosition(180);
    QPointer<ZKFileBrowserDocument> doc = ZKFileBrowsersManager::sharedInstance().makeDocumentWithModel(model);
    ASSERT_TRUE(doc);
    // Window and document delete themselves after closing. Guarded pointers turn null then instead
    // of dangling.
    QPointer<QOBrowserWindow> window = doc->browserWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return doc->shelves()->isUpdated(); }));
    QCoreApplication::processEvents();
    QOBrowserContainerViewController *container = doc->container();
    ASSERT_TRUE(container && container->showsTwoPanes());
    // Compared exactly: if the divider were placed while the shelves still took room and the panes
    // were widened afterwards, the left pane would end up at some other width than the stored 180.
    EXPECT_EQ(container->leftBrowserViewController()->width(), 180)
        << "container " << container->width() << ", window " << window->width();
    // No helper closes this window, so the test does it, skipping the confirmation. The posted
    // deletions are then delivered here, so that nothing of the window outlives the test body.
    doc->setTerminating(true);
    window->closeWithoutAsking();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(FileBrowserDocument, PlacementAtAFrameAndCascading)
{
    // Placed against a frame: same size, centred horizontally on it, top edges level. (The windows
    // take the size a window was last given, which is never widened.)
    const QSize size(500, 400);
    ZKUserDefaults::standardUserDefaults().setObject("ZKFileBrowserDocument-FileWindow", QVariantMap{{"frame", "{{0, 0}, {500, 400}}"}});
    // The frame's left edge is 100 + (500 - 400) / 2 = 150, so its centre is at 350. A window 500
    // wide centred there starts at 350 - 250 = 100, which is the x expected below; y is simply the
    // frame's top, 10.
    const QRectF frame(100 + (size.width() - 400) / 2.0, 10, 400, 300);
    OpenDocument placed(true, frame);
    EXPECT_EQ(placed.window->pos(), QPoint(100, 10));
    EXPECT_EQ(placed.window->size(), size);

    // A new window cascades from the frontmost one.
    OpenDocument next(true);
    // The first window is still open at this point and serves as the frontmost one. The offset is
    // the same in both directions, so the expected position is 100 and 10, each plus the cascade
    // offset.
    EXPECT_EQ(next.window->pos(), placed.window->pos() + QPoint(ZKWindowGeometry::kCascadeOffset, ZKWindowGeometry::kCascadeOffset));
}

TEST_F(FileBrowserDocument, StoredWindowStateFloatingAndToolbar)
{
    ZKBrowserOptionsModelPtr options = ZKBrowserOptionsModel::create();
    ZKWindowStateModel state;
    state.setFrame(QRectF(30, 40, 520, 410));
    state.setFloating(true);
    options->setWindowState(state);
    // Of the toolbar states, 2 stands for hidden and 1 for shown, as the document itself writes
    // them when it stores its window state.
    options->setToolbarState(2);
    // Queued directly and not through nextWindowIdentifier, because that helper would make fresh
    // options and the state prepared above would not reach the window.
    ZKFileBrowsersManager::sharedInstance().appendDocumentOptions({options, newIdentifier()});
    OpenDocument d;
    EXPECT_EQ(d.window->geometry(), QRect(30, 40, 520, 410));
    EXPECT_TRUE(d.window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // The window is not shown in this test, so isVisible would be false for any toolbar. Asking
    // relative to the window tells whether the toolbar would appear with it.
    EXPECT_FALSE(d.doc->toolbar()->isVisibleTo(d.window));
}

TEST_F(FileBrowserDocument, FirstResponderRequestsForThisWindowOnly)
{
    OpenDocument d(true);
    OpenDocument other;
    d.window->activateWindow();
    QApplication::setActiveWindow(d.window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.window));
    QWidget *responder = d.doc->browser()->responderView();
    d.doc->shelves()->shelvesControl()->setFocusPolicy(Qt::StrongFocus);
    // The focus is parked outside the browser first. If it were already on the browser's
    // responder, the two requests that must be ignored could not be told from the one that must be
    // obeyed.
    d.doc->shelves()->shelvesControl()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.window->focusWidget() == d.doc->shelves()->shelvesControl(); }));

    struct Case {
        QWidget *window;
        uint browserID;
        bool moves;
    };
    // A request counts only when both the window and the browser number match. The matching case
    // has to come last: once it has moved the focus nothing moves it back, and a rejected case
    // after it would wrongly find the browser focused.
    for (const Case &c : {Case{other.window, 1, false}, Case{d.window, 0, false}, Case{d.window, 1, true}}) {
        ZKNotificationCenter::defaultCenter().post(kQOMakeBrowserFirstResponder, c.window, {{"browserID", c.browserID}});
        EXPECT_EQ(d.window->focusWidget() == responder, c.moves) << c.browserID;
    }
}

TEST_F(FileBrowserDocument, NewWindowRecordIsExactly)
{
    const QString id = newIdentifier();
    nextWindowIdentifier(id);
    OpenDocument d;
    ASSERT_EQ(d.doc->identifier(), id);
    // Making the window must create its record exactly once, even though the document and its
    // shelves both deal with it.
    ASSERT_EQ(recordCount("QOWindowSettings"), 1);
    const QOWindowSettingsPtr record = QOWindowSettings::settingsWithIdentifier(id);
    ASSERT_TRUE(record);
    // Compared by address: the shelves must work on the very record the store hands out, because
    // changes to a second copy would not be saved with it.
    EXPECT_EQ(record.get(), d.doc->shelves()->windowSettings().get());

    // Two module records, the drop stack first.
    const auto modules = QOCoreDataManager::sharedManager()->objectsWithClass("QOPluginSettings");
    ASSERT_EQ(modules.size(), 2u);
    // A layout is a map with four keys: "0" says whether the split's dividers are vertical (panes
    // side by side), "1" lists the holding priorities, "2" the running totals of the pane sizes,
    // and "3" the entries, each a module identifier or another layout map.
    const QVariantMap left = record->shelfLayout(Shelf::Left);
    const QVariantList entries = left.value("3").toList();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(QOPluginSettings::settingsWithIdentifier(entries.at(0).toString())->bundleIdentifier(), "com.velnor.Ombrix.Holdshelf");
    EXPECT_EQ(QOPluginSettings::settingsWithIdentifier(entries.at(1).toString())->bundleIdentifier(), "com.velnor.Ombrix.Navrail");
    EXPECT_FALSE(left.value("0").toBool());
    EXPECT_EQ(left.value("1").toList(), (QVariantList{390.0, 380.0}));
    // Two panes but only one total: the first pane ends at 38 and the second takes the rest of the
    // shelf, so no further number is needed.
    EXPECT_EQ(left.value("2").toList(), (QVariantList{38.0}));

    // The default positions of the shut shelves are fractions of this size, so it must be read
    // from the same window whose record is checked. In a content area of 1000 x 700 the right
    // shelf would be stored at 700, the top one at 210 and the bottom one at 490.
    const QSizeF content = d.doc->shelves()->outerSplitView()->size();
    ASSERT_GT(content.width(), 0);
    struct Expect {
        Shelf shelf;
        bool collapsed;
        double position;
    };
    for (const Expect &e : {Expect{Shelf::Left, false, 200}, Expect{Shelf::Right, true, 0.7 * content.width()},
                            Expect{Shelf::Top, true, 0.3 * content.height()}, Expect{Shelf::Bottom, true, 0.7 * content.height()}}) {
        EXPECT_EQ(record->isShelfCollapsed(e.shelf), e.collapsed) << e.shelf;
        EXPECT_DOUBLE_EQ(record->shelfPosition(e.shelf), e.position) << e.shelf;
    }
    // A shelf without modules has an empty map as its layout, not a map with empty lists. The pane
    // that appears in it on screen is not recorded.
    for (Shelf s : {Shelf::Right, Shelf::Top, Shelf::Bottom})
        EXPECT_TRUE(record->shelfLayout(s).isEmpty()) << s;
    EXPECT_FALSE(record->cloned());
}

TEST_F(FileBrowserDocument, SplitTreeAndTheShownNewWindow)
{
    OpenDocument d;
    // Priorities, collapsibility and minimum thicknesses of the two splits.
    QOSplitView *outer = d.doc->shelves()->outerSplitView(), *inner = d.doc->shelves()->innerSplitView();
    EXPECT_TRUE(outer->isVertical());
    EXPECT_FALSE(inner->isVertical());
    ASSERT_EQ(outer->items().size(), 3);
    ASSERT_EQ(inner->items().size(), 3);
    struct Item {
        QOSplitViewItemPtr item;
        float priority;
        bool collapses;
        int minimum;
    };
    // In each split the middle item has the lowest priority, cannot collapse and has a minimum
    // size: 180 across in the outer split, 100 down in the inner one. The shelf items are the
    // opposite in all three respects, and their minimum of 0 lets them shut fully.
    for (const Item &i : {Item{outer->items()[0], 395, true, 0}, Item{outer->items()[1], 300, false, 180},
                          Item{outer->items()[2], 394, true, 0}, Item{inner->items()[0], 392, true, 0},
                          Item{inner->items()[1], 300, false, 100}, Item{inner->items()[2], 393, true, 0}}) {
        EXPECT_EQ(i.item->holdingPriority(), i.priority);
        EXPECT_EQ(i.item->canCollapse(), i.collapses) << i.priority;
        EXPECT_EQ(i.item->minimumThickness(), i.minimum) << i.priority;
    }
    EXPECT_EQ(d.doc->shelves()->splitViewItem(Shelf::Left), outer->items()[0].get());
    EXPECT_EQ(d.doc->shelves()->splitViewItem(Shelf::Bottom), inner->items()[2].get());
    // The browser container sits directly in the inner split, with no wrapper between them; the
    // check after it makes sure the browser's view is really inside that container.
    EXPECT_EQ(d.doc->container()->parentWidget(), inner);
    EXPECT_TRUE(d.doc->container()->isAncestorOf(d.doc->browser()->containingView()));

    showAndSettle(d);
    // The left shelf: 200 wide, a 38-point stack over the sidebar; the others shut with the placeholder.
    EXPECT_FALSE(d.doc->shelves()->splitViewItem(Shelf::Left)->isCollapsed());
    EXPECT_DOUBLE_EQ(outer->positionOfDividerAtIndex(0), 200);
    QOSplitViewController *left = d.doc->shelves()->shelfController(Shelf::Left);
    ASSERT_EQ(left->splitViewItems().size(), 2);
    EXPECT_EQ(left->splitViewItems()[0]->view()->height(), 38);
    // These priorities are the numbers of the record's "1" list, and the pane order must match its
    // "3" list, which ties what is on screen to what was stored.
    EXPECT_EQ(left->splitViewItems()[0]->holdingPriority(), 390);
    EXPECT_EQ(left->splitViewItems()[1]->holdingPriority(), 380);
    EXPECT_EQ(panes(left), d.doc->shelves()->windowSettings()->shelfLayout(Shelf::Left).value("3").toStringList());
    for (Shelf s : {Shelf::Right, Shelf::Top, Shelf::Bottom}) {
        EXPECT_TRUE(d.doc->shelves()->splitViewItem(s)->isCollapsed()) << s;
        EXPECT_EQ(panes(d.doc->shelves()->shelfController(s)), QStringList{kPlaceholder}) << s;
    }
    // The shelves control shows the left shelf open.
    QOShelfsToggleButton *control = d.doc->shelves()->shelvesControl();
    EXPECT_EQ(control->action(), "toggleShelf:");
    EXPECT_TRUE(control->isSelected(0));
    for (int s = 1; s < 4; ++s)
        EXPECT_FALSE(control->isSelected(s)) << s;
}

TEST_F(FileBrowserDocument, WithoutASettingsStoreTheNewWindowShelvesStillOpen)
{
    // Must happen before the window is made, since the document looks for its record while it is
    // being built. From here on each use of the record has to allow for null.
    QOCoreDataManager::setSharedManager(nullptr);
    OpenDocument d;
    EXPECT_FALSE(d.doc->shelves()->windowSettings());
    showAndSettle(d);
    QOSplitViewController *left = d.doc->shelves()->shelfController(Shelf::Left);
    ASSERT_EQ(left->splitViewItems().size(), 2);
    EXPECT_FALSE(d.doc->shelves()->splitViewItem(Shelf::Left)->isCollapsed());
    EXPECT_DOUBLE_EQ(d.doc->shelves()->outerSplitView()->positionOfDividerAtIndex(0), 200);
    EXPECT_EQ(left->splitViewItems()[0]->view()->height(), 38);
    // The panes are told apart by caption, as there are no module records in which their
    // identifiers could be looked up.
    QStringList captions;
    for (const QOSplitViewItemPtr &item : left->splitViewItems())
        captions << qobject_cast<QOModuleViewController *>(item->viewController())->caption();
    EXPECT_EQ(captions, (QStringList{"Holdshelf", "Navrail"}));
    for (Shelf s : {Shelf::Right, Shelf::Top, Shelf::Bottom})
        EXPECT_TRUE(d.doc->shelves()->splitViewItem(s)->isCollapsed()) << s;

    // The shelves still move; nothing is saved.
    QAction item;
    ZKSetMenuItemTag(&item, 1);
    d.doc->shelves()->toggleShelf(&item);
    settle(d);
    EXPECT_FALSE(d.doc->shelves()->splitViewItem(Shelf::Right)->isCollapsed());
    // With no record to write to, saving must simply do nothing, and it must not bring a record
    // into being either.
    d.doc->shelves()->saveShelves();
    EXPECT_FALSE(d.doc->shelves()->windowSettings());
}

TEST_F(FileBrowserDocument, TogglingFromSegmentsAndTags)
{
    OpenDocument d;
    showAndSettle(d);
    QOShelfsToggleButton *control = d.doc->shelves()->shelvesControl();
    QOSplitView *outer = d.doc->shelves()->outerSplitView();
    QOSplitViewItem *right = d.doc->shelves()->splitViewItem(Shelf::Right);
    // The position of a divider is measured from the left edge of the split, so for the right
    // shelf a position of width - 150 means an open width of about 150.
    const double rightOpen = outer->width() - 150;
    d.doc->shelves()->windowSettings()->setShelfPosition(Shelf::Right, rightOpen);

    // The right segment selected while the shelf is shut: it opens at its stored position.
    control->setSelected(true, 1);
    d.doc->shelves()->toggleShelf(control);
    // The flag has to be up as soon as the call returns, because it is what makes the second call
    // below a no-op. Were that call obeyed, the cleared left segment would close the left shelf.
    EXPECT_TRUE(d.doc->shelves()->isTogglingShelf());
    // A second toggle while the animation runs changes nothing.
    control->setSelected(false, 0);
    d.doc->shelves()->toggleShelf(control);
    settle(d);
    EXPECT_FALSE(right->isCollapsed());
    EXPECT_FALSE(d.doc->shelves()->splitViewItem(Shelf::Left)->isCollapsed());
    // The opened divider may land on a whole pixel and so miss the stored fraction slightly; hence
    // the tolerance of 1.5 here and in the other checks made after an animation.
    EXPECT_NEAR(outer->positionOfDividerAtIndex(1), rightOpen, 1.5);
    EXPECT_FALSE(d.doc->shelves()->windowSettings()->isShelfCollapsed(Shelf::Right));
    // The toolbar was brought in step on completion: the left segment the test cleared is back on.
    EXPECT_TRUE(control->isSelected(0));
    EXPECT_TRUE(control->isSelected(1));

    // Several segments disagree: only the highest-numbered one moves (top opens, left stays).
    control->setSelected(false, 0);
    // Segments and menu tags share one numbering: 0 left, 1 right, 2 bottom, 3 top. Here 0 and 3
    // both differ from the shelves' state, so 3 wins and the top shelf opens. Segment 0 is set
    // back when the toggle completes.
    control->setSelected(true, 3);
    d.doc->shelves()->toggleShelf(control);
    settle(d);
    EXPECT_FALSE(d.doc->shelves()->splitViewItem(Shelf::Top)->isCollapsed());
    EXPECT_FALSE(d.doc->shelves()->splitViewItem(Shelf::Left)->isCollapsed());
    EXPECT_TRUE(control->isSelected(0) && control->isSelected(3));

    // Menu items by tag: 1 closes the open right shelf, 2 opens the bottom one.
    for (const auto &[tag, shelf, collapsedAfter] : {std::tuple{1, Shelf::Right, true}, std::tuple{2, Shelf::Bottom, false},
                                                     std::tuple{0, Shelf::Left, true}, std::tuple{0, Shelf::Left, false}}) {
        QAction item;
        ZKSetMenuItemTag(&item, tag);
        d.doc->shelves()->toggleShelf(&item);
        settle(d);
        EXPECT_EQ(d.doc->shelves()->splitViewItem(shelf)->isCollapsed(), collapsedAfter) << tag;
        EXPECT_EQ(d.doc->shelves()->windowSettings()->isShelfCollapsed(shelf), collapsedAfter) << tag;
        EXPECT_EQ(control->isSelected(tag), !collapsedAfter) << tag;
    }
    // The left shelf came back to its width.
    EXPECT_NEAR(outer->positionOfDividerAtIndex(0), 200, 1.5);

    // A tag above 3 moves nothing.
    QAction stray;
    // Since no shelf has this number no animation may start, so the flag can be checked at once,
    // without settling.
    ZKSetMenuItemTag(&stray, 4);
    d.doc->shelves()->toggleShelf(&stray);
    EXPECT_FALSE(d.doc->shelves()->isTogglingShelf());
}

TEST_F(FileBrowserDocument, ShelfMenuItemsAreCheckedWhileTheirShelfIsOpen)
{
    OpenDocument d;
    showAndSettle(d);
    for (int tag = 0; tag < 4; ++tag) {
        QAction item;
        ZKSetMenuItemTag(&item, tag);
        // Validation does two things: it reports the command as available, for each of the four
        // shelves, and it sets the item's check mark as a side effect. In a new window only the
        // left shelf is open, so only tag 0 ends up checked.
        ASSERT_TRUE(ZKResponderChain::validate("toggleShelf:", &item, d.window));
        EXPECT_EQ(item.isChecked(), tag == 0) << tag;
    }
}

TEST_F(FileBrowserDocument, ModuleDragOverEdges)
{
    OpenDocument d;
    showAndSettle(d);
    // Read once up front: the corrections below are fractions of these sizes, and the window is
    // not resized during the test.
    const double outerWidth = d.doc->shelves()->outerSplitView()->width();
    const double innerHeight = d.doc->shelves()->innerSplitView()->height();
    QOWindowSettingsPtr record = d.doc->shelves()->windowSettings();

    // Over the collapsed left shelf stored at 0: it opens at 0.3 of the outer width.
    {
        // The left shelf is open in a new window, so it has to be closed first; otherwise the drag
        // would have nothing to open.
        QAction item;
        ZKSetMenuItemTag(&item, 0);
        d.doc->shelves()->toggleShelf(&item);
        settle(d);
    }
    record->setShelfPosition(Shelf::Left, 0);
    d.doc->shelves()->setAffectedEdge(QOModulesController::EdgeLeft);
    // Checked before settling, because the stored position must be corrected before the opening
    // animation starts: a shelf opened at 0 would have no width. For an outer width of 1000 the
    // new position is 300.
    EXPECT_DOUBLE_EQ(record->shelfPosition(Shelf::Left), 0.3 * outerWidth);
    settle(d);
    EXPECT_FALSE(d.doc->shelves()->splitViewItem(Shelf::Left)->isCollapsed());
    // Two states are kept apart: the affected edge is where the drag is now, while the uncollapsed
    // edge remembers which shelf the drag itself opened and so has to close again.
    EXPECT_EQ(d.doc->shelves()->uncollapsedEdge(), QOModulesController::EdgeLeft);
    EXPECT_EQ(d.doc->shelves()->affectedEdge(), QOModulesController::EdgeLeft);

    // On to the right edge (stored beyond the width): left closes again, right opens at 0.7.
    record->setShelfPosition(Shelf::Right, outerWidth);
    d.doc->shelves()->setAffectedEdge(QOModulesController::EdgeRight);
    EXPECT_DOUBLE_EQ(record->shelfPosition(Shelf::Right), 0.7 * outerWidth);
    settle(d);
    EXPECT_TRUE(d.doc->shelves()->splitViewItem(Shelf::Left)->isCollapsed());
    EXPECT_FALSE(d.doc->shelves()->splitViewItem(Shelf::Right)->isCollapsed());
    EXPECT_EQ(d.doc->shelves()->uncollapsedEdge(), QOModulesController::EdgeRight);

    // Leaving the window closes what the drag opened.
    d.doc->shelves()->setAffectedEdge(QOModulesController::EdgeNone);
    settle(d);
    EXPECT_TRUE(d.doc->shelves()->splitViewItem(Shelf::Right)->isCollapsed());
    EXPECT_EQ(d.doc->shelves()->uncollapsedEdge(), QOModulesController::EdgeNone);

    // Top and bottom corrections from the inner height.
    record->setShelfPosition(Shelf::Top, 2);
    d.doc->shelves()->setAffectedEdge(QOModulesController::EdgeTop);
    EXPECT_DOUBLE_EQ(record->shelfPosition(Shelf::Top), 0.3 * innerHeight);
    record->setShelfPosition(Shelf::Bottom, innerHeight - 2);
    // The drag moves on without waiting for the top shelf to finish opening. The top shelf must
    // nevertheless be shut in the end, which the last check of this part confirms.
    d.doc->shelves()->setAffectedEdge(QOModulesController::EdgeBottom);
    EXPECT_DOUBLE_EQ(record->shelfPosition(Shelf::Bottom), 0.7 * innerHeight);
    // A drop keeps the shelf it opened: the drag code clears uncollapsedEdge first.
    settle(d);
    // The order matters: leaving the edge closes whatever shelf the uncollapsed edge still names.
    // Clearing it first turns the shelf opened by the drag into an ordinary open one.
    d.doc->shelves()->setUncollapsedEdge(QOModulesController::EdgeNone);
    d.doc->shelves()->setAffectedEdge(QOModulesController::EdgeNone);
    settle(d);
    EXPECT_FALSE(d.doc->shelves()->splitViewItem(Shelf::Bottom)->isCollapsed());
    EXPECT_TRUE(d.doc->shelves()->splitViewItem(Shelf::Top)->isCollapsed());

    // A shelf the person had open is never closed by a drag.
    d.doc->shelves()->setAffectedEdge(QOModulesController::EdgeBottom);
    // The bottom shelf is still open from the drop above, so the drag opens nothing and remembers
    // nothing, and leaving the edge has nothing to close.
    EXPECT_EQ(d.doc->shelves()->uncollapsedEdge(), QOModulesController::EdgeNone);
    d.doc->shelves()->setAffectedEdge(QOModulesController::EdgeNone);
    settle(d);
    EXPECT_FALSE(d.doc->shelves()->splitViewItem(Shelf::Bottom)->isCollapsed());
}

TEST_F(FileBrowserDocument, TargetFrameBetweenTheOpenShelves)
{
    OpenDocument d;
    showAndSettle(d);
    const QSizeF content = d.doc->shelves()->outerSplitView()->size();
    QOWindowSettingsPtr record = d.doc->shelves()->windowSettings();
    for (Shelf s : {Shelf::Left, Shelf::Right, Shelf::Top, Shelf::Bottom})
        record->setShelfCollapsed(s, true);
    // The left shelf is still open on screen and only its record says shut, yet the result is the
    // whole content area. The target frame therefore comes from the record and not from the
    // dividers, so the record must be current when it is asked for.
    EXPECT_EQ(d.doc->shelves()->targetFrame(), QRectF(QPointF(0, 0), content));

    // Open shelves: left 200, right at 800, top 100, bottom at 500 (y grows upward).
    const std::pair<Shelf, double> open[] = {{Shelf::Left, 200}, {Shelf::Right, 800}, {Shelf::Top, 100}, {Shelf::Bottom, 500}};
    for (const auto &[s, position] : open) {
        record->setShelfCollapsed(s, false);
        record->setShelfPosition(s, position);
    }
    // Across, the free area runs from 200 to 800, so it is 600 wide. Down, it runs from 100 to
    // 500, so it is 400 high. Since y grows upward its lower edge lies at the content height minus
    // 500, which is 200 for a height of 700.
    EXPECT_EQ(d.doc->shelves()->targetFrame(), QRectF(200, content.height() - 500, 600, 400));
}

TEST_F(FileBrowserDocument, DropOverlayComesOnceAndAStrayEndIsHarmless)
{
    OpenDocument d;
    showAndSettle(d);
    QOSplitView *content = d.doc->shelves()->outerSplitView();
    // Looks at direct children only, so the comparison sees the overlay come and go without being
    // disturbed by widgets deeper down in the panes.
    auto children = [&] { return content->findChildren<QWidget *>(Qt::FindDirectChildrenOnly); };
    const QList<QWidget *> before = children();
    ZKNotificationCenter &center = ZKNotificationCenter::defaultCenter();

    center.post(kQOModuleDragEnded);   // nothing to remove
    EXPECT_EQ(children(), before);

    center.post(kQOModuleDragStarted);
    center.post(kQOModuleDragStarted);
    ASSERT_TRUE(d.doc->shelves()->moduleDragViewController());
    ASSERT_TRUE(d.doc->shelves()->moduleDropView());
    // Two start notifications, one extra child: a second overlay would be left behind, since the
    // end of a drag removes just the one the shelves know about.
    EXPECT_EQ(children().size(), before.size() + 1);
    EXPECT_EQ(d.doc->shelves()->moduleDropView()->geometry(), content->rect());
    EXPECT_EQ(d.doc->shelves()->moduleDragViewController()->view()->parentWidget(), d.doc->shelves()->moduleDropView());
    // The overlay follows the window's size.
    d.window->resize(d.window->width() - 100, d.window->height() - 60);
    // The resize reaches the content as an event, so the overlay's new geometry is polled for.
    // After that the drag controller's view inside it must already have the same size.
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.doc->shelves()->moduleDropView()->geometry() == content->rect(); }));
    EXPECT_EQ(d.doc->shelves()->moduleDragViewController()->view()->geometry(), content->rect());

    center.post(kQOModuleDragEnded);
    center.post(kQOModuleDragEnded);
    EXPECT_FALSE(d.doc->shelves()->moduleDragViewController());
    EXPECT_FALSE(d.doc->shelves()->moduleDropView());
    EXPECT_EQ(children(), before);
    // The overlay is a child of the split view but not one of its items; had it been added as an
    // item, it would have taken room from the shelves and upset the divider numbers.
    EXPECT_EQ(content->items().size(), 3);
}

TEST_F(FileBrowserDocument, ManyChangesMakeOneCaptureOfTheLayouts)
{
    OpenDocument d;
    showAndSettle(d);
    // Showing the window can itself schedule a save. It has to be done before the observer is
    // added, or it would be counted with the ones under test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.doc->shelves()->isSaveScheduled(); }));
    KeyCounter counter;
    d.doc->shelves()->windowSettings()->addObserver(&counter, QOWindowSettings::layoutKey(Shelf::Left));
    // Each request only marks the layouts as due. The count is still 0 after 20 calls because the
    // capture waits for the event loop, and it is 1 once that has run: the requests share one
    // capture.
    for (int i = 0; i < 20; ++i)
        d.doc->shelves()->saveModulesConfiguration();
    EXPECT_TRUE(d.doc->shelves()->isSaveScheduled());
    EXPECT_EQ(counter.count, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d.doc->shelves()->isSaveScheduled(); }));
    EXPECT_EQ(counter.count, 1);
    // The counter is a local that goes out of scope before the window does, so it must be taken
    // off the record first. A save made while the window closes would otherwise notify an object
    // that no longer exists.
    d.doc->shelves()->windowSettings()->removeObserver(&counter, QOWindowSettings::layoutKey(Shelf::Left));
}

TEST_F(FileBrowserDocument, AModulePaneReachesItsWindowsShelves)
{
    OpenDocument d;
    showAndSettle(d);
    // A save left over from opening the window would make the check after the resize pass without
    // the resize having done anything.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.doc->shelves()->isSaveScheduled(); }));
    QOSplitViewController *left = d.doc->shelves()->shelfController(Shelf::Left);
    ASSERT_TRUE(left && !left->splitViewItems().isEmpty());
    QWidget *pane = left->splitViewItems().last()->view();
    ASSERT_TRUE(pane && pane->isVisible());
    // The lookup starts from the pane's widget and has to arrive at the shelves of the window that
    // contains it; this is how a module finds its controller without being handed one.
    EXPECT_EQ(QOModulesController::forWidget(pane), d.doc->shelves());
    // The person resizes a pane: the shelves' layout is saved a little later.
    pane->resize(pane->width() + 10, pane->height() + 10);
    EXPECT_TRUE(d.doc->shelves()->isSaveScheduled());
    // A widget outside any browser window has no modules controller.
    QWidget lone;
    EXPECT_EQ(QOModulesController::forWidget(&lone), nullptr);
}

TEST_F(FileBrowserDocument, DraggingAShelfShutAndReopeningItKeepsItsPosition)
{
    OpenDocument d;
    showAndSettle(d);
    QOSplitView *outer = d.doc->shelves()->outerSplitView();
    // The position comes first and the index of the divider second. Moving the divider directly
    // stands for a drag with the mouse, with no toggle or animation involved.
    outer->setPosition(260, 0);
    d.doc->shelves()->saveShelves();
    EXPECT_DOUBLE_EQ(d.doc->shelves()->windowSettings()->shelfPosition(Shelf::Left), 260);
    // A divider moved to 0 collapses the shelf, and the record's flag and the toolbar segment must
    // follow at once, without a save in between.
    outer->setPosition(0, 0);   // shut
    EXPECT_TRUE(d.doc->shelves()->splitViewItem(Shelf::Left)->isCollapsed());
    EXPECT_TRUE(d.doc->shelves()->windowSettings()->isShelfCollapsed(Shelf::Left));
    EXPECT_FALSE(d.doc->shelves()->shelvesControl()->isSelected(0));
    // Saving while the shelf is shut is the critical case: the divider now stands at 0, and
    // storing that would lose the width of 260 to which the toggle below has to return.
    d.doc->shelves()->saveShelves();
    EXPECT_DOUBLE_EQ(d.doc->shelves()->windowSettings()->shelfPosition(Shelf::Left), 260);
    QAction item;
    ZKSetMenuItemTag(&item, 0);
    d.doc->shelves()->toggleShelf(&item);
    settle(d);
    EXPECT_NEAR(outer->positionOfDividerAtIndex(0), 260, 1.5);
}

TEST_F(FileBrowserDocument, LayoutsRoundTripWithNestedSplitsAndSkippedBundles)
{
    const QOPluginSettingsPtr a = moduleRecord("com.velnor.Ombrix.Navrail");
    const QOPluginSettingsPtr b = moduleRecord("com.velnor.Ombrix.Preview");
    const QOPluginSettingsPtr c = moduleRecord("com.velnor.Ombrix.Holdshelf");
    const QOPluginSettingsPtr skippedFlip = moduleRecord("com.velnor.Ombrix.Flipshelf");
    const QOPluginSettingsPtr skippedLog = moduleRecord("com.velnor.Ombrix.Syslogview");
    const QString id = newIdentifier();
    QOWindowSettingsPtr record = QOWindowSettings::create();
    record->setIdentifier(id);
    record->setShelfPosition(Shelf::Left, 300);
    // Left: stacked, a nested side-by-side split, a skipped entry (its priority is not given to the
    // pane after it, and the dividers it would have had are not moved), and an entry whose record
    // is gone.
    record->setShelfLayout(Shelf::Left, layout(false, {111.0, 222.0, 333.0, 444.0}, {50.0, 250.0, 400.0, 500.0},
                                               {layout(true, {10.0, 20.0}, {120.0, 300.0}, {a->identifier(), b->identifier()}),
                                                skippedLog->identifier(), c->identifier(), newIdentifier()}));
    // Right: only skipped or broken entries: the placeholder, collapsed although stored open.
    record->setShelfCollapsed(Shelf::Right, false);
    record->setShelfPosition(Shelf::Right, 700);
    // Neither entry can give a pane: the first names a module that is skipped and the second is a
    // number instead of an identifier or a nested map. The shelf must then stay shut, although its
    // flag says open and its position is usable.
    record->setShelfLayout(Shelf::Right, layout(false, {1.0, 2.0}, {10.0}, {skippedFlip->identifier(), 42}));
    // Top: wrong-typed arrays.
    record->setShelfCollapsed(Shelf::Top, true);
    record->setShelfLayout(Shelf::Top, QVariantMap{{"0", "yes"}, {"1", "x"}, {"2", 5}, {"3", QStringLiteral("nope")}});
    record->setShelfCollapsed(Shelf::Bottom, true);

    nextWindowIdentifier(id);
    OpenDocument d;
    // The window has to adopt the existing record found by its identifier; a newly made one would
    // hide the stored layouts from the rest of the test.
    ASSERT_EQ(d.doc->shelves()->windowSettings(), record);
    showAndSettle(d);

    QOSplitViewController *left = d.doc->shelves()->shelfController(Shelf::Left);
    EXPECT_FALSE(left->splitView()->isVertical());
    const QString nested = QStringLiteral("[%1,%2]").arg(a->identifier(), b->identifier());
    EXPECT_EQ(panes(left), (QStringList{nested, c->identifier()}));
    ASSERT_EQ(left->splitViewItems().size(), 2);
    EXPECT_EQ(left->splitViewItems()[0]->holdingPriority(), 111);
    EXPECT_EQ(left->splitViewItems()[1]->holdingPriority(), 333);
    auto *inner = qobject_cast<QOSplitViewController *>(left->splitViewItems()[0]->viewController());
    ASSERT_TRUE(inner);
    EXPECT_TRUE(inner->splitView()->isVertical());
    EXPECT_EQ(inner->splitViewItems()[0]->holdingPriority(), 10);
    // Entries after the first move the divider before them: divider 0 to the total 120 + 0.
    EXPECT_NEAR(inner->splitView()->positionOfDividerAtIndex(0), 120, 1.5);
    EXPECT_FALSE(d.doc->shelves()->splitViewItem(Shelf::Left)->isCollapsed());

    for (Shelf s : {Shelf::Right, Shelf::Top, Shelf::Bottom}) {
        EXPECT_EQ(panes(d.doc->shelves()->shelfController(s)), QStringList{kPlaceholder}) << s;
        EXPECT_TRUE(d.doc->shelves()->splitViewItem(s)->isCollapsed()) << s;
    }
    // The collapse is written back too, so the record no longer claims that a shelf without
    // modules is open.
    EXPECT_TRUE(record->isShelfCollapsed(Shelf::Right));

    // Captured again: the placeholder is left out of "3" but keeps its priority and total; the
    // skipped and gone entries are no longer named.
    d.doc->shelves()->saveShelves();
    const QVariantMap savedLeft = record->shelfLayout(Shelf::Left);
    EXPECT_FALSE(savedLeft.value("0").toBool());
    EXPECT_EQ(savedLeft.value("1").toList(), (QVariantList{111.0, 333.0}));
    const QVariantList entries = savedLeft.value("3").toList();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.at(1).toString(), c->identifier());
    const QVariantMap savedInner = entries.at(0).toMap();
    EXPECT_TRUE(savedInner.value("0").toBool());
    EXPECT_EQ(savedInner.value("1").toList(), (QVariantList{10.0, 20.0}));
    EXPECT_EQ(savedInner.value("3").toList(), (QVariantList{a->identifier(), b->identifier()}));
    ASSERT_EQ(savedInner.value("2").toList().size(), 2);
    EXPECT_NEAR(savedInner.value("2").toList().at(0).toDouble(), 120, 1.5);
    const QVariantList totals = savedLeft.value("2").toList();
    ASSERT_EQ(totals.size(), 2);
    // The totals add up pane sizes without the dividers between them. With two panes and one
    // divider a point thick, the last total is the height less 1, so 699 in a shelf 700 high.
    EXPECT_DOUBLE_EQ(totals.at(1).toDouble(), left->splitView()->height() - 1);   // one thin divider
    const QVariantMap savedRight = record->shelfLayout(Shelf::Right);
    EXPECT_EQ(savedRight.value("1").toList().size(), 1);
    EXPECT_TRUE(savedRight.value("3").toList().isEmpty());
}

TEST_F(FileBrowserDocument, DuplicateRecordsForOneWindowEndAsOneThatRestores)
{
    const QString id = newIdentifier();
    const QOPluginSettingsPtr older = moduleRecord("com.velnor.Ombrix.Navrail");
    const QOPluginSettingsPtr newer = moduleRecord("com.velnor.Ombrix.Holdshelf");
    QOWindowSettingsPtr first = QOWindowSettings::create();
    first->setIdentifier(id);
    first->setShelfLayout(Shelf::Top, layout(false, {1.0}, {10.0}, {older->identifier()}));
    first->setShelfPosition(Shelf::Top, 150);
    QOWindowSettingsPtr second = QOWindowSettings::create();
    second->setShelfPosition(Shelf::Top, 150);
    second->setShelfLayout(Shelf::Top, layout(false, {1.0}, {10.0}, {newer->identifier()}));
    // The identifier is set last, when the second record already has its layout. At that moment
    // two records claim the same window, and the count below shows that just one of them is left.
    second->setIdentifier(id);
    EXPECT_EQ(recordCount("QOWindowSettings"), 1);

    nextWindowIdentifier(id);
    OpenDocument d;
    ASSERT_TRUE(d.doc->shelves()->windowSettings());
    showAndSettle(d);
    // The newer record's module shows that the later record survived. Its collapsed flag was not
    // set by the test, so the shelf opening also shows that a new record counts its shelves as
    // open.
    EXPECT_EQ(panes(d.doc->shelves()->shelfController(Shelf::Top)), QStringList{newer->identifier()});
    EXPECT_FALSE(d.doc->shelves()->splitViewItem(Shelf::Top)->isCollapsed());
}

TEST_F(FileBrowserDocument, ClonedRecordGivesEachPaneItsOwnModuleRecord)
{
    const QOPluginSettingsPtr shared = moduleRecord("com.velnor.Ombrix.Navrail");
    const QString sourceId = newIdentifier(), cloneId = newIdentifier();
    // Both records name the same module record, as they would right after one window's record has
    // been copied for another.
    for (const QString &id : {sourceId, cloneId}) {
        QOWindowSettingsPtr r = QOWindowSettings::create();
        r->setIdentifier(id);
        r->setShelfPosition(Shelf::Left, 180);
        r->setShelfLayout(Shelf::Left, layout(false, {5.0}, {100.0}, {shared->identifier()}));
    }
    QOWindowSettingsPtr clone = QOWindowSettings::settingsWithIdentifier(cloneId);
    // The flag makes the restore create a new module record for each pane instead of using the
    // named one. Without it both windows would write their settings into the same module record.
    clone->setCloned(true);

    nextWindowIdentifier(cloneId);
    OpenDocument d;
    showAndSettle(d);
    const QStringList made = panes(d.doc->shelves()->shelfController(Shelf::Left));
    ASSERT_EQ(made.size(), 1);
    EXPECT_NE(made.first(), shared->identifier());
    // The new record has to be of the same kind as the one it replaces, so only the identifier
    // changes and not the module shown.
    EXPECT_EQ(QOPluginSettings::settingsWithIdentifier(made.first())->bundleIdentifier(), "com.velnor.Ombrix.Navrail");
    // The new identifiers first exist only in the panes. Once the scheduled save has run, the
    // clone's layout must name them; if it did not, the next opening would find the shared record
    // again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.doc->shelves()->isSaveScheduled(); }));
    EXPECT_EQ(clone->shelfLayout(Shelf::Left).value("3").toList(), QVariantList{made.first()});
}

TEST_F(FileBrowserDocument, DeletingARecordTakesItsModulesButNotSharedOnes)
{
    // The five records cover the ways a module can be referred to: directly, two levels down in
    // nested layouts, from the whole-window layout, from two windows at once, and from the other
    // window alone.
    const QOPluginSettingsPtr own = moduleRecord("a"), nestedOwn = moduleRecord("b"), old = moduleRecord("c"),
                              shared = moduleRecord("d"), other = moduleRecord("e");
    const QString id = newIdentifier(), otherId = newIdentifier();
    QOWindowSettingsPtr record = QOWindowSettings::create();
    record->setIdentifier(id);
    record->setShelfLayout(Shelf::Left, layout(false, {1.0, 1.0}, {1.0, 2.0},
                                               {own->identifier(), layout(true, {1.0}, {1.0}, {layout(false, {1.0}, {1.0}, {nestedOwn->identifier()})})}));
    record->setShelfLayout(Shelf::Bottom, layout(false, {1.0}, {1.0}, {shared->identifier()}));
    record->setModuleIdentifiers(layout(false, {1.0}, {1.0}, {old->identifier()}));
    QOWindowSettingsPtr otherRecord = QOWindowSettings::create();
    otherRecord->setIdentifier(otherId);
    otherRecord->setShelfLayout(Shelf::Right, layout(false, {1.0, 1.0}, {1.0, 2.0}, {shared->identifier(), other->identifier()}));

    record->deleteRecord();
    for (const QString &gone : {own->identifier(), nestedOwn->identifier(), old->identifier(), id})
        EXPECT_EQ(QOCoreDataManager::sharedManager()->objectWithClass("QOSettings", gone), nullptr) << gone.toStdString();
    for (const QString &kept : {shared->identifier(), other->identifier(), otherId})
        EXPECT_NE(QOCoreDataManager::sharedManager()->objectWithClass("QOSettings", kept), nullptr) << kept.toStdString();
}

TEST_F(FileBrowserDocument, ConversionOfWholeWindowLayouts)
{
    const QString marker = kPlaceholder;
    // Serves both as the input and as the expected left layout of the third case: a nested map
    // standing alone before the browser must be taken over whole, with its direction, priorities
    // and totals.
    const QVariantMap nestedA = layout(false, {1.0, 2.0}, {40.0, 90.0}, {"n1", "n2"});
    struct Case {
        const char *name;
        QVariantMap old;
        // left, right, top, bottom: collapsed, position, entries of "3" (empty: no layout)
        struct Shelf {
            bool collapsed;
            double position;
            QVariantList entries;
        } shelves[4];
        QVariantMap leftLayout;   // checked whole when not empty
    };
    // The fallback positions of shut shelves come from these: 0.3 * 1000 = 300 for left, 700 for
    // right, 0.3 * 700 = 210 for top and 490 for bottom.
    const double W = 1000, H = 700;
    // The browser's marker splits a level in two. In the first case the totals are 180, 900 and
    // 1100: what comes before the marker ends at 180, the left shelf's position, and the marker
    // ends at 900, where the right shelf begins. In a stacked level the same split gives top and
    // bottom. In the last case, with the side-by-side level two steps down, the right shelf is
    // expected at 720, which equals the marker's 600 plus the left shelf's 120.
    const Case cases[] = {
        {"A, browser, B side by side",
         layout(true, {1.0, 2.0, 3.0}, {180.0, 900.0, 1100.0}, {"A", marker, "B"}),
         {{false, 180, {"A"}}, {false, 900, {"B"}}, {true, 0.3 * H, {}}, {true, 0.7 * H, {}}},
         layout(true, {1.0}, {180.0}, {"A"})},
        {"browser first",
         layout(true, {1.0, 2.0}, {600.0, 1000.0}, {marker, "B"}),
         {{true, 300, {}}, {false, 600, {"B"}}, {true, 0.3 * H, {}}, {true, 0.7 * H, {}}},
         {}},
        {"a nested layout before the browser is the left shelf's layout",
         layout(true, {1.0, 2.0}, {200.0, 1000.0}, {nestedA, marker}),
         {{false, 200, {"n1", "n2"}}, {true, 700, {}}, {true, 0.3 * H, {}}, {true, 0.7 * H, {}}},
         nestedA},
        {"stacked whole layout with a side-by-side level inside",
         layout(false, {1.0, 2.0}, {100.0, 700.0},
                {"T", layout(true, {1.0, 2.0, 3.0}, {150.0, 800.0, 1000.0}, {"L", marker, "R"})}),
         {{false, 150, {"L"}}, {false, 800, {"R"}}, {false, 100, {"T"}}, {true, 490, {}}},
         {}},
        {"level 2 opens the collapsed left and right shelves",
         layout(true, {1.0}, {1000.0},
                {layout(false, {1.0, 2.0}, {80.0, 700.0},
                        {"T", layout(true, {1.0, 2.0, 3.0}, {120.0, 600.0, 900.0}, {"L", marker, "R"})})}),
         {{false, 120, {"L"}}, {false, 720, {"R"}}, {false, 80, {"T"}}, {true, 490, {}}},
         {}},
    };
    for (const Case &c : cases) {
        const QString id = newIdentifier();
        QOWindowSettingsPtr record = QOWindowSettings::create();
        // The identifier ties this record to the window opened below, whose restore converts it.
        // Only the emptied old layout is checked on this one, as the content's size at that moment
        // is not under the test's control.
        record->setIdentifier(id);
        record->setModuleIdentifiers(c.old);
        nextWindowIdentifier(id);
        OpenDocument d;
        d.window->resize(int(W), int(H));
        // Converted against the content's size: redo it on a copy with the size known.
        QOWindowSettingsPtr copy = QOWindowSettings::create();
        copy->setModuleIdentifiers(c.old);
        // The fallback positions are computed from the size of this split view, so it is set
        // directly to exact values; resizing the window alone would leave the toolbar's share to
        // be subtracted.
        d.doc->shelves()->outerSplitView()->resize(int(W), int(H));
        d.doc->shelves()->convertWindowSettings(*copy);
        EXPECT_TRUE(record->moduleIdentifiers().isEmpty()) << c.name;
        EXPECT_TRUE(copy->moduleIdentifiers().isEmpty()) << c.name;
        // Must be the same order as the four shelf entries of each case, since both are read with
        // the same index.
        const Shelf order[] = {Shelf::Left, Shelf::Right, Shelf::Top, Shelf::Bottom};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(copy->isShelfCollapsed(order[i]), c.shelves[i].collapsed) << c.name << " shelf " << i;
            EXPECT_DOUBLE_EQ(copy->shelfPosition(order[i]), c.shelves[i].position) << c.name << " shelf " << i;
            // Also covers the shut shelves: their layout is an empty map, whose missing "3" reads
            // as an empty list and so equals the empty entries of the table.
            EXPECT_EQ(copy->shelfLayout(order[i]).value("3").toList(), c.shelves[i].entries) << c.name << " shelf " << i;
        }
        if (!c.leftLayout.isEmpty())
            EXPECT_EQ(copy->shelfLayout(Shelf::Left), c.leftLayout) << c.name;
        // Once: a record already converted is left as it is.
        const QVariantMap leftBefore = copy->shelfLayout(Shelf::Left);
        // The first run has emptied the whole-window layout, and that emptiness is the sign that
        // nothing is left to do. A run that went on regardless would replace the new layouts with
        // defaults.
        d.doc->shelves()->convertWindowSettings(*copy);
        EXPECT_EQ(copy->shelfLayout(Shelf::Left), leftBefore) << c.name;
    }
}

TEST_F(FileBrowserDocument, OldLayoutsThatCannotBeConvertedAreKept)
{
    // Each level must have a priority and a total for each of its entries, and the marker must be
    // somewhere in the tree. The third case has two entries but one total; in the last one the
    // outer level is complete and the nested level has no totals at all.
    const QVariantMap cases[] = {
        QVariantMap(),                                                                  // no "0": current form
        layout(true, {1.0, 2.0}, {10.0, 20.0}, {"A", "B"}),                             // no marker
        layout(true, {1.0, 2.0}, {10.0}, {"A", kPlaceholder}),                          // totals too short
        layout(true, {1.0}, {10.0, 20.0}, {kPlaceholder, "B"}),                         // priorities too short
        layout(true, {1.0}, {10.0}, {layout(false, {1.0}, {}, {kPlaceholder})}),        // short inside
    };
    // One window serves all cases, as the conversion works on the record it is given and not on
    // the window's own.
    OpenDocument d;
    for (const QVariantMap &old : cases) {
        QOWindowSettingsPtr record = QOWindowSettings::create();
        record->setModuleIdentifiers(old);
        record->setShelfPosition(Shelf::Left, 123);
        d.doc->shelves()->convertWindowSettings(*record);
        EXPECT_EQ(record->moduleIdentifiers(), old);
        // The sentinel 123 shows that the whole tree is checked before anything is written: a
        // conversion that gave up halfway could already have moved a shelf.
        EXPECT_DOUBLE_EQ(record->shelfPosition(Shelf::Left), 123);
    }
}

TEST_F(FileBrowserDocument, ClosingWithOneAndWithTwoVisibleWindows)
{
    auto first = std::make_unique<OpenDocument>(true);
    auto second = std::make_unique<OpenDocument>(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(second->window));
    // Read before closing, because the document and its shelves are gone by the time the records
    // are checked.
    const QString firstId = first->doc->identifier(), secondId = second->doc->identifier();
    const QStringList firstModules = first->doc->shelves()->windowSettings()->shelfLayout(Shelf::Left).value("3").toStringList();
    EXPECT_EQ(ZKRevealer::browserWindows(true).size(), 2);
    EXPECT_EQ(ZKRevealer::browserDocuments().size(), 2);

    // One of two visible windows closes: its record and its module records go.
    first->window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Both are guarded pointers, so a null here means the objects have really been deleted and not
    // merely hidden.
    EXPECT_FALSE(first->window);
    EXPECT_FALSE(first->doc);
    // Closing one of several windows is final, so its record goes together with the module records
    // its left shelf named. The last window, closed further down, must leave its record in the
    // store for a later opening.
    EXPECT_EQ(QOWindowSettings::settingsWithIdentifier(firstId), nullptr);
    for (const QString &module : firstModules)
        EXPECT_EQ(QOPluginSettings::settingsWithIdentifier(module), nullptr);
    EXPECT_EQ(ZKRevealer::browserWindows(true).size(), 1);

    // The last visible window keeps its record.
    second->window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(second->window);
    EXPECT_NE(QOWindowSettings::settingsWithIdentifier(secondId), nullptr);
}

TEST_F(FileBrowserDocument, CloseConfirmationCountsTabs)
{
    struct Case {
        bool dual;
        qsizetype tabs;
        bool asks;
    };
    // Each pane has at least one tab, so the question comes only when there are more tabs than
    // panes: two tabs in one pane ask, two tabs across two panes do not, and three across two do.
    for (const Case &c : {Case{false, 1, false}, Case{true, 2, false}, Case{false, 2, true}, Case{true, 3, true}}) {
        alerts.clear();
        nextWindowIdentifier(newIdentifier());   // options of its own: the default model is left alone
        OpenDocument d;
        d.doc->browserOptions()->setShowDualBrowser(c.dual);
        // Replaces the count of real tabs, so the rule can be tested without building any. The
        // lambda refers to locals of this iteration, which is fine because the window goes at the
        // end of it.
        d.doc->setNumberOfTabsTotalProvider([&] { return c.tabs; });
        // When a question is asked the answer here is false: the close is refused for now, and the
        // alert's callback closes the window later if the person agrees.
        EXPECT_EQ(d.doc->windowShouldClose(d.window), !c.asks) << c.tabs;
        ASSERT_EQ(alerts.size(), c.asks ? 1 : 0);
        if (c.asks) {
            const ZKSimpleAlert::Alert &a = alerts.first();
            EXPECT_EQ(a.message, "Are you sure you want to close this window?");
            EXPECT_EQ(a.subMessage, QStringLiteral("There are %1 tabs in this window. Do you want to close the window anyway?").arg(c.tabs));
            EXPECT_EQ(a.buttons, (QStringList{"Close", "Cancel"}));
            EXPECT_EQ(a.style, ZKSimpleAlert::Style::Critical);
            EXPECT_EQ(a.window, d.window.data());
            EXPECT_EQ(a.suppressionKey, kDisableWarnBrowserCloseWithTabs);
        }
    }
}

TEST_F(FileBrowserDocument, CloseConfirmationButtonsAndSuppression)
{
    OpenDocument d(true);
    d.doc->setNumberOfTabsTotalProvider([] { return qsizetype(3); });
    // Cancel with the box on: the window stays, the warning is silenced from now on.
    d.window->close();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(d.window->isVisible());
    // The first argument is the index into the buttons, so 1 is Cancel, and the second is the
    // state of the suppression box. The box counts even with Cancel: the window stays open, but
    // the next attempt to close goes through without a question.
    alerts.takeFirst().finish(1, true);
    EXPECT_TRUE(d.window && d.window->isVisible());
    EXPECT_TRUE(ZKUserDefaults::standardUserDefaults().boolForKey(kDisableWarnBrowserCloseWithTabs));
    EXPECT_TRUE(d.doc->windowShouldClose(d.window));
    EXPECT_TRUE(alerts.isEmpty());

    // Close with the box off: the window goes.
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(kDisableWarnBrowserCloseWithTabs);
    d.window->close();
    ASSERT_EQ(alerts.size(), 1);
    alerts.takeFirst().finish(0, false);
    // The window closes from within the alert's callback and is deleted through the event queue,
    // so the pointer turns null only after these deletions have been delivered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(d.window);
    EXPECT_FALSE(ZKUserDefaults::standardUserDefaults().boolForKey(kDisableWarnBrowserCloseWithTabs));

    // While the application quits no sheet is shown.
    OpenDocument quitting(true);
    quitting.doc->setNumberOfTabsTotalProvider([] { return qsizetype(5); });
    // The query is static and so holds for all documents. It is cleared again two lines on, or
    // later tests would find an application that claims to be quitting.
    ZKFileBrowserDocument::setTerminationQuery([] { return true; });
    EXPECT_TRUE(quitting.doc->windowShouldClose(quitting.window));
    ZKFileBrowserDocument::setTerminationQuery({});
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(FileBrowserDocument, DocumentAnswers)
{
    nextWindowIdentifier(newIdentifier());   // options of its own: the default model is left alone
    OpenDocument d;
    nextWindowIdentifier(newIdentifier());
    OpenDocument other;
    TestDir folder;
    folder.file("a.txt", "a");
    d.doc->showFolder(ZKFileDesc::descNoResolve(folder.path()));
    // A browser has no request until the folder has been opened, and the view style checks further
    // down depend on the window having a folder.
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.doc->browser()->serverRequest() != nullptr; }));

    // The window state goes into the window's own options only.
    d.window->setGeometry(10, 20, 640, 480);
    // The notification carries the options that are about to be stored, and a document must answer
    // only for its own. Otherwise one window's frame would be written into the options of another.
    ZKNotificationCenter::defaultCenter().post(kZKFileBrowserDocumentOptionsMgrNotification, other.doc->browserOptions().get());
    EXPECT_FALSE(d.doc->browserOptions()->windowState().hasFrame());
    ZKNotificationCenter::defaultCenter().post(kZKFileBrowserDocumentOptionsMgrNotification, d.doc->browserOptions().get());
    EXPECT_EQ(d.doc->browserOptions()->windowState().frame(), QRectF(10, 20, 640, 480));
    // State 1 means that the toolbar is shown. After it is hidden, the next notification must
    // store 2, the value that hid the toolbar in the test of the stored window state.
    EXPECT_EQ(d.doc->browserOptions()->toolbarState(), 1);
    d.doc->toolbar()->hide();
    ZKNotificationCenter::defaultCenter().post(kZKFileBrowserDocumentOptionsMgrNotification, d.doc->browserOptions().get());
    EXPECT_EQ(d.doc->browserOptions()->toolbarState(), 2);

    // View styles: recorded for the folder, then switched; 3 (desktop) gives columns. List
    // browsers stand in for the icon and column styles.
    for (int style : {int(ZKBrowserViewStyleIcon), int(ZKBrowserViewStyleColumn)})
        ZKBrowserTabViewItem::registerBrowserFactory(style, [](quint16 id) { return std::make_unique<ListBrowser>(id); });
    nextWindowIdentifier(newIdentifier());
    OpenDocument styled;
    styled.doc->showFolder(ZKFileDesc::descNoResolve(folder.path()));
    struct Style {
        int style;
        bool (ZKCombiBrowser::*is)() const;
    };
    // Style 2 must give icons, 1 a list, and both 3 and 4 columns. The list comes second so that
    // each row but the last changes the kind of browser, and a style change that did nothing would
    // be noticed.
    for (const Style &s : {Style{2, &ZKCombiBrowser::isIconBrowser}, Style{1, &ZKCombiBrowser::isListBrowser},
                           Style{3, &ZKCombiBrowser::isColumnBrowser}, Style{4, &ZKCombiBrowser::isColumnBrowser}}) {
        styled.doc->setViewStyle(s.style);
        EXPECT_TRUE((styled.doc->browser()->*s.is)()) << s.style;
        // The store keeps the number that was asked for, so 3 is remembered as 3 although the
        // browser shows columns, just as it does for 4.
        EXPECT_EQ(ZKDirectoryAttributesStore::sharedInstance().viewStyle(ZKFileDesc::descNoResolve(folder.path())->dictionaryKey(), 1),
                  s.style);
    }
    ZKBrowserTabViewItem::registerBrowserFactory(ZKBrowserViewStyleIcon, nullptr);
    ZKBrowserTabViewItem::registerBrowserFactory(ZKBrowserViewStyleColumn, nullptr);
    EXPECT_TRUE(d.doc->windowSupportsThemes());
    EXPECT_EQ(d.doc->CBM_currentBrowser(), d.doc->browser());
    // The cast turns the manager into the type the other call returns before the addresses are
    // compared, because a base class may lie at a different address within the object.
    EXPECT_EQ(d.doc->CBM_currentBrowserMgr(), static_cast<ZKBrowserEventHub *>(d.doc->currentBrowserMgr()));
}

// ---------------------------------------------------------------------------------------------
// The window's tab commands

namespace {

// Sends a command up the window's chain the way a menu item or the list's middle click does; the
// item's data is the folder, if any.
bool perform(OpenDocument &d, const QString &action, const ZKFileDescPtr &folder = nullptr)
{
    // The item lives on the stack, which suffices because the command runs to its end within the
    // call. The result tells whether anything in the chain took the command, not whether it
    // changed something.
    QAction item;
    if (folder)
        item.setData(QVariant::fromValue(folder));
    return ZKResponderChain::tryToPerform(action, &item, d.window);
}

bool enabled(OpenDocument &d, const QString &action, QString *title = nullptr)
{
    // Starts with a dummy title, so a validator that renames the item, as Undo does, can be told
    // from one that leaves the title alone.
    QAction item(QStringLiteral("?"));
    const bool on = ZKResponderChain::validate(action, &item, d.window);
    if (title)
        *title = item.text();
    return on;
}

// Passes null through, so the helpers below can be used on a pane that does not exist and give an
// empty result instead of crashing.
ZKTabbedBrowserViewMgr *tabsOf(QOBrowserViewController *pane)
{
    return pane ? pane->tabbedBrowserViewMgr() : nullptr;
}

// The folder names of a pane's tabs (read from their specs: nothing is built for it).
QStringList tabNames(QOBrowserViewController *pane)
{
    QStringList out;
    ZKTabbedBrowserViewMgr *tabs = tabsOf(pane);
    // The check for a null manager sits in the loop condition, so a missing pane gives an empty
    // list. A tab without a folder is listed as "-", which keeps the other names at their right
    // index.
    for (qsizetype i = 0; tabs && i < tabs->numberOfTabs(); ++i) {
        const ZKFileServerRequestPtr r = tabs->tabAtIndex(i)->serverRequest();
        out << (r && r->directory() ? QDir(r->directory()->path()).dirName() : QStringLiteral("-"));
    }
    return out;
}

QString shownFolder(QOBrowserViewController *pane)
{
    // Called over and over while a folder is still loading, so each link in the chain may still be
    // null. An empty string then means "not yet" and the polling goes on.
    const ZKFileServerRequestPtr r = pane && pane->browser() ? pane->browser()->serverRequest() : nullptr;
    return r && r->directory() ? r->directory()->path() : QString();
}

// Sets the preference for as long as the object lives. Removing it in the destructor matters
// because a failed ASSERT leaves the test early and would otherwise leave the setting on for the
// tests that follow.
struct HideSingleTabBar {
    HideSingleTabBar() { ZKUserDefaults::standardUserDefaults().setBool(QStringLiteral("hideTabBarForSingleTab"), true); }
    ~HideSingleTabBar() { ZKUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("hideTabBarForSingleTab")); }
};

} // namespace

TEST_F(FileBrowserDocument, NewTabAddsATabToTheActivePaneAndBringsItsBar)
{
    // Declared before the window, so the setting is in force when the pane lays out its bar and is
    // removed only after the window has gone.
    HideSingleTabBar hide;
    nextWindowIdentifier(newIdentifier());
    OpenDocument d(true);
    QOBrowserViewController *pane = d.doc->container()->activeBrowserViewController();
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(pane->tabBar(), nullptr);
    EXPECT_EQ(pane->tabBarSlot()->bar(), pane->tabBar());
    EXPECT_EQ(pane->numberOfTabs(), 1);
    EXPECT_FALSE(pane->isTabBarShown());
    // The target height changes at once, while the real height gets there by an animation. That is
    // why the target is compared directly and the height is polled for further down.
    EXPECT_EQ(pane->tabBarSlot()->targetHeight(), 0);
    // One tab: the close and step commands show disabled; a new tab and Redo never do anything.
    for (const char *action : {"closeTab:", "closeOtherTabs:", "selectNextTab:", "selectPreviousTab:", "redo:"})
        EXPECT_FALSE(enabled(d, QString::fromLatin1(action))) << action;
    EXPECT_TRUE(enabled(d, QStringLiteral("createNewTab:")));

    ASSERT_TRUE(perform(d, QStringLiteral("createNewTab:")));
    EXPECT_EQ(pane->numberOfTabs(), 2);
    EXPECT_EQ(d.doc->numberOfTabsTotal(), 2);
    // A new tab is selected straight away, and both the pane and the window have to move on to its
    // browser. If either kept the old one, later commands would act on a tab that is not visible.
    EXPECT_EQ(tabsOf(pane)->selectedIndex(), 1);
    EXPECT_EQ(pane->browser(), tabsOf(pane)->currentBrowser());
    EXPECT_EQ(d.doc->CBM_currentBrowser(), pane->browser());
    EXPECT_TRUE(pane->isTabBarShown());
    EXPECT_EQ(pane->tabBarSlot()->targetHeight(), ZKTabBarContainer::kTabBarHeight);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane->tabBarSlot()->height() == ZKTabBarContainer::kTabBarHeight; }));
    EXPECT_EQ(pane->tabBar()->items().size(), 2);
    for (const char *action : {"closeTab:", "closeOtherTabs:", "selectNextTab:", "selectPreviousTab:"})
        EXPECT_TRUE(enabled(d, QString::fromLatin1(action))) << action;
    EXPECT_FALSE(enabled(d, QStringLiteral("redo:")));

    // Next and previous wrap around.
    ASSERT_TRUE(perform(d, QStringLiteral("selectNextTab:")));
    // With two tabs and the second selected, the next one is 1 + 1, past the end, so index 0;
    // going back from 0 leads to the last, 1.
    EXPECT_EQ(tabsOf(pane)->selectedIndex(), 0);
    ASSERT_TRUE(perform(d, QStringLiteral("selectPreviousTab:")));
    EXPECT_EQ(tabsOf(pane)->selectedIndex(), 1);

    // Closing back to one tab hides the bar again.
    ASSERT_TRUE(perform(d, QStringLiteral("closeTab:")));
    EXPECT_EQ(pane->numberOfTabs(), 1);
    EXPECT_FALSE(pane->isTabBarShown());
    EXPECT_EQ(pane->tabBarSlot()->targetHeight(), 0);
    // The last tab never closes.
    perform(d, QStringLiteral("closeTab:"));
    EXPECT_EQ(pane->numberOfTabs(), 1);
}

TEST_F(FileBrowserDocument, MiddleClickedFolderOpensInATabAndClosedTabsComeBackWithUndo)
{
    nextWindowIdentifier(newIdentifier());
    OpenDocument d(true);
    d.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.window));
    QOBrowserViewController *pane = d.doc->container()->activeBrowserViewController();
    ZKTabbedBrowserViewMgr *tabs = tabsOf(pane);
    for (const char *name : {"one", "two", "three"}) {
        // Each folder opens in a new tab that becomes the selected one, which is why the pane's
        // shown folder can be polled for before the next is opened.
        const ZKFileDescPtr folder = ZKFileDesc::descNoResolve(dir.dir(QString::fromLatin1(name)));
        // As the list's middle click asks: from inside the pane, up the chain to the window.
        QAction request;
        request.setData(QVariant::fromValue(folder));
        ASSERT_TRUE(ZKResponderChain::tryToPerform(QStringLiteral("createNewTab:"), &request, pane->browser()->responderView()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return shownFolder(pane) == folder->path(); })) << name;
    }
    const QString home = QDir(QDir::homePath()).dirName();
    EXPECT_EQ(tabNames(pane), (QStringList{home, "one", "two", "three"}));
    QCoreApplication::processEvents();   // the tabs made so far are no undo step
    QString title;
    EXPECT_FALSE(enabled(d, QStringLiteral("undo:"), &title));

    // The window's title follows the selected tab.
    tabs->selectTabAtIndex(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.window->windowTitle() == QStringLiteral("one"); }))
        << d.window->windowTitle().toStdString();

    // The main menu's Close Tab closes the selected tab; a tab menu's closes its own.
    tabs->selectTabAtIndex(2);
    // Tab 2 is "two". The close commands are followed by a pass through the event loop, which ends
    // the undo step; without it the two closes could be undone as one.
    ASSERT_TRUE(perform(d, QStringLiteral("closeTab:")));
    EXPECT_EQ(tabNames(pane), (QStringList{home, "one", "three"}));
    QCoreApplication::processEvents();
    {
        QAction fromTabMenu;
        // The data of a tab menu's item is the tab it belongs to, here index 1, "one". That takes
        // precedence over the selected tab, which the main menu's command closes for lack of any
        // data.
        fromTabMenu.setData(QVariant::fromValue(tabs->tabBar_itemArray(nullptr).at(1)));
        ASSERT_TRUE(ZKResponderChain::tryToPerform(QStringLiteral("closeTab:"), &fromTabMenu, d.window));
    }
    EXPECT_EQ(tabNames(pane), (QStringList{home, "three"}));
    QCoreApplication::processEvents();

    // Undo reopens the newest close first, each at its old index.
    EXPECT_TRUE(enabled(d, QStringLiteral("undo:"), &title));
    EXPECT_EQ(title, QStringLiteral("Undo Close Tab"));
    ASSERT_TRUE(perform(d, QStringLiteral("undo:")));
    EXPECT_EQ(tabNames(pane), (QStringList{home, "one", "three"}));
    ASSERT_TRUE(perform(d, QStringLiteral("undo:")));
    EXPECT_EQ(tabNames(pane), (QStringList{home, "one", "two", "three"}));
    EXPECT_FALSE(enabled(d, QStringLiteral("undo:")));
    EXPECT_FALSE(enabled(d, QStringLiteral("redo:")));

    // Close Other Tabs is one step; a text field with the keyboard keeps Undo to itself.
    tabs->selectTabAtIndex(1);
    ASSERT_TRUE(perform(d, QStringLiteral("closeOtherTabs:")));
    EXPECT_EQ(tabNames(pane), (QStringList{"one"}));
    // Ends the step, so the three tabs closed by this one command come back with the single undo
    // below.
    QCoreApplication::processEvents();
    // The field is put inside the pane so that it lies in the same chain as the browser. While it
    // has the focus the command must not reach the tabs' undo, or undoing a typing mistake would
    // reopen a tab.
    auto *field = new QLineEdit(pane);
    field->show();
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.window->focusWidget() == field; }));
    EXPECT_FALSE(enabled(d, QStringLiteral("undo:")));
    delete field;
    // Deleting the field leaves the focus with no sure place, so it is given back to the browser
    // explicitly before Undo is asked about again.
    pane->switchFirstResponder();
    EXPECT_TRUE(enabled(d, QStringLiteral("undo:")));
    ASSERT_TRUE(perform(d, QStringLiteral("undo:")));
    EXPECT_EQ(tabNames(pane), (QStringList{home, "one", "two", "three"}));

    // Recently closed: the token in the menu item's data reopens its tab, once.
    tabs->selectTabAtIndex(3);
    ASSERT_TRUE(perform(d, QStringLiteral("closeTab:")));
    QCoreApplication::processEvents();
    auto *undo = qobject_cast<ZKBrowserUndoManager *>(pane->undoManager());
    ASSERT_NE(undo, nullptr);
    const QList<ZKActionTokenPtr> closed = undo->closeTabTokens();
    // Just one token, although several tabs were closed before: those have been reopened by Undo
    // and no longer count as recently closed.
    ASSERT_EQ(closed.size(), 1);
    QAction recent;
    recent.setData(QVariant::fromValue(closed.first()));
    ASSERT_TRUE(ZKResponderChain::tryToPerform(QStringLiteral("openRecentTab:"), &recent, d.window));
    EXPECT_EQ(tabNames(pane), (QStringList{home, "one", "two", "three"}));
    // The token has been used up, so the second attempt must leave the pane at four tabs and not
    // open "three" twice.
    ZKResponderChain::tryToPerform(QStringLiteral("openRecentTab:"), &recent, d.window);
    EXPECT_EQ(pane->numberOfTabs(), 4);
}

TEST_F(FileBrowserDocument, CloseConfirmationCountsTheRealTabsOfBothPanes)
{
    nextWindowIdentifier(newIdentifier());
    OpenDocument d(true);
    QOBrowserContainerViewController *c = d.doc->container();
    struct Step {
        const char *what;
        std::function<void()> act;
        qsizetype total;
    };
    // The steps build on one window and must run in order: 1 tab, then 2, then 2 copied into a
    // second pane for 4, then 3 after one is closed. None of the recorded alerts is answered, so
    // the window stays open throughout.
    const Step steps[] = {
        {"one tab", [] {}, 1},
        {"a second tab", [&] { perform(d, QStringLiteral("createNewTab:")); }, 2},
        // The second pane starts with copies of the first pane's tabs.
        {"two panes", [&] {
             // Waits for both the panes and the options, because the rule for asking depends on
             // the number of panes. The ASSERT leaves only this lambda, so after a failure the
             // step's checks still run.
             c->toggleDualBrowser();
             ASSERT_TRUE(QTest::qWaitFor([&] { return c->showsTwoPanes() && d.doc->browserOptions()->allowsDualBrowser(); }));
         }, 4},
        {"a tab closed in the active pane", [&] { perform(d, QStringLiteral("closeTab:")); }, 3},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        alerts.clear();
        EXPECT_EQ(d.doc->numberOfTabsTotal(), s.total);
        // Only the first step closes without a question. Two tabs in one pane ask, and so do 4 and
        // 3 in two panes, since both exceed one per pane.
        EXPECT_EQ(d.doc->windowShouldClose(d.window), s.total == 1);
        ASSERT_EQ(alerts.size(), s.total == 1 ? 0 : 1);
        if (s.total > 1)
            EXPECT_EQ(alerts.first().subMessage,
                      QStringLiteral("There are %1 tabs in this window. Do you want to close the window anyway?").arg(s.total));
    }
}

TEST_F(FileBrowserDocument, TabsOfBothPanesAreStoredAndANewWindowRestoresThemLazily)
{
    nextWindowIdentifier(newIdentifier());
    // Declared outside the block so that the stored state outlives the window it was taken from.
    ZKBrowserOptionsModelPtr stored;
    {
        OpenDocument d(true);
        QOBrowserContainerViewController *c = d.doc->container();
        for (const char *name : {"a", "b"})
            perform(d, QStringLiteral("createNewTab:"), ZKFileDesc::descNoResolve(dir.dir(QString::fromLatin1(name))));
        c->toggleDualBrowser();
        ASSERT_TRUE(QTest::qWaitFor([&] { return c->showsTwoPanes() && d.doc->browserOptions()->allowsDualBrowser(); }));
        QOBrowserViewController *right = c->rightBrowserViewController();
        ASSERT_NE(right, nullptr);
        EXPECT_EQ(tabNames(right), tabNames(c->leftBrowserViewController()));
        // Gives the right pane a tab the left one lacks, and the two selections below differ as
        // well, so a mix-up of the panes in storing or restoring would show.
        tabsOf(right)->addBrowser(ZKBrowserTabSpec::spec(ZKFileServerRequest::requestWithDirectory(
                                                             ZKFileDesc::descNoResolve(dir.dir(QStringLiteral("c")))), 0, {}));
        tabsOf(right)->selectTabAtIndex(1);
        tabsOf(c->leftBrowserViewController())->selectTabAtIndex(2);

        // This notification makes the document write its current tabs into its options; without it
        // the lists read below would not reflect the tabs just added.
        ZKNotificationCenter::defaultCenter().post(kZKFileBrowserDocumentOptionsMgrNotification, d.doc->browserOptions().get());
        const ZKBrowserOptionsModelPtr options = d.doc->browserOptions();
        const auto names = [](const QList<ZKBrowserTabModelPtr> &models) {
            QStringList out;
            for (const ZKBrowserTabModelPtr &m : models)
                out << QDir(m->path()).dirName();
            return out;
        };
        const QString home = QDir(QDir::homePath()).dirName();
        EXPECT_EQ(names(options->tabModels()), (QStringList{home, "a", "b"}));
        EXPECT_EQ(names(options->altTabModels()), (QStringList{home, "a", "b", "c"}));
        EXPECT_EQ(options->selectedTab(), 2);
        EXPECT_EQ(options->altSelectedTab(), 1);

        // A new model with copied tab models shares no objects with the first window, so nothing
        // that window does while closing can alter what the second one restores.
        stored = ZKBrowserOptionsModel::create();
        stored->setShowDualBrowser(true);
        QList<ZKBrowserTabModelPtr> left, alt;
        for (const ZKBrowserTabModelPtr &m : options->tabModels())
            left << m->copy();
        for (const ZKBrowserTabModelPtr &m : options->altTabModels())
            alt << m->copy();
        stored->setTabModels(left);
        stored->setSelectedTab(options->selectedTab());
        stored->setAltTabModels(alt);
        stored->setAltSelectedTab(options->altSelectedTab());
    }

    ZKFileBrowsersManager::sharedInstance().appendDocumentOptions({stored, newIdentifier()});
    OpenDocument restored(true);
    QOBrowserContainerViewController *c = restored.doc->container();
    ASSERT_TRUE(c->showsTwoPanes());
    struct Side {
        QOBrowserViewController *pane;
        qsizetype selected;
        QString shown;
    };
    // Left is expected to show index 2, "b", and right index 1, "a", matching the selections
    // stored above.
    for (const Side &side : {Side{c->leftBrowserViewController(), 2, dir.abs("b")}, Side{c->rightBrowserViewController(), 1, dir.abs("a")}}) {
        ZKTabbedBrowserViewMgr *tabs = tabsOf(side.pane);
        ASSERT_NE(tabs, nullptr);
        EXPECT_EQ(tabs->selectedIndex(), side.selected);
        // Only the selected tab may have its views at this point; the others remain descriptions
        // until they are chosen. This has to be checked without selecting any tab, since that
        // would build it.
        for (qsizetype i = 0; i < tabs->numberOfTabs(); ++i)
            EXPECT_EQ(tabs->tabAtIndex(i)->viewsHaveBeenBuilt(), i == side.selected) << i;
        EXPECT_TRUE(QTest::qWaitFor([&] { return shownFolder(side.pane) == side.shown; }));
    }
    // Names for the unbuilt tabs come from their stored requests, so the full lists can be
    // compared without loading the folders.
    EXPECT_EQ(tabNames(c->leftBrowserViewController()), (QStringList{QDir(QDir::homePath()).dirName(), "a", "b"}));
    EXPECT_EQ(tabNames(c->rightBrowserViewController()), (QStringList{QDir(QDir::homePath()).dirName(), "a", "b", "c"}));
}

// The style commands reach the current browser wherever the focus is in the window (here the
// toolbar's shelves control), so the View menu never shows them disabled for that reason alone.
TEST_F(FileBrowserDocument, ViewStylesReachTheCurrentBrowserFromAnywhereInTheWindow)
{
    // A list browser stands in for the icon view, which is enough because the test asks only for
    // the browser's style. The registration holds for the whole process and is undone at the end.
    ZKBrowserTabViewItem::registerBrowserFactory(ZKBrowserViewStyleIcon, [](quint16 id) { return std::make_unique<ListBrowser>(id); });
    TestDir folder;
    folder.file("a.txt", "a");
    OpenDocument d(true);
    d.doc->showFolder(ZKFileDesc::descNoResolve(folder.path()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.doc->browser()->serverRequest() != nullptr; }));
    // The commands start from this control and not from the browser, so they can arrive only if
    // the window's chain passes them on to the current browser.
    QWidget *outside = d.doc->shelves()->shelvesControl();
    for (const char *action : {"showIconsView:", "showListView:"})
        EXPECT_TRUE(ZKResponderChain::validate(QString::fromLatin1(action), nullptr, outside)) << action;
    // Icons come first and the list second, so each command has to change the style; asking a list
    // browser for the list view would prove nothing.
    EXPECT_TRUE(ZKResponderChain::tryToPerform(QStringLiteral("showIconsView:"), nullptr, outside));
    EXPECT_TRUE(d.doc->browser()->isIconBrowser());
    EXPECT_TRUE(ZKResponderChain::tryToPerform(QStringLiteral("showListView:"), nullptr, outside));
    EXPECT_TRUE(d.doc->browser()->isListBrowser());
    ZKBrowserTabViewItem::registerBrowserFactory(ZKBrowserViewStyleIcon, nullptr);
}
