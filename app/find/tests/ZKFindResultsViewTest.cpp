// The find window's results as a list and as icons, over a real search of a real tree: the form
// stored and switched, results streaming in and sorted by the header, rows changed in place, the
// column layout, the options taken once for the find window's own, the grouping of the icons and
// the selection carried across their rebuilds, opening and dragging the selection.

#include "LogCapture.h"
#include "PerTestReset.h"
#include "QOFoundation.h"
#include "TestDir.h"
#include "ViewOptionStores.h"
#include "ZKBrowserStyles.h"
#include "ZKDirectoryAttributesStore.h"
#include "ZKDragDropUtils.h"
#include "ZKFindOutlineView.h"
#include "ZKFindResultsContentView.h"
#include "ZKFindResultsView.h"
#include "ZKFindViewButton.h"
#include "ZKIconFindResultsView.h"
#include "ZKIconView.h"
#include "ZKListViewOptionsModel.h"
#include "ZKOutlineFindResultsView.h"
#include "ZKUserDefaults.h"
#include "ZKViewOptionsMgr.h"

#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The view options and these three user defaults live in process-wide stores, so whatever one test
// leaves there would decide the form, the colours or the options the next one starts with. The
// keys are removed, not set to a default, because some tests check that nothing at all is stored.
const PerTestReset freshOptions([] {
    emptyViewOptionStores();
    for (const QString &key : {ZKFindResultsView::kViewTypeKey, ZKFindResultView::kUseSystemColorsKey, QStringLiteral("QOLabelColors")})
        ZKUserDefaults::standardUserDefaults().removeObjectForKey(key);
});

// The find window's controller as the results views see it: the real search (its own file server)
// behind the access object, and a record of what the views asked of it.
struct FindStandIn : ZKFindUIAccessDelegate {
    ZKFindWindowController c;
    // Plain counters: the tests compare them before and after an action to see whether a request
    // went through the controller. The reveals counter counts clicks on the row's action button.
    int doubleClicks = 0, zooms = 0, selectionChanges = 0, reveals = 0;
    ZKFileDescList removed;
    ZKFileServer &findUIAccess_fileServer() override { return c.fileServer(); }
    ZKFileServerItemList findUIAccess_findList() override { return c.findList(); }
    // Records the request and then carries it out, so the list really shrinks and the views get a
    // fresh delivery. The descs are wrapped in new items, so the controller has to find what to
    // remove by file and not by item object.
    void findUIAccess_removeItems(const ZKFileDescList &descs) override
    {
        removed += descs;
        ZKFileServerItemList items;
        for (const ZKFileDescPtr &d : descs)
            items.append(ZKFileServerItem::item(d));
        c.removeItemsFromList(items);
    }
    // Answers from whichever form is on show. Before a view is set the answer is an empty list,
    // which is what a window without results would say.
    ZKFileServerItemList findUIAccess_selectedItems() override { return view ? view->selectedItems() : ZKFileServerItemList(); }
    void findUIAccess_doubleClick() override { ++doubleClicks; }
    void findUIAccess_actionButtonClick() override { ++reveals; }
    void findUIAccess_handleSelectionChanged() override { ++selectionChanges; }
    void findUIAccess_copy(QObject *) override {}
    void findUIAccess_zoomEffectsForSelection() override { ++zooms; }
    // Not owned: the fixture holds the widget. It is set before setupWithController(), so a
    // selection query made during the setup already reaches the new view.
    ZKFindResultsView *view = nullptr;
};

struct FindResults : ::testing::Test {
    TestDir t;
    FindStandIn s;
    ZKFindUIAccessPtr access = ZKFindUIAccess::findUIAccessWithDelegate(&s);
    std::unique_ptr<ZKFindResultsView> view;
    // Follows the controller's find button callback; find() reads it as a second sign that the
    // search is still running.
    bool busy = false;

    void SetUp() override
    {
        // The callback captures the fixture, which outlives the controller it is given to, because
        // the controller is a member of it.
        s.c.updateFindButton = [this](bool b) { busy = b; };
        s.c.form.searchLocations = {ZKFileDesc::descNoResolve(t.path())};
        s.c.form.searchInsideSystemFolder = true;
    }
    // Builds the view in the form asked for, 1 for icons and 2 for the list. The form is passed
    // through the user default, which the view reads during setup, so it must be stored before
    // setupWithController(). The controller is told of the view last, when the view is ready to
    // take results.
    void show(int type)
    {
        ZKUserDefaults::standardUserDefaults().setInteger(ZKFindResultsView::kViewTypeKey, type);
        view = std::make_unique<ZKFindResultsView>();
        s.view = view.get();
        view->setupWithController(access);
        s.c.setUIAccess(view.get());
        view->resize(700, 500);
        view->show();
    }
    // The controller lets go of the view before the view is destroyed, so no delivery can reach a
    // dead widget. The delegate is cleared before the access object is released, because releasing
    // it with a delegate still set counts as a programming error.
    void TearDown() override
    {
        s.c.setUIAccess(nullptr);
        view.reset();
        access->clearDelegate();
    }
    // Runs a search by name and spins the event loop until it ends; false means it was still going
    // after 20 seconds. The name matches anywhere in a file's name, so "match" finds
    // "bbb-match.txt".
    bool find(const QString &name)
    {
        s.c.form.name = name;
        s.c.doSearch();
        // Both conditions are needed: the controller must report no search in progress, and the
        // button must have been told so, before the tests look at rows.
        return QTest::qWaitFor([&] { return !s.c.isFindInProgress() && !busy; }, 20000);
    }
    ZKOutlineFindResultsView *list() const { return view->outlineResults(); }
    // Reads the rows from top to bottom as the list has them now. A group header comes out as its
    // title in square brackets, so a test can tell it from a file and count it as a row.
    QStringList rowNames() const
    {
        QStringList out;
        for (qint64 r = 0; r < list()->outlineView()->numberOfRows(); ++r) {
            const ZKFileServerItemPtr item = list()->itemAtRow(r);
            out << (item->isGroupHeader() ? QStringLiteral("[%1]").arg(item->valueForAttributeID(item->groupAttributeID()).toString())
                                          : item->desc()->name());
        }
        return out;
    }
    // Gives -1 for a name that is not shown. The answer holds until the next delivery or sort, so
    // it is looked up again after either.
    qint64 rowOf(const QString &name) const { return rowNames().indexOf(name); }
};

// The path need not exist: the grouping and selection tests that use it work on the items alone
// and compare them by file, so two calls with one name stand for the same result.
ZKFileServerItemPtr member(const QString &name)
{
    return ZKFileServerItem::item(ZKFileDesc::descNoResolve(QStringLiteral("/results/") + name));
}
ZKFileServerItemPtr header(const QString &title) { return ZKFileServerItem::groupHeader(ZKAttributeKind, title); }

} // namespace

// ---- The container ----

TEST_F(FindResults, TheStoredFormIsShownAndOnlyARealSwitchIsStoredAndAnnounced)
{
    // The value 1 is the one that gives icons. Nothing stored, 0, an unknown number such as 7 and
    // a text that is no number all fall back to the list, 2.
    struct Case { QVariant stored; int shown; };
    const Case cases[] = {{QVariant(), 2}, {0, 2}, {1, 1}, {2, 2}, {7, 2}, {QStringLiteral("icons"), 2}};
    for (const Case &c : cases) {
        ZKUserDefaults::standardUserDefaults().setObject(ZKFindResultsView::kViewTypeKey, c.stored);
        ZKFindResultsView v;
        v.setupWithController(access);
        EXPECT_EQ(v.currentViewType(), c.shown) << c.stored.toString().toStdString();
        // The browser style numbers run the other way round from the view types: icons are type 1
        // but style 2, the list is type 2 but style 1.
        EXPECT_EQ(v.browserStyle(), c.shown == 1 ? 2 : 1);
        EXPECT_EQ(ZKUserDefaults::standardUserDefaults().objectForKey(ZKFindResultsView::kViewTypeKey), c.stored)
            << "starting stores nothing";
    }

    show(2);
    int posted = 0;
    const ZKObservation o = ZKNotificationCenter::defaultCenter().addObserver(
        ZKBrowserStyleChangedNotificationName, nullptr, [&](const ZKNotification &) { ++posted; });
    // With the key gone, the next check can tell a switch that stored 2 from one that stored
    // nothing. Had show() left its 2 in place, both would look alike.
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(ZKFindResultsView::kViewTypeKey);
    view->switchToViewType(2);
    EXPECT_EQ(posted, 0);
    EXPECT_FALSE(ZKUserDefaults::standardUserDefaults().hasStoredValue(ZKFindResultsView::kViewTypeKey));
    view->switchToViewType(1);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(ZKUserDefaults::standardUserDefaults().integerForKey(ZKFindResultsView::kViewTypeKey), 1);
    ASSERT_NE(view->iconResults(), nullptr);
    // The two forms do not live side by side: after a switch the accessor of the form left behind
    // gives null, so a pointer to it must not be kept across the switch.
    EXPECT_EQ(view->outlineResults(), nullptr);

    // With no form at all every query answers nothing.
    ZKFindResultsView empty;
    // The odd starting rectangle shows that a query without an answer leaves the caller's value as
    // it was. The text rectangle is passed as null, which the call must accept.
    QRect icon(1, 2, 3, 4);
    EXPECT_EQ(empty.numberOfItemsIgnoringGroups(false), 0);
    EXPECT_EQ(empty.indexOfResult(ZKFileDesc::descNoResolve(t.path())), -1);
    EXPECT_TRUE(empty.screenRectForIndex(0, &icon, nullptr).isNull());
    EXPECT_EQ(icon, QRect(1, 2, 3, 4));
    EXPECT_EQ(empty.viewOptionsModel(), nullptr);
}

// The strip takes the bottom of the area and the results get the rest. When the area is lower than
// the strip, the strip takes the whole height and the results shrink to a height of zero, not to a
// negative one. The button's segments stand in the order icons, list, and are addressed by tag and
// not by position.
TEST(FindResultsArea, TheStatusBarGetsItsStripAndTheButtonItsTwoTypes)
{
    ZKFindResultsContentView area;
    QWidget *results = new QWidget, *status = new QWidget;
    area.installMainView(results, status);
    area.show();
    for (int height : {300, 45, 21, 20, 7}) {
        area.resize(400, height);
        const int strip = qMin(height, ZKFindResultsContentView::kStatusBarHeight);
        EXPECT_EQ(status->geometry(), QRect(0, height - strip, 400, strip)) << height;
        EXPECT_EQ(results->geometry(), QRect(0, 0, 400, height - strip)) << height;
    }

    ZKFindViewButton button;
    EXPECT_EQ(button.segmentCount(), 2);
    EXPECT_EQ(ZKFindViewButton::tagForSegment(0), ZKFindResultsView::kIconViewType);
    EXPECT_EQ(ZKFindViewButton::tagForSegment(1), ZKFindResultsView::kListViewType);
    EXPECT_EQ(button.toolTip(0), QStringLiteral("as Icons"));
    EXPECT_EQ(button.toolTip(1), QStringLiteral("as List"));
    EXPECT_EQ(button.width(0), 24);
    EXPECT_EQ(button.selectedTag(), ZKFindResultsView::kIconViewType);
    button.selectTag(ZKFindResultsView::kListViewType);
    EXPECT_EQ(button.selectedTag(), ZKFindResultsView::kListViewType);
    // No segment carries the tag 7, so the selection stays on the list instead of being cleared.
    button.selectTag(7);
    EXPECT_EQ(button.selectedTag(), ZKFindResultsView::kListViewType);
    EXPECT_FALSE(button.image(0).isNull());
}

TEST_F(FindResults, AFormSwitchedToShowsTheResultsThereAre)
{
    for (const char *name : {"d/sw-1.txt", "d/sw-2.txt", "d/sw-3.txt"})
        t.file(QString::fromLatin1(name));
    show(2);
    ASSERT_TRUE(find(QStringLiteral("sw-")));
    ASSERT_EQ(view->numberOfItemsIgnoringGroups(), 3);
    // The selection stays with the form it was made in: the window hears that none is left, so
    // its count of selected items does not go on naming the old one.
    list()->outlineView()->selectRowIndexes({1}, false);
    ASSERT_EQ(view->numberOfSelectedItems(), 1);
    // No event loop runs between this sample and the comparison after the switch, so the window
    // has to be told during the switch itself, not at some later turn.
    const int changesBefore = s.selectionChanges;
    view->switchToViewType(ZKFindResultsView::kIconViewType);
    EXPECT_EQ(view->numberOfSelectedItems(), 0);
    EXPECT_GT(s.selectionChanges, changesBefore) << "the window still counts the list's selection";
    // The icons come a moment later; the window then counts them, not the empty grid it was
    // first shown.
    const int changesAtSwitch = s.selectionChanges;
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->iconResults()->fileItems().size() == 3; }, 5000));
    EXPECT_GT(s.selectionChanges, changesAtSwitch) << "the window still counts no icons";
    view->switchToViewType(ZKFindResultsView::kListViewType);
    // Checked without waiting: unlike the icons, the list must already hold its rows when the
    // switch returns.
    EXPECT_EQ(list()->outlineView()->numberOfRows(), 3);
}

TEST(FindUIAccess, AnswersForTheSelectionAndNothingOnceCleared)
{
    TestDir t;
    t.file("a.txt");
    t.link("link", "a.txt");
    // Replaces the view's selection with a plain list, so the access object can be tested without
    // a results view.
    struct Delegate : FindStandIn {
        ZKFileServerItemList selection;
        ZKFileServerItemList findUIAccess_selectedItems() override { return selection; }
    } d;
    ZKFindUIAccess access(&d);
    EXPECT_EQ(access.firstSelectedDesc(false), nullptr);
    EXPECT_TRUE(access.selectedDescs(true).isEmpty());
    // The link comes first, so the flag of firstSelectedDesc() makes a visible difference: without
    // resolving the name is "link", with it "a.txt".
    d.selection = {ZKFileServerItem::item(ZKFileDesc::descNoResolve(t.abs("link"))),
                   ZKFileServerItem::item(ZKFileDesc::descNoResolve(t.abs("a.txt")))};
    EXPECT_EQ(access.numItemsSelected(), 2);
    EXPECT_EQ(access.firstSelectedDesc(false)->name(), QStringLiteral("link"));
    EXPECT_EQ(access.firstSelectedDesc(true)->name(), QStringLiteral("a.txt")) << "the link resolved";
    EXPECT_TRUE(access.isMovableItemSelected());
    access.doubleClick();
    EXPECT_EQ(d.doubleClicks, 1);
    access.clearDelegate();
    access.doubleClick();
    EXPECT_EQ(d.doubleClicks, 1);
    EXPECT_EQ(access.numItemsSelected(), 0);

#ifdef QT_NO_DEBUG
    // Released with its delegate still set: a programming error, logged, never thrown out of the
    // destructor (debug builds stop at it).
    LogCapture log;
    // Nothing else keeps the new object, so reset() runs its destructor right here, while the log
    // is being captured. The access object used above had its delegate cleared and adds no such
    // line.
    EXPECT_NO_THROW(ZKFindUIAccess::findUIAccessWithDelegate(&d).reset());
    EXPECT_TRUE(log.contains(QStringLiteral("must clearDelegate"))) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("ZKFindUIAccess")));
#endif
}

// ---- The list ----

TEST_F(FindResults, AListShowsTheResultsOfASearchSortedByTheHeaderItsClicksChoose)
{
    // Name, size and folder are set against each other. By name the order is aaa, bbb, ccc; by
    // size it is ccc (10), bbb (300), aaa (2000); by folder it would be ccc, bbb, aaa as well. The
    // first check can therefore pass through a sort by name, not by path.
    t.file("b/bbb-match.txt", QByteArray(300, 'b'));
    t.file("a/ccc-match.txt", QByteArray(10, 'c'));
    t.file("c/aaa-match.txt", QByteArray(2000, 'a'));
    t.file("other.txt");
    show(2);
    ASSERT_TRUE(find(QStringLiteral("match")));
    EXPECT_EQ(rowNames(), (QStringList{"aaa-match.txt", "bbb-match.txt", "ccc-match.txt"}));
    EXPECT_EQ(view->numberOfItemsIgnoringGroups(), 3);
    EXPECT_EQ(list()->shownColumns(), (QStringList{"name", "date", "kind", "size"}));

    struct Click { QString column; QStringList order; };
    // The steps build on each other. The first size click expects the same order that the flipped
    // name sort left behind, so it is the second one, which must turn the order round, that shows
    // size has become the sorted column.
    const Click clicks[] = {
        {QStringLiteral("name"), {"ccc-match.txt", "bbb-match.txt", "aaa-match.txt"}},   // the sorted column flips
        {QStringLiteral("size"), {"ccc-match.txt", "bbb-match.txt", "aaa-match.txt"}},   // smallest first
        {QStringLiteral("size"), {"aaa-match.txt", "bbb-match.txt", "ccc-match.txt"}},
    };
    for (const Click &c : clicks) {
        list()->headerClickedOnColumn(c.column);
        EXPECT_TRUE(QTest::qWaitFor([&] { return rowNames() == c.order; }, 5000))
            << c.column.toStdString() << ": " << rowNames().join(',').toStdString();
    }
    EXPECT_EQ(list()->outlineView()->header()->sortIndicatorSection(), list()->outlineModel()->columnForIdentifier("size"));
    // The sort went to the find window's own options, not to the shared ones.
    EXPECT_FALSE(ZKDirectoryAttributesStore::sharedInstance().useDefaultViewOptions(ZKFindResultView::kFindOptionsKey, 1));
    EXPECT_EQ(ZKViewOptionsMgr::sharedInstance().listOptions()->sortOrder(), 1);
}

TEST_F(FindResults, DeliveriesOfTheSameSearchChangeRowsInPlaceAndLookUpsFollowThem)
{
    // Two-digit numbers make name order and number order the same, so match-30 stands at row 30.
    // They also let the later search for "match-0" find exactly the ten files 00 to 09. The files
    // are spread over four folders, so a row's place does not follow from its folder.
    for (int i = 0; i < 40; ++i)
        t.file(QStringLiteral("d%1/match-%2.txt").arg(i % 4).arg(i, 2, 10, QLatin1Char('0')));
    show(2);
    ASSERT_TRUE(find(QStringLiteral("match")));
    ASSERT_EQ(list()->outlineView()->numberOfRows(), 40);
    const qint64 kept = rowOf("match-30.txt");
    list()->outlineView()->selectRowIndexes({kept}, false);
    // Held to be compared by address after the removal: the same node object shows that the row
    // was kept, where an equal but new node would show that the list had been rebuilt.
    const ZKOutlineTreeNode *keptNode = list()->outlineModel()->nodeForIndex(list()->outlineView()->indexAtRow(kept));
    // Taken while the node is certain to be there, because the new search at the end replaces the
    // rows and the desc is still needed to ask for its place.
    const ZKFileDescPtr keptDesc = keptNode->item()->desc();

    // Taking results off the list is a delivery of the same search: rows go in place.
    ZKFileServerItemList gone;
    // Three of these stand before match-30 and one after it, so its row goes from 30 to 27 while
    // the count falls from 40 to 36. A selection kept by row number would end up on another file.
    for (int i : {3, 10, 17, 31})
        gone << list()->itemAtRow(rowOf(QStringLiteral("match-%1.txt").arg(i, 2, 10, QLatin1Char('0'))));
    s.c.removeItemsFromList(gone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list()->outlineView()->numberOfRows() == 36; }, 5000));
    const qint64 now = rowOf("match-30.txt");
    EXPECT_EQ(list()->outlineModel()->nodeForIndex(list()->outlineView()->indexAtRow(now)), keptNode) << "the row kept";
    EXPECT_EQ(list()->outlineView()->selectedRowIndexes(), QList<qint64>{now}) << "and its selection";
    EXPECT_EQ(view->selectedItems().value(0)->desc()->name(), QStringLiteral("match-30.txt"));

    // Every result is found at its row, the ones that went nowhere.
    for (qint64 r = 0; r < list()->outlineView()->numberOfRows(); ++r)
        EXPECT_EQ(view->indexOfResult(list()->itemAtRow(r)->desc()), r) << r;
    for (const ZKFileServerItemPtr &g : gone)
        EXPECT_EQ(view->indexOfResult(g->desc()), -1);
    EXPECT_EQ(view->numberOfItemsIgnoringGroups(), 36);

    // A new search replaces the rows.
    ASSERT_TRUE(find(QStringLiteral("match-0")));
    EXPECT_EQ(rowNames().size(), 10);
    // The name match-30.txt does not contain "match-0", so the result must be gone from the
    // look-up as well as from the rows.
    EXPECT_EQ(view->indexOfResult(keptDesc), -1);
}

// Two kinds of file give two header rows, and with the five files that makes seven rows. The
// list's row count and its visible items include headers, while the view's item count and the
// selection leave them out, so a row number is not a result number here.
TEST_F(FindResults, ArrangedResultsShowGroupRowsThatAreNeverSelectedNorCounted)
{
    t.file("a/one.png", "p");
    t.file("a/two.txt", "t");
    t.file("b/three.png", "p");
    t.file("b/four.txt", "t");
    t.file("b/five.txt", "t");
    show(2);
    // Set before the search, so the results are arranged as they arrive. The 27 is the number of
    // ZKAttributeKind, and 1 sorts by name within the groups.
    view->updateToSortDescriptors(view->sortDescriptorsForArrangeOrder(27, true, 1, true), true);
    // A dot occurs in all five file names but not in the folders a and b, so the folders stay out
    // of the results.
    ASSERT_TRUE(find(QStringLiteral(".")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowNames().size() == 7; }, 5000)) << rowNames().join(',').toStdString();
    const QStringList rows = rowNames();
    EXPECT_TRUE(rows.first().startsWith('[')) << rows.join(',').toStdString();
    EXPECT_EQ(view->numberOfItemsIgnoringGroups(), 5);
    EXPECT_EQ(list()->key_visibleItems().size(), 7);
    // Header order: the sort first, then the arrangement; the rows indented while arranged.
    ASSERT_EQ(list()->outlineSortDescriptors().size(), 2);
    EXPECT_EQ(list()->outlineSortDescriptors().first().key(), QStringLiteral("name"));
    EXPECT_EQ(list()->outlineView()->indentation(), ZKOutlineFindResultsView::kArrangedIndentation);
    const ZKFileOutlineView *o = list()->outlineView();
    EXPECT_EQ(o->heightOfRow(0), qRound(o->rowHeight() * ZKOutlineFindResultsView::kGroupRowHeightFactor));
    EXPECT_EQ(o->heightOfRow(1), o->rowHeight());

    // A header is never selected: by the keyboard the row below it is, by a range it drops out.
    list()->key_selectVisibleIndex(0, false);
    EXPECT_EQ(o->selectedRowIndexes(), QList<qint64>{1});
    list()->outlineView()->selectAll();
    for (const ZKFileServerItemPtr &item : view->selectedItems())
        EXPECT_FALSE(item->isGroupHeader());
    EXPECT_EQ(view->selectedItems().size(), 5);

    // Another column's header keeps the arrangement and sorts within the groups.
    list()->headerClickedOnColumn(QStringLiteral("size"));
    // Read back from the file server's settings, not from the list, to show that the header click
    // reached the place where the sorting is done.
    EXPECT_EQ(ZKFileServer::arrangeOrderForSortDescriptors(s.c.fileServer().serverSettings()->sortDescriptors()), int(ZKAttributeKind));
    EXPECT_EQ(list()->outlineSortDescriptors().first().key(), QStringLiteral("size"));

    // The picture is there to be looked at; the test itself checks just that it could be written.
    const QString shot = testRoot() + QStringLiteral("/find-results-list.png");
    EXPECT_TRUE(view->grab().save(shot, "PNG")) << shot.toStdString();
}

TEST_F(FindResults, TheColumnLayoutPlacesColumnsByPositionAndClampsWidths)
{
    show(2);
    auto options = std::dynamic_pointer_cast<ZKListViewOptionsModel>(list()->viewOptionsModel());
    ASSERT_TRUE(options);
    // From here the find window has options of its own, so the model must be fetched again. The
    // pointer from before still names the shared options, and a layout set there would not reach
    // this list.
    view->switchToDirectoryViewOptions();
    options = std::dynamic_pointer_cast<ZKListViewOptionsModel>(list()->viewOptionsModel());
    EXPECT_EQ(list()->columnLayoutString(), QStringLiteral("name:250/date:155/kind:200/size:70"));

    struct Case { QString layout; bool dateShown; QStringList columns; int dateWidth; };
    // An entry's index in the layout is the place its column moves to, and columns not named keep
    // their order. In the second case size has index 1, which turns name, date, kind, size into
    // name, size, date, kind. Widths are held between 50 and 50000, so -3 gives 50 and 99999999999
    // gives 50000.
    const Case cases[] = {
        {QStringLiteral("name"), true, {"name", "date", "kind", "size"}, 155},
        {QStringLiteral("a:b:c/size:90"), true, {"name", "size", "date", "kind"}, 155},   // the bad entry keeps its place
        {QStringLiteral(":5/date:70"), true, {"name", "date", "size", "kind"}, 70},
        {QStringLiteral("name:250/date:-3"), true, {"name", "date", "size", "kind"}, 50},
        {QStringLiteral("name:250/date:99999999999"), true, {"name", "date", "size", "kind"}, 50000},
        {QStringLiteral("name:250/date:155/kind:200/size:70"), false, {"name", "size", "kind"}, 0},
        {QStringLiteral("name:250/date:155/kind:200/size:70/label:60/tags:80"), true, {"name", "date", "kind", "size"}, 155},
    };
    // The cases run on one list and each starts from the column order the last one left, so their
    // sequence matters. The third expects size before kind because the second put it there. With
    // date hidden, kind has index 2 and size index 3, which three columns do not have, so the
    // result is name, size, kind.
    for (const Case &c : cases) {
        list()->listViewParams()->setFlag(c.dateShown, QStringLiteral("date"));
        options->setColumnLayout(c.layout);
        list()->resetColumnsWithPrefs();
        const QString at = c.layout;
        EXPECT_EQ(list()->shownColumns(), c.columns) << at.toStdString() << " → " << list()->shownColumns().join(',').toStdString();
        // A hidden column has no entry in the layout string to compare, so the width in that case
        // is just a filler.
        if (c.dateShown) {
            EXPECT_TRUE(list()->columnLayoutString().contains(QStringLiteral("date:%1").arg(c.dateWidth))) << at.toStdString();
        }
    }
    // A new column comes at the right end; hiding every optional one leaves the name.
    options->setColumnLayout(QString());
    list()->listViewParams()->setFlag(true, QStringLiteral("label"));
    EXPECT_EQ(list()->shownColumns().last(), QStringLiteral("label"));
    EXPECT_FALSE(list()->resetColumn(QStringLiteral("label"))) << "already shown";
    // The name is not among the optional columns, which is why this loop cannot empty the list.
    for (const QString &id : ListControllerParams::optionalColumnOrder())
        list()->listViewParams()->setFlag(false, id);
    EXPECT_EQ(list()->shownColumns(), QStringList{"name"});
    // Moving a column writes the layout back.
    list()->listViewParams()->setFlag(true, QStringLiteral("size"));
    // The section is looked up by identifier, since its number is the model's column and not its
    // place on screen. Size is the last column shown, so its entry ends the layout that is written
    // back.
    list()->outlineView()->header()->resizeSection(list()->outlineModel()->columnForIdentifier("size"), 123);
    EXPECT_TRUE(options->columnLayout().endsWith(QStringLiteral("size:123"))) << options->columnLayout().toStdString();
}

TEST_F(FindResults, RowsAreTwoPointsHigherThanTheBoldLineOrTheIcon)
{
    show(2);
    view->switchToDirectoryViewOptions();
    auto options = list()->viewOptionsModel();
    // A line height can be a fraction, so it is rounded up to whole pixels before the comparison;
    // otherwise the row could cut off the bottom of the text. With an icon of 64 and a lower text
    // line the row is 66 high.
    const int bold = int(std::ceil(QOFont::lineHeight(QOFont::boldFont(options->font()))));
    for (int icon : {16, 32, 64}) {
        options->setIconSize(icon);
        EXPECT_EQ(list()->outlineView()->rowHeight(), 2 + qMax(bold, icon)) << icon;
    }
}

TEST_F(FindResults, TheFindWindowTakesOptionsOfItsOwnOnceAndFollowsTheSharedOnesUntilThen)
{
    show(2);
    auto shared = ZKViewOptionsMgr::sharedInstance().listOptions();
    // Compares the pointers: until the window takes its own options it holds the shared model
    // itself, not a copy, so a change to the shared one takes effect at once.
    EXPECT_EQ(list()->viewOptionsModel(), shared);
    shared->setShowInvisibles(true);
    EXPECT_FALSE(s.c.fileServer().serverSettings()->hideInvisibles()) << "follows the shared options";

    int posted = 0;
    const ZKObservation o = ZKNotificationCenter::defaultCenter().addObserver(
        ZKBrowserViewOptionsChangedNotification, nullptr, [&](const ZKNotification &) { ++posted; });
    view->switchToDirectoryViewOptions();
    auto own = list()->viewOptionsModel();
    EXPECT_NE(own, shared);
    EXPECT_TRUE(own->showInvisibles()) << "copied";
    EXPECT_EQ(posted, 1);
    // Own and shared options now differ, false against true. If the second switch copied again,
    // the own value would turn back to true.
    own->setShowInvisibles(false);
    view->switchToDirectoryViewOptions();
    EXPECT_FALSE(list()->viewOptionsModel()->showInvisibles()) << "not copied again";
    shared->setShowInvisibles(true);
    EXPECT_TRUE(s.c.fileServer().serverSettings()->hideInvisibles()) << "the shared options no longer reach it";
    // Setting the same model again still announces it.
    view->setViewOptionsModel(list()->viewOptionsModel());
    // One message came from the first switch and one from setting the model. The second switch and
    // the changes to single options in between must not have posted this notification.
    EXPECT_EQ(posted, 2);
    // A column chosen in the header's menu goes to the find window's own options too.
    list()->listViewParams()->columnMenuAction(QStringLiteral("comment"));
    EXPECT_TRUE(list()->shownColumns().contains(QStringLiteral("comment")));
    EXPECT_FALSE(ZKViewOptionsMgr::sharedInstance().listOptions()->commentsColumn());
    // A later list of the find window starts with its own options.
    view->switchToViewType(1);
    // Going through the icons destroys the first list, so this one is new and has to find the
    // window's own options in the store.
    view->switchToViewType(2);
    EXPECT_FALSE(list()->viewOptionsModel()->showInvisibles());
}

TEST_F(FindResults, WithTheSystemsColoursTheListKeepsThemWhateverTheOptionsSay)
{
    show(2);
    view->switchToDirectoryViewOptions();
    auto options = list()->viewOptionsModel();
    // Without this the options would ask for default colours and the background set next would not
    // have to show, leaving nothing to tell apart from the system's colour.
    options->setUseDefaultColors(false);
    options->setBackgroundColor(QColor(10, 20, 30));
    ZKFindOutlineView *o = list()->outlineView();
    EXPECT_EQ(o->palette().color(QPalette::Base), QColor(10, 20, 30)) << "the options' own colour";
    ZKUserDefaults::standardUserDefaults().setBool(ZKFindResultView::kUseSystemColorsKey, true);
    // Read right after the default changes, with no event loop in between, so the list must take
    // the new colours while the default is being set.
    const QColor system = o->palette().color(QPalette::Base);
    EXPECT_NE(system, QColor(10, 20, 30)) << "turning the system's colours on takes them";
    // Three different ways by which the list could be told to colour itself again. The system's
    // colour must survive them all, since a handler that forgets the setting would bring the
    // options' background back.
    struct Change { std::function<void()> make; const char *what; };
    const Change changes[] = {
        {[&] { options->setBackgroundColor(QColor(200, 0, 0)); }, "the options' background"},
        {[&] { options->setGridColor(QColor(0, 200, 0)); }, "the options' grid"},
        {[&] { ZKUserDefaults::standardUserDefaults().setObject(QStringLiteral("QOLabelColors"), QVariantList{1, 2}); }, "the label colours"},
    };
    for (const Change &c : changes) {
        c.make();
        EXPECT_EQ(o->palette().color(QPalette::Base), system) << c.what;
    }
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(ZKFindResultView::kUseSystemColorsKey);
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("QOLabelColors"));
}

// An arrangement of 0 means none and gives a single descriptor; any other number here gives two,
// one to arrange and one to sort. The directions are varied independently, so mixing up the two
// descriptors shows: in the second case the arrangement goes down while the sort goes up.
TEST(FindResultsDescriptors, BothOrdersAndTheSortNumbersRoundTrip)
{
    EXPECT_EQ(ZKFindResultView::sortDescriptorsForArrangeOrder(0, true, 1, false).size(), 1);
    struct Case { int arrange; bool arrangeUp; int sort; bool sortUp; };
    for (const Case &c : {Case{0, true, 1, true}, Case{5, false, 1, true}, Case{27, true, 6, false}, Case{22, false, 3, true}}) {
        const ZKSortDescriptors d = ZKFindResultView::sortDescriptorsForArrangeOrder(c.arrange, c.arrangeUp, c.sort, c.sortUp);
        EXPECT_EQ(d.size(), c.arrange ? 2 : 1);
        // Compares just whether there is an arrangement, not which one; the sort number below is
        // compared exactly.
        EXPECT_EQ(ZKFileServer::arrangeOrderForSortDescriptors(d) != 0, c.arrange != 0) << c.arrange;
        EXPECT_EQ(ZKFileServer::sortOrderForSortDescriptors(d), c.sort);
        EXPECT_EQ(ZKSortDescriptor::sortAscending(d), c.sortUp);
        if (c.arrange) {
            EXPECT_EQ(ZKSortDescriptor::arrangeAscending(d), c.arrangeUp);
        }
    }
}

TEST_F(FindResults, OpeningDraggingAndTheRowButtonsGoThroughTheController)
{
    t.file("x/one-hit.txt");
    t.file("x/two-hit.txt");
    show(2);
    ASSERT_TRUE(find(QStringLiteral("hit")));
    ZKFindOutlineView *o = list()->outlineView();
    list()->key_sendDoubleClick();
    EXPECT_EQ(s.zooms, 0) << "nothing selected, nothing opened";
    o->selectRowIndexes({0, 1}, false);
    // Emits the table's own signal in place of a mouse double click, so what is tested is the
    // connection from the table to the controller and not the mouse handling.
    Q_EMIT o->doubleAction(0);
    EXPECT_EQ(s.doubleClicks, 1);
    list()->tableHelper_performActionButtonClick();
    EXPECT_EQ(s.reveals, 1);
    EXPECT_GT(s.selectionChanges, 0);

    QMimeData data;
    // The data is written by the list and read back through the drag utilities, so the test does
    // not depend on the format in between, just on both rows arriving in order.
    ASSERT_TRUE(list()->writeItems(o, {o->indexAtRow(0), o->indexAtRow(1)}, &data));
    QStringList dragged;
    for (const ZKFileDescPtr &d : ZKDragDropUtils::readDescs(&data))
        dragged << d->name();
    EXPECT_EQ(dragged, (QStringList{"one-hit.txt", "two-hit.txt"}));
    QMimeData none;
    // With no rows the list refuses the drag and leaves the data without formats, so no empty drag
    // can start.
    EXPECT_FALSE(list()->writeItems(o, {}, &none));
    EXPECT_TRUE(none.formats().isEmpty());

    // A key the results' handler takes (Escape deselects) never reaches the table.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(o, &escape);
    EXPECT_EQ(view->numberOfSelectedItems(), 0);
}

TEST_F(FindResults, ARightClickActsOnItsRowOrTheSelectionAndLongNamesShowTheirToolTip)
{
    // The name is 128 characters long, too wide for its column, so it is drawn shortened. Its x
    // also sorts after a and b, which puts the three files at rows 0, 1 and 2 in the order the
    // cases below count on.
    const QString longName = QStringLiteral("tip-") + QString(120, QLatin1Char('x')) + QStringLiteral(".txt");
    t.file(QStringLiteral("d/tip-a.txt"));
    t.file(QStringLiteral("d/tip-b.txt"));
    t.file(QStringLiteral("d/") + longName);
    show(2);
    ASSERT_TRUE(find(QStringLiteral("tip-")));
    ZKFindOutlineView *o = list()->outlineView();
    ASSERT_EQ(o->numberOfRows(), 3);
    // Clicks in viewport coordinates, as the table receives them. A menu that the press has opened
    // is closed again, because it would otherwise stay up and take the mouse events of the next
    // case.
    const auto rightClick = [&](QPoint at) {
        QTest::mousePress(o->viewport(), Qt::RightButton, Qt::NoModifier, at);
        QTest::mouseRelease(o->viewport(), Qt::RightButton, Qt::NoModifier, at);
        if (QMenu *menu = list()->contextualMenu(); menu && menu->isVisible())
            menu->close();
    };
    // The height comes from the row's real position, so the point stays in the right row whatever
    // the row height is.
    const auto rowPoint = [&](qint64 row) { return QPoint(40, o->visualRect(o->indexAtRow(row)).center().y()); };
    const auto selected = [&] {
        QStringList names;
        for (const ZKFileServerItemPtr &item : view->selectedItems())
            names << item->desc()->name();
        return names;
    };
    struct Case { QList<qint64> before; int row; QStringList after; };
    const Case cases[] = {
        {{0}, 1, {"tip-b.txt"}},                   // outside the selection: that row only
        {{0, 1}, 1, {"tip-a.txt", "tip-b.txt"}},   // on the selection: all of it
        {{0, 1}, -1, {}},                          // below the rows: nothing
    };
    for (const Case &c : cases) {
        o->selectRowIndexes(c.before, false);
        // A row of -1 stands for the empty space: three rows leave the lower part of the 500 pixel
        // high view free, and 5 pixels above the bottom edge is well below them.
        rightClick(c.row < 0 ? QPoint(40, o->viewport()->height() - 5) : rowPoint(c.row));
        EXPECT_EQ(selected(), c.after) << c.row;
    }
    // The menu is filled for the selection when it opens.
    o->selectRowIndexes({0}, false);
    // Called directly, so the filling of the menu can be checked without opening it.
    list()->menuNeedsUpdate(list()->contextualMenu());
    EXPECT_FALSE(list()->contextualMenu()->actions().isEmpty());

    // Tool tips: only for a name drawn shortened, with the whole name.
    for (qint64 r = 0; r < 3; ++r) {
        const ZKFileServerItemPtr item = list()->itemAtRow(r);
        const QString tip = list()->toolTipForCell(o, 0, o->indexAtRow(r), {});
        EXPECT_EQ(tip, item->desc()->name() == longName ? longName : QString()) << item->desc()->name().toStdString();
    }
}

// ---- The icons ----

TEST(FindIconGrouping, TheRuleMakesGroupsOfTheMembersAfterEachHeader)
{
    // A group is a title, the index of its first member and its length. Headers are taken out of
    // the items, so indexes count members. The groupEntries field counts the headers that were
    // kept as members all the same.
    struct Case {
        const char *what;
        ZKFileServerItemList list;
        QList<ZKIconViewGroup> groups;
        qsizetype items, groupEntries;
    };
    const auto m = member;
    // With three loose results in front, K1 starts at 3 and K2 at 5, which makes 7 items without
    // the headers. Two headers in a row leave K2 as the first member of K1, so K1 has length 2. A
    // header at the end gives a group of length 0 that starts just past the last item.
    const Case cases[] = {
        {"no headers", {m("a"), m("b")}, {}, 2, 0},
        {"two groups", {header("K1"), m("a"), m("b"), header("K2"), m("c"), m("d")}, {{"K1", 0, 2}, {"K2", 2, 2}}, 4, 0},
        {"three loose ones before",
         {m("x"), m("y"), m("z"), header("K1"), m("a"), m("b"), header("K2"), m("c"), m("d")},
         {{"K1", 3, 2}, {"K2", 5, 2}}, 7, 0},
        {"a header right after a header is a member", {header("K1"), header("K2"), m("a")}, {{"K1", 0, 2}}, 2, 1},
        {"a trailing header has no members", {header("K1"), m("a"), header("K2")}, {{"K1", 0, 1}, {"K2", 1, 0}}, 1, 0},
        {"a member without a file is skipped",
         {header("K1"), ZKFileServerItem::item(nullptr), m("a")}, {{"K1", 0, 1}}, 1, 0},
        {"empty", {}, {}, 0, 0},
    };
    for (const Case &c : cases) {
        const auto g = ZKIconFindResultsView::groupResults(c.list);
        EXPECT_EQ(g.groups, c.groups) << c.what;
        EXPECT_EQ(g.items.size(), c.items) << c.what;
        EXPECT_EQ(g.groupEntries, c.groupEntries) << c.what;
    }
}

TEST(FindIconGrouping, TheSelectionFollowsEachResultToItsNewPlace)
{
    ZKFileServerItemList shown, next;
    for (int i = 0; i < 10; ++i)
        shown << member(QString::number(i));
    // Result 7 moves to 2, result 3 leaves.
    next = {shown[0], shown[1], shown[7], shown[2], shown[4], shown[5], shown[6], shown[8], shown[9]};
    // In the new list result 7 is at index 2 and result 9 at index 8, so selecting 3, 7 and 9
    // carries over as 2 and 8, with 3 dropped because it left. An index beyond the old list, such
    // as 42, is dropped as well.
    struct Case { QList<qsizetype> selected; QList<qsizetype> carried; };
    const Case cases[] = {{{7}, {2}}, {{3}, {}}, {{3, 7, 9}, {2, 8}}, {{42}, {}}, {{}, {}}};
    for (const Case &c : cases)
        EXPECT_EQ(ZKIconFindResultsView::newSelection(c.selected, next, shown), c.carried);
    // The same items in the same order, with the same groups: nothing changed.
    ZKIconFindResultsView::Grouping a{shown, {{"K", 0, 10}}, 0}, b = a;
    EXPECT_TRUE(ZKIconFindResultsView::sameIcons(a, b));
    b.items[4] = member(QStringLiteral("4"));   // another object for the same file
    EXPECT_TRUE(ZKIconFindResultsView::sameIcons(a, b));
    // The items still match and just the group's length differs, so the comparison has to look at
    // both; otherwise a moved group border would not redraw the bands.
    b.groups[0].length = 9;
    EXPECT_FALSE(ZKIconFindResultsView::sameIcons(a, b));
    EXPECT_FALSE(ZKIconFindResultsView::sameIcons(a, {next, {{"K", 0, 10}}, 0}));
}

TEST_F(FindResults, IconsRebuildOnlyWhenTheListChangedAndKeepTheSelectionByFile)
{
    for (int i = 0; i < 12; ++i)
        t.file(QStringLiteral("d/icon-%1.txt").arg(i, 2, 10, QLatin1Char('0')), QByteArray(i * 10, 'x'));
    show(1);
    ZKIconFindResultsView *icons = view->iconResults();
    ASSERT_NE(icons, nullptr);
    ASSERT_TRUE(find(QStringLiteral("icon")));
    // The search can end before the grid has its icons, so this waits for the full count and also
    // for the pending update to finish. Reading the items or setting a selection earlier could hit
    // a list about to be replaced.
    ASSERT_TRUE(QTest::qWaitFor([&] { return icons->fileItems().size() == 12 && !icons->isUpdating(); }, 5000));
    const auto nameAt = [&](qsizetype i) { return icons->fileItems().at(i)->desc()->name(); };
    const qsizetype picked = icons->fileItems().indexOf(icons->fileItems().at(7));
    const QString pickedName = nameAt(picked);
    icons->iconView()->setSelectionIndexes({picked}, false);

    // Requests in a burst make one pass; an unchanged list reloads nothing.
    const int before = icons->reloadsApplied();
    for (int i = 0; i < 10; ++i)
        view->reloadData();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !icons->isUpdating(); }, 5000));
    EXPECT_EQ(icons->reloadsApplied(), before);
    EXPECT_EQ(icons->selectedIndexes(), QList<qsizetype>{picked});

    // Sorted the other way round: the selected result is selected where it went.
    view->updateToSortDescriptors(view->sortDescriptorsForArrangeOrder(0, true, 1, false), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return nameAt(0) == QStringLiteral("icon-11.txt") && !icons->isUpdating(); }, 5000));
    ASSERT_EQ(icons->selectedIndexes().size(), 1);
    EXPECT_EQ(nameAt(icons->selectedIndexes().first()), pickedName);
    EXPECT_EQ(icons->indexOfResult(icons->fileItems().at(3)->desc()), 3);

    // Arranged: bands, and the records' keys.
    view->updateToSortDescriptors(view->sortDescriptorsForArrangeOrder(22, true, 1, true), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !icons->iconGroups().isEmpty() && !icons->isUpdating(); }, 5000));
    const QVariantMap record = icons->groupRecords().first();
    EXPECT_TRUE(record.contains(ZKIconFindResultsView::kGroupTitleKey));
    EXPECT_TRUE(record.contains(QStringLiteral("ZKFIndIconViewGroupRange")));
    EXPECT_EQ(icons->iconView()->numberOfGroups(), icons->iconGroups().size());
    // The bands must not add to the count: the twelve files are still twelve results when
    // arranged.
    EXPECT_EQ(view->numberOfItemsIgnoringGroups(true), 12);
    const QString shot = testRoot() + QStringLiteral("/find-results-icons.png");
    EXPECT_TRUE(view->grab().save(shot, "PNG")) << shot.toStdString();

    // No renaming of results in place; a double click opens through the controller.
    icons->iconView()->setSelectionIndexes({0}, false);
    icons->iconView()->renameAtIndex(0, false);
    EXPECT_FALSE(icons->iconView()->isRenaming());
    icons->iconSource_doubleClick();
    EXPECT_EQ(s.doubleClicks, 1);
    QRect iconRect, textRect;
    EXPECT_FALSE(view->screenRectForIndex(0, &iconRect, &textRect).isEmpty());
    EXPECT_FALSE(iconRect.isEmpty());
    // An index past the end gives a null rectangle and leaves the caller's own rectangle alone,
    // the same rule as for a view that has no form.
    QRect untouched(1, 1, 1, 1);
    EXPECT_TRUE(view->screenRectForIndex(999, &untouched, nullptr).isNull());
    EXPECT_EQ(untouched, QRect(1, 1, 1, 1));
}

TEST_F(FindResults, ADragThatMovedResultsAwayTakesThemOffEitherForm)
{
    t.file("d/moved-a.txt");
    t.file("d/moved-b.txt");
    t.dir("elsewhere");
    // Both forms go through the same steps, with a fresh view and a fresh search each time, so the
    // round has to leave the files as it found them.
    for (int type : {ZKFindResultsView::kIconViewType, ZKFindResultsView::kListViewType}) {
        s.removed.clear();
        show(type);
        ASSERT_TRUE(find(QStringLiteral("moved")));
        // Asked through the common interface, which serves both forms. The wait is there for the
        // icons, which arrive after the search has ended.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->resultView()->key_visibleItems().size() == 2; }, 5000)) << type;
        ZKFindResultView *form = view->resultView();
        if (type == ZKFindResultsView::kIconViewType)
            view->iconResults()->iconView()->setSelectionIndexes({0, 1}, false);
        else
            list()->outlineView()->selectRowIndexes({0, 1}, false);
        const QString first = form->key_visibleItems().at(0)->desc()->name();
        // A drag that ends as a move: as the list's drag helper and the icon grid report it.
        const auto drag = [&](bool move) {
            // A null icon form means the list is on show. Either branch reports the start before
            // the end, as a real drag does.
            if (auto *icons = view->iconResults()) {
                icons->iconSource_dragWillBegin();
                icons->iconSource_dragEnded(move ? Qt::MoveAction : Qt::CopyAction);
            } else {
                list()->tableHelper_dragStarted();
                list()->tableHelper_performDraggedOperation(move ? ZKDragOperationMove : ZKDragOperationCopy);
            }
        };
        // The file is moved on disk before the drag is reported as ended. Both results are
        // selected but just this one has gone, so a move must take off one result and not the
        // whole selection.
        ASSERT_TRUE(QFile::rename(t.abs("d/" + first), t.abs("elsewhere/" + first)));
        drag(false);
        // That nothing happens cannot be waited for as a condition, so the event loop gets a fixed
        // time in which a wrong removal would show up.
        QTest::qWait(200);
        EXPECT_TRUE(s.removed.isEmpty()) << type << ": a copy leaves the results alone";
        drag(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !s.removed.isEmpty(); }, 5000)) << type;
        ASSERT_EQ(s.removed.size(), 1);
        EXPECT_EQ(s.removed.first()->name(), first);
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->key_visibleItems().size() == 1; }, 5000)) << type;
        // Put back so that the round for the other form finds both files again.
        ASSERT_TRUE(QFile::rename(t.abs("elsewhere/" + first), t.abs("d/" + first)));
        // The same order as in TearDown(): the controller lets go of the view before it is
        // destroyed, and the next show() then starts without an old view.
        s.c.setUIAccess(nullptr);
        view.reset();
    }
}
