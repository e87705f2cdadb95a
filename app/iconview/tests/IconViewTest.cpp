// The icon view over real folders in a window on the offscreen platform: the grid and its groups,
// clicks on icons against their transparent corners, rubber bands, rename timing, keys, the data
// of a drag, drops onto folder icons, the frame around the whole view, spring-loading, and the
// combined browser's switch between the list and the icons, and the contextual and action menus.

#include "DiscIcons.h"
#include "IconBrowser.h"
#include "ListView.h"
#include "ListViewController.h"
#include "PerTestReset.h"
#include "QOTrash.h"
#include "SelectionOnAnotherThread.h"
#include "TestBrowserController.h"
#include "TestDir.h"
#include "ViewOptionStores.h"
#include "ZKBrowserRevealer.h"
#include "ZKBrowserViewController.h"
#include "ZKCombiView.h"
#include "ZKDirectoryAttributesStore.h"
#include "ZKDragDropIndicatorClient.h"
#include "ZKDragDropUtils.h"
#include "ZKIconImager.h"
#include "ZKIconView.h"
#include "ZKIconViewController.h"
#include "ZKIconViewDataMgr.h"
#include "ZKIconViewOptionsModel.h"
#include "ZKFileMetadata.h"
#include "ZKLabelColorMgr.h"
#include "ZKMenuItem.h"
#include "ZKRubberbandSelector.h"
#include "ZKSpringLoadedHelper.h"
#include "ZKUserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QDir>
#include <QDrag>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Icon sizes, arrangements and grid options set by a test stay in the icon style's default options.
const PerTestReset emptyStores(emptyViewOptionStores);

// The window's revealer, recording the folders it is asked to show.
struct Revealer : ZKBrowserRevealer {
    // Names rather than full paths, in the order of the calls. A list and not a flag, so that a
    // test can tell one opening from two of the same folder.
    QStringList revealed;

protected:
    // The call is noted before it is passed on to the base class, which does the real showing.
    // Without the base call the browser would stay where it is, and the tests that wait for the
    // folder's contents after a click would time out.
    void doRevealItem(const ZKFileDescPtr &folder, const ZKRevealParametersPtr &params, QWidget *window,
                      ZKRevealBehavior behavior) override
    {
        revealed << folder->name();
        ZKBrowserRevealer::doRevealItem(folder, params, window, behavior);
    }
};

// Puts one icon browser over a fresh folder of five items in a shown, active window. The raw
// pointers reach into objects owned elsewhere: the view and its controller come from the browser
// and must not be used once it is reset, and the line edit belongs to the window that its layout
// adds it to.
class IconViewTest : public ::testing::Test {
protected:
    // Declared first, so the disc source is in place before SetUp builds a view that could draw
    // icons, and is taken away only after the members below are gone.
    DiscIcons icons;
    TestDir d;
    std::shared_ptr<Revealer> revealer = std::make_shared<Revealer>();
    QWidget window;
    QLineEdit *field = nullptr;
    TestWindowDocument document;
    // Held by pointer so that TearDown can end it while the window and the document still exist.
    std::unique_ptr<IconBrowser> browser;
    ZKIconViewController *vc = nullptr;
    ZKIconView *view = nullptr;

    // A failed ASSERT in here makes gtest skip the test body but still run TearDown, so the
    // browser is made before the first ASSERT. Revealer, files and icon size are set before the
    // folder is asked for, so the first listing already sees them.
    void SetUp() override
    {
        ZKRevealer::setSharedInstance(revealer);
        // Four files plus one folder make the five items that SetUp waits for and that several
        // tests count on. Each file holds its own name as its contents.
        for (const char *n : {"alpha.txt", "beta.txt", "gamma.txt", "delta.txt"})
            d.file(n, n);
        d.file("folder/inner.txt", "I");
        browser = std::make_unique<IconBrowser>(1);
        vc = browser->iconViewController();
        view = vc->iconView();
        vc->iconViewOptionsModel()->setIconSize(64);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        field = new QLineEdit;
        layout->addWidget(field);
        layout->addWidget(browser->containingView());
        document.current = browser.get();
        document.browsers = {browser.get()};
        // The document keeps a plain pointer to the browser, and the responder chain one to the
        // document. Actions such as opening a tab are looked up through this, so it is connected
        // before a test sends events.
        ZKResponderChain::setWindowDocument(&window, &document);
        window.resize(800, 500);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        browser->setServerRequest(requestFor(d.path()), nullptr);
        // The listing arrives through the event loop, so the test must wait before it uses an
        // index or a rectangle. On failure the names that did arrive are printed.
        ASSERT_TRUE(waitUntil([&] { return view->numberOfItems() == 5; })) << names().join(',').toStdString();
        // The window also holds a line edit that can take the focus. Keys and responder chain
        // actions in the tests are meant for the icons.
        view->setFocus(Qt::OtherFocusReason);
    }
    // The window lets go of the document first, since that still points at the browser about to be
    // destroyed; the shared revealer is dropped after the browser that may call it. The two
    // defaults are removed whether or not the test set them, because they would otherwise carry
    // over into the next test.
    void TearDown() override
    {
        ZKResponderChain::setWindowDocument(&window, nullptr);
        browser.reset();
        ZKRevealer::setSharedInstance(nullptr);
        ZKUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("doubleClickWhenClickingIcon"));
        ZKUserDefaults::standardUserDefaults().removeObjectForKey(kSpringLoadedFolders);
    }

    // In the order of the view's indexes, so a position in this list can be used as an item index.
    QStringList names() const
    {
        QStringList out;
        for (qsizetype i = 0; i < view->numberOfItems(); ++i)
            out << view->itemAtIndex(i)->desc()->name();
        return out;
    }
    // Looks the name up anew on each call, so the answer stays right after files come, go or are
    // renamed. A name that is not listed gives -1.
    qsizetype indexOf(const QString &name) const { return names().indexOf(name); }
    // The names come in the order the controller hands out the selection. Tests that compare
    // against an alphabetical list sort the result first.
    QStringList selectedNames() const
    {
        QStringList out;
        for (const auto &desc : vc->selectedDescs(false))
            out << desc->name();
        return out;
    }
    // The rectangle is in content coordinates, which do not change with scrolling. It has to go
    // through at() before it can serve as a mouse position.
    QRectF rectOf(const QString &name, bool icon) const
    {
        QRectF iconRect, text;
        view->getRectsForItemAtIndex(indexOf(name), &iconRect, &text, nullptr);
        return icon ? iconRect : text;
    }
    // Depends on the scroll position at the time of the call, and rounds to whole pixels because
    // mouse events of these tests are sent at a QPoint.
    QPoint at(const QPointF &content) const { return view->viewportPointForContentPoint(content).toPoint(); }
    QPoint iconPoint(const QString &name) const { return at(rectOf(name, true).center()); }
    QPoint namePoint(const QString &name) const { return at(rectOf(name, false).center()); }
    // Two points in from the corner is inside the icon's rectangle but outside the disc: with a 64
    // point icon the centre is at (32, 32), the distance from (2, 2) is about 42, and the radius
    // is 32.
    QPoint cornerPoint(const QString &name) const { return at(rectOf(name, true).topLeft() + QPointF(2, 2)); }
    // Thirty points below the end of the contents, so no cell can be there whatever the number of
    // rows. The window must be tall enough to show that spot.
    QPoint emptyPoint() const { return at(QPointF(5, view->contentHeight() + 30)); }

    QWidget *vp() const { return view->viewport(); }
    void press(QPoint p, Qt::KeyboardModifiers mods = {}) { QTest::mousePress(vp(), Qt::LeftButton, mods, p); }
    void release(QPoint p, Qt::KeyboardModifiers mods = {}) { QTest::mouseRelease(vp(), Qt::LeftButton, mods, p); }
    void click(QPoint p, Qt::KeyboardModifiers mods = {})
    {
        press(p, mods);
        release(p, mods);
    }
    // Built by hand because QTest::mouseMove takes neither buttons nor modifiers. A move has no
    // button of its own, hence NoButton, while LeftButton in the held buttons is what makes the
    // view see a drag in progress.
    void moveTo(QPoint p, Qt::KeyboardModifiers mods = {})
    {
        QMouseEvent move(QEvent::MouseMove, p, vp()->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, mods);
        QApplication::sendEvent(vp(), &move);
    }
    // Sets the starting state of a case without any mouse event, so no click or rename timing is
    // set off. The names must be listed, since an unknown one would be passed on as index -1.
    void select(const QStringList &names)
    {
        QList<qsizetype> indexes;
        for (const QString &n : names)
            indexes << indexOf(n);
        view->setSelectionIndexes(indexes, false);
    }
};

} // namespace

// Handed over for another thread: the items selected when it was handed over, listed there.
TEST_F(IconViewTest, TheSelectionHandedOverListsTheItemsSelectedWhenItWasHandedOver)
{
    // Nothing, one item, items with gaps between them, and the whole folder: the gaps catch a
    // hand-over that keeps only a range.
    for (const QList<qsizetype> &indexes : {QList<qsizetype>{}, QList<qsizetype>{1}, QList<qsizetype>{0, 2, 4},
                                            QList<qsizetype>{0, 1, 2, 3, 4}}) {
        SCOPED_TRACE(indexes.size());
        // Each pass starts from an empty selection, so the items of the pass before cannot be
        // mistaken for those of this one.
        vc->deselectAll();
        vc->selectVisibleIndexes(indexes, false);
        const QStringList now = pathsOfDescs(vc->selectedDescs(false));
        // Makes sure the selection really took. Otherwise two equally wrong lists could agree
        // further down.
        ASSERT_EQ(now.size(), indexes.size());
        const ZKSelectionHandOver handOver = vc->selectionHandOver();
        EXPECT_EQ(handOver.count(), now.size());
        EXPECT_EQ(takenOnAnotherThread(handOver), now);
    }
    // The folder changes after the hand-over: it still lists what was selected.
    const QStringList before = pathsOfDescs(vc->selectedDescs(false));
    // The last pass of the loop left the five items selected, and that is what is handed over
    // here.
    const ZKSelectionHandOver handOver = vc->selectionHandOver();
    // In name order this comes before alpha.txt, so items move on by one index. A hand-over that
    // had kept only indexes would now list other files than those selected.
    d.file("aardvark.txt");
    ASSERT_TRUE(waitUntil([&] { return view->numberOfItems() == 6; }));
    EXPECT_EQ(takenOnAnotherThread(handOver), before);
}

TEST_F(IconViewTest, GridFollowsTheWidthAndHitTestsUseTheCells)
{
    // The expected cell is the imager's item size rounded to whole points plus 4 each way. The
    // column count and the rows below are worked out from it.
    const QSizeF cell = view->cellSize();
    EXPECT_EQ(cell, view->imager().itemSize().toSize() + QSize(4, 4));
    // Whole cells that fit across, and one at the least. With cells 130 wide, a viewport of 800
    // would hold 6 columns, and one of 100 would still have 1.
    EXPECT_EQ(view->numberOfColumns(), std::max(1, int(vp()->width() / cell.width())));
    // Every item's frame lies in its own cell, in listing order, row by row.
    for (qsizetype i = 0; i < view->numberOfItems(); ++i) {
        const QRectF frame = view->itemFrameAtIndex(i);
        // With 4 columns, for example, item 5 belongs in row 1 and column 1, both counted from 0.
        const int row = int(i / view->numberOfColumns()), column = int(i % view->numberOfColumns());
        EXPECT_EQ(int(frame.top() / cell.height()), row) << i;
        // Width left over is shared out among the columns, so the column is checked against the
        // viewport's width divided by their number and not against the cell's width. Rows are not
        // spread, so above the cell's height is enough.
        EXPECT_EQ(int(frame.center().x() / (vp()->width() / view->numberOfColumns())), column) << i;
        EXPECT_EQ(view->indexOfItemAtPoint(frame.center()), i);
    }
    // Between the cells and below the last row nothing is hit.
    EXPECT_EQ(view->indexOfItemAtPoint(QPointF(1, 1)), ZKIconView::kNotFound);
    EXPECT_EQ(view->indexOfItemAtPoint(QPointF(5, view->contentHeight() + 5)), ZKIconView::kNotFound);
    // Narrow: one column, and the items go down.
    window.resize(int(cell.width()) + 30, 500);
    // One cell plus 30 points is narrower than two cells of 64 point icons, so a single column
    // must result. The wait is for the resize to reach the view and lay it out again.
    ASSERT_TRUE(waitUntil([&] { return view->numberOfColumns() == 1; }));
    EXPECT_GT(view->itemFrameAtIndex(1).top(), view->itemFrameAtIndex(0).bottom());
    // A band over two items' icons takes both, whatever lies between.
    const QRectF band = view->itemFrameAtIndex(0).united(view->itemFrameAtIndex(1));
    EXPECT_EQ(view->indexesIntersectingRect(band), (QList<qsizetype>{0, 1}));
}

TEST_F(IconViewTest, ClicksOnTheIconVersusItsTransparentCorner)
{
    // One click on one item: what is selected before, where on the target the click lands, the
    // keys held, and the sorted names selected afterwards.
    struct Case {
        const char *what;
        QStringList before;
        QString target;
        enum Where { Icon, Corner, Name } where;
        Qt::KeyboardModifiers mods;
        QStringList after;
    };
    // The cases share one view and run in order, but each sets its own selection first, so rows
    // can be added or moved freely.
    const Case cases[] = {
        {"the icon selects the item alone", {"beta.txt"}, "alpha.txt", Case::Icon, {}, {"alpha.txt"}},
        {"the name selects the item alone", {"beta.txt"}, "gamma.txt", Case::Name, {}, {"gamma.txt"}},
        {"the transparent corner is empty space: the selection goes", {"beta.txt"}, "alpha.txt", Case::Corner, {}, {}},
        {"Shift adds an item", {"beta.txt"}, "alpha.txt", Case::Icon, Qt::ShiftModifier, {"alpha.txt", "beta.txt"}},
        {"Ctrl adds an item", {"beta.txt"}, "alpha.txt", Case::Icon, Qt::ControlModifier, {"alpha.txt", "beta.txt"}},
        {"Ctrl takes a selected item away", {"alpha.txt", "beta.txt"}, "beta.txt", Case::Icon, Qt::ControlModifier, {"alpha.txt"}},
        {"a plain click on a selected item keeps the selection", {"alpha.txt", "beta.txt"}, "beta.txt", Case::Icon, {}, {"alpha.txt", "beta.txt"}},
    };
    for (const Case &c : cases) {
        select(c.before);
        const QPoint p = c.where == Case::Icon ? iconPoint(c.target) : c.where == Case::Name ? namePoint(c.target) : cornerPoint(c.target);
        click(p, c.mods);
        QStringList selected = selectedNames();
        // The expected names are written in alphabetical order, while the selection need not come
        // in that order.
        selected.sort();
        EXPECT_EQ(selected, c.after) << c.what;
    }
    // The corner really is inside the icon's rectangle: only its transparency makes it a miss.
    bool onIcon = true, onText = true;
    // The item is still found, because the index goes by the cell; only the two flags say whether
    // something visible was hit. They start as true, so the checks below also prove that the call
    // writes them.
    EXPECT_EQ(view->indexOfItemAtPoint(view->contentPointForViewportPoint(cornerPoint("alpha.txt")), &onIcon, &onText), indexOf("alpha.txt"));
    EXPECT_FALSE(onIcon);
    EXPECT_FALSE(onText);
}

// A band is pressed, moved and let go step by step, with the selection read while the button is
// still down. That shows it being worked out anew for each position of the mouse and not only at
// the release.
TEST_F(IconViewTest, RubberBandsWithAndWithoutShift)
{
    // From empty space below the items up over the first row.
    const QRectF first = view->itemFrameAtIndex(0), second = view->itemFrameAtIndex(1);
    // Three points right of the first item's left edge and 20 below the contents: empty space,
    // from where a band going up to the first row crosses the first column.
    const QPoint start = at(QPointF(first.left() + 3, view->contentHeight() + 20));
    const QPoint overTwo = at(QPointF(second.center().x(), first.center().y()));
    // An item outside the first two is selected beforehand, so that it shows whether the band
    // replaces the selection or adds to it.
    select({"delta.txt"});
    const QString a = view->itemAtIndex(0)->desc()->name(), b = view->itemAtIndex(1)->desc()->name();

    press(start);
    moveTo(start + QPoint(1, 1));   // within the drag slop: no band yet
    EXPECT_EQ(selectedNames(), QStringList{"delta.txt"});
    moveTo(overTwo);
    QStringList selected = selectedNames();
    selected.sort();
    QStringList expected{a, b};
    expected.sort();
    // Without Shift the band's items replace the selection (the bottom row's items too, when they
    // lie under it).
    for (const QString &n : expected)
        EXPECT_TRUE(selected.contains(n)) << n.toStdString();
    // Checked only where the layout makes it certain. With more than 4 columns the five items lie
    // in one row, so delta.txt at index 2 or later is not under a band ending at the second item
    // and must be gone. With fewer columns it may be in a lower row that the band crosses.
    EXPECT_FALSE(selected.contains("delta.txt") && indexOf("delta.txt") > 1 && view->numberOfColumns() > 4);
    // Back off the second item: it is dropped again.
    moveTo(at(QPointF(first.center().x(), first.center().y())));
    EXPECT_FALSE(selectedNames().contains(b));
    release(at(QPointF(first.center().x(), first.center().y())));

    // With Shift the band flips what it crosses against the selection it began with.
    select({a, "delta.txt"});
    // One point below the top of the contents, above the first item's frame. A band from here down
    // to the middle of the first row cannot touch a lower row, as the one from below did.
    const QPoint above = at(QPointF(first.left() + 3, 1));
    press(above, Qt::ShiftModifier);
    moveTo(at(QPointF(second.center().x(), first.center().y())), Qt::ShiftModifier);
    selected = selectedNames();
    EXPECT_FALSE(selected.contains(a));          // was selected: now off
    EXPECT_TRUE(selected.contains(b));           // was not: now on
    EXPECT_TRUE(selected.contains("delta.txt")); // not under the band: kept
    // The first item stays under the band and the second leaves it. Because the flip is reckoned
    // from the selection at the press, leaving the band restores an item; flipping the current
    // state at each move would depend on how many moves came in.
    moveTo(at(QPointF(first.center().x(), first.center().y())), Qt::ShiftModifier);
    EXPECT_FALSE(selectedNames().contains(b));   // moved back off: as it was
    release(at(QPointF(first.center().x(), first.center().y())), Qt::ShiftModifier);

    // A click on empty space without dragging empties the selection, Shift or not.
    select({a});
    click(emptyPoint(), Qt::ShiftModifier);
    EXPECT_TRUE(selectedNames().isEmpty());
}

TEST_F(IconViewTest, RenameTiming)
{
    ZKRenamer *renamer = view->renamer();
    // What one click on the name of beta.txt does to the renamer, given the selection and the keys
    // held.
    struct Case {
        const char *what;
        QStringList before;
        Qt::KeyboardModifiers mods;
        bool pending;   // after the double-click interval
        bool atOnce;
    };
    const Case cases[] = {
        {"the name of the only selected item: after the delay", {"beta.txt"}, {}, true, false},
        {"Alt: at once", {"alpha.txt"}, Qt::AltModifier, false, true},
        {"Ctrl never renames", {"beta.txt"}, Qt::ControlModifier, false, false},
        {"Meta never renames", {"beta.txt"}, Qt::MetaModifier, false, false},
        {"an item that was not selected is only selected", {"alpha.txt"}, {}, false, false},
        {"one of several selected items is not renamed", {"alpha.txt", "beta.txt"}, {}, false, false},
    };
    for (const Case &c : cases) {
        select(c.before);
        click(namePoint("beta.txt"), c.mods);
        // Read right after the click, without waiting, so a delayed rename is seen while it is
        // still pending and is not yet an open editor. The two flags tell the delayed and the
        // immediate rename apart.
        EXPECT_EQ(renamer->isRenamePending(), c.pending) << c.what;
        EXPECT_EQ(renamer->isRenaming(), c.atOnce) << c.what;
        // Neither a waiting rename nor an open editor may reach the next case, which checks both
        // flags again.
        renamer->endRename(false);
    }
    // The icon never renames, and a pending rename opens its editor over the name.
    select({"beta.txt"});
    click(iconPoint("beta.txt"));
    EXPECT_FALSE(renamer->isRenamePending());
    // Set only now: the cases above need the ordinary delay, so that a pending rename does not
    // open while it is being checked.
    renamer->setRenameDelay(0.01);
    // The click on the icon before this left beta.txt as the only selected item, which is the
    // condition for a delayed rename.
    click(namePoint("beta.txt"));
    ASSERT_TRUE(waitUntil([&] { return renamer->isRenaming(); }, 5000));
    EXPECT_TRUE(view->isRenaming());
    EXPECT_EQ(view->itemInRename(), view->itemAtIndex(indexOf("beta.txt")));
    EXPECT_FALSE(vc->dataMgr_shouldUpdate());   // the listing waits for the rename
    renamer->editor()->setText("renamed.txt");
    // Sent to the editor itself and not to the view, since the editor is the one to take the new
    // name on Return.
    QTest::keyClick(renamer->editor(), Qt::Key_Return);
    // The file on disk and the listing follow one after the other, so each is waited for. If the
    // first wait fails the rename was not done; if only the second does, the view did not notice
    // it.
    EXPECT_TRUE(waitUntil([&] { return d.exists("renamed.txt") && !d.exists("beta.txt"); }));
    EXPECT_TRUE(waitUntil([&] { return names().contains("renamed.txt"); }));
}

TEST_F(IconViewTest, ADoubleClickOpensAndAClickOnTheIconOpensWhenAsked)
{
    // A double click opens the folder in the browser itself.
    const QPoint folder = iconPoint("folder");
    // A press and release, then the double click event and its own release: the order in which Qt
    // delivers a real double click. The view sees the first click too, just as it would from a
    // mouse.
    QTest::mousePress(vp(), Qt::LeftButton, {}, folder);
    QTest::mouseRelease(vp(), Qt::LeftButton, {}, folder);
    QTest::mouseDClick(vp(), Qt::LeftButton, {}, folder);
    QTest::mouseRelease(vp(), Qt::LeftButton, {}, folder);
    EXPECT_TRUE(waitUntil([&] { return names() == QStringList{"inner.txt"}; })) << names().join(',').toStdString();

    // With "doubleClickWhenClickingIcon" a single click on the icon opens; one on the name does not.
    ZKUserDefaults::standardUserDefaults().setBool(QStringLiteral("doubleClickWhenClickingIcon"), true);
    // The double click has gone into the folder, so the browser is brought back to the five items
    // before any point is worked out again.
    browser->setServerRequest(requestFor(d.path()), nullptr);
    ASSERT_TRUE(waitUntil([&] { return view->numberOfItems() == 5; }));
    // Whatever the double click recorded must not count for the single clicks that follow.
    revealer->revealed.clear();
    click(namePoint("folder"));
    EXPECT_TRUE(revealer->revealed.isEmpty());
    // The click on the name selected the folder. Clearing that makes the click on the icon a first
    // click on an unselected item.
    view->clearSelection();
    click(iconPoint("folder"));
    // Comparing the whole list, not just looking for the name, also fails if one click opened the
    // folder twice.
    EXPECT_EQ(revealer->revealed, QStringList{"folder"});
    EXPECT_TRUE(waitUntil([&] { return names() == QStringList{"inner.txt"}; })) << names().join(',').toStdString();
}

TEST_F(IconViewTest, AMiddleClickOnAFolderAsksForANewTab)
{
    QStringList tabs;
    // The view does not open tabs itself; it performs an action that the window's document
    // answers. The folder travels as the data of the QAction that is the sender, so the handler
    // depends on the sender being one.
    document.registerAction(kCreateNewTabAction, [&](QObject *sender) {
        tabs << qobject_cast<QAction *>(sender)->data().value<ZKFileDescPtr>()->name();
    });
    for (const QPoint p : {iconPoint("folder"), namePoint("folder"), iconPoint("alpha.txt"), emptyPoint()})
        QTest::mouseClick(vp(), Qt::MiddleButton, {}, p);
    // Two entries for four clicks: the folder's icon and its name. The file and the empty space
    // must ask for nothing.
    EXPECT_EQ(tabs, QStringList{"folder"} << "folder");
}

TEST_F(IconViewTest, KeysMoveTheSelectionThroughTheGrid)
{
    // Room for two cells and 10 points over, which is not enough for a third.
    window.resize(int(view->cellSize().width() * 2) + 10, 600);   // two columns
    ASSERT_TRUE(waitUntil([&] { return view->numberOfColumns() == 2; }));
    view->setFocus();
    select({names().at(0)});
    struct Step { int key; Qt::KeyboardModifiers mods; QList<qsizetype> selected; };
    // The steps build on each other. Five items in two columns lie as 0 1, 2 3, 4. From 0, Right
    // goes to 1, Down to 3 and Left to 2; Shift and Down adds 4 below it; Up then goes from 4 to 2
    // alone; End and Home go to 4 and 0.
    const Step steps[] = {
        {Qt::Key_Right, {}, {1}},
        {Qt::Key_Down, {}, {3}},
        {Qt::Key_Left, {}, {2}},
        {Qt::Key_Down, Qt::ShiftModifier, {2, 4}},
        {Qt::Key_Up, {}, {2}},
        {Qt::Key_End, {}, {4}},
        {Qt::Key_Home, {}, {0}},
    };
    for (const Step &s : steps) {
        QTest::keyClick(view, Qt::Key(s.key), s.mods);
        EXPECT_EQ(view->selectionIndexes(), s.selected) << s.key;
    }
}

TEST_F(IconViewTest, ADragCarriesTheFilesAndTheirIconPositions)
{
    select({"alpha.txt", "gamma.txt"});
    QMimeData *carried = nullptr;
    QPixmap image;
    // Takes the place of running the drag, which would otherwise wait for a real drop. The QDrag
    // owns its mime data, so the pointer kept here is good only as long as the view keeps the
    // drag. IgnoreAction reports that no files were taken.
    view->setDragRunner([&](QDrag *drag, Qt::DropActions) {
        carried = drag->mimeData();
        image = drag->pixmap();
        return Qt::IgnoreAction;
    });
    const QPoint start = iconPoint("alpha.txt");
    // Both files are selected already, and a press on one of them keeps the selection, so the drag
    // carries the two and not only the one under the mouse.
    press(start);
    moveTo(start + QPoint(20, 20));
    // Stops here if no drag began, since the pointer is read right below.
    ASSERT_NE(carried, nullptr);
    QStringList paths;
    for (const auto &desc : ZKDragDropUtils::readDescs(carried))
        paths << desc->path();
    EXPECT_EQ(paths, (QStringList{d.abs("alpha.txt"), d.abs("gamma.txt")}));
    EXPECT_TRUE(carried->hasFormat(kZKUriListMimeType));
    EXPECT_TRUE(carried->hasFormat(kZKOmbrixFilenamesMimeType));
    const auto map = ZKIconView::decodeIconPositions(carried->data(kZKIconPositionsMimeType));
    ASSERT_NE(map, nullptr);
    // The place of the press and not of the move 20 points on, in screen coordinates, so that a
    // receiver in another window can work out offsets from it.
    EXPECT_EQ(map->startPoint(), vp()->mapToGlobal(start));
    ASSERT_EQ(map->positions().size(), 2);
    const QRectF frame = view->itemFrameAtIndex(indexOf("gamma.txt"));
    EXPECT_EQ(map->positions()[1].desc->path(), d.abs("gamma.txt"));
    // The icon's top-left corner, which the desktop places a dropped icon by.
    EXPECT_EQ(map->positions()[1].origin, vp()->mapToGlobal(at(frame.topLeft())));
    EXPECT_FALSE(image.isNull());
    release(start + QPoint(20, 20));
    // The drag image at both pixel ratios: the same size in points.
    QPointF topLeft1, topLeft2;
    // The picture for ratio 2 has twice the pixels each way, while its corner, given in points,
    // must not move. A corner given in pixels would shift the picture under the mouse on dense
    // screens.
    const QPixmap one = view->imageForSelection(1, &topLeft1), two = view->imageForSelection(2, &topLeft2);
    EXPECT_EQ(two.size(), one.size() * 2);
    EXPECT_EQ(topLeft1, topLeft2);
    // Malformed position data is refused, not guessed at.
    EXPECT_EQ(ZKIconView::decodeIconPositions("not a plist"), nullptr);
}

TEST_F(IconViewTest, DropsOntoFolderIconsMoveFilesAndARefusedDropIsNotReportedDone)
{
    TestDir other;
    const QString source = other.file("moved.txt", "m");
    QMimeData data;
    ZKDragDropUtils::writeDescs({ZKFileDesc::descNoResolve(source)}, &data);
    // Anything but IgnoreAction tells the source that the drop was taken. The files themselves are
    // moved afterwards, hence the wait on the next step.
    EXPECT_NE(dropAt(vp(), &data, iconPoint("folder"), Qt::MoveAction), Qt::IgnoreAction);
    // Both halves are needed: a file that is in the folder but also still at its source was copied
    // and not moved.
    EXPECT_TRUE(waitUntil([&] { return d.exists("folder/moved.txt") && !other.exists("moved.txt"); }));
    EXPECT_EQ(d.read("folder/moved.txt"), "m");

    // A file of this folder dropped on a file icon of the same folder would go where it is: the
    // drop does nothing, and the source is not told it moved.
    QMimeData own;
    ZKDragDropUtils::writeDescs({ZKFileDesc::descNoResolve(d.abs("gamma.txt"))}, &own);
    EXPECT_EQ(dropAt(vp(), &own, iconPoint("alpha.txt"), Qt::MoveAction), Qt::IgnoreAction);
    EXPECT_TRUE(d.exists("gamma.txt"));
    // No item is left marked as the drop target, after a refused drop as well.
    EXPECT_EQ(view->dragSelection(), -1);
}

// Over the trash, a drag from another program is offered as a copy, as its drop ends: the trash
// takes the files and the other program must not delete its own.
TEST_F(IconViewTest, ADragFromAnotherProgramOverTheTrashIsOfferedAsTheCopyItsDropIs)
{
    const QString trash = QString::fromUtf8(QOTrash::homeTrash());
    // Makes the trash as well as its files folder where they are missing, and succeeds when they
    // are there already.
    ASSERT_TRUE(QDir().mkpath(trash + QStringLiteral("/files")));
    browser->setServerRequest(requestFor(trash), nullptr);
    ASSERT_TRUE(waitUntil([&] { return names().contains(QStringLiteral("files")); })) << names().join(',').toStdString();
    TestDir other;
    QMimeData foreign;
    ZKDragDropUtils::writeDescs({ZKFileDesc::descNoResolve(other.file("x.txt", "x"))}, &foreign);
    const QPoint over = iconPoint(QStringLiteral("files"));
    // Both copy and move are offered, so the choice is left to the view. No QDrag is running, so
    // the event has no source widget, which is how Qt presents a drag coming from another program.
    QDragEnterEvent enter(over, Qt::CopyAction | Qt::MoveAction, &foreign, Qt::LeftButton, {});
    QApplication::sendEvent(vp(), &enter);
    QDragMoveEvent move(over, Qt::CopyAction | Qt::MoveAction, &foreign, Qt::LeftButton, {});
    QApplication::sendEvent(vp(), &move);
    EXPECT_TRUE(move.isAccepted());
    EXPECT_EQ(move.dropAction(), Qt::CopyAction);
    // The drop must give the same answer as the move before it. If it said Move, the source would
    // go on to remove its own file.
    EXPECT_EQ(dropAt(vp(), &foreign, over, Qt::CopyAction | Qt::MoveAction), Qt::CopyAction);
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(trash + QStringLiteral("/files/x.txt")); }));
}

TEST_F(IconViewTest, AFrameAroundTheWholeViewShowsWhileADropIntoTheShownFolderIsValid)
{
    TestDir other;
    QMimeData foreign, own;
    ZKDragDropUtils::writeDescs({ZKFileDesc::descNoResolve(other.file("x.txt", "x"))}, &foreign);
    // Files of the shown folder, moved, would go where they are: no drop into it is valid.
    ZKDragDropUtils::writeDescs({ZKFileDesc::descNoResolve(d.abs("gamma.txt"))}, &own);
    ZKDragDropIndicatorClient *indicator = view->dragDropIndicatorClient();
    ASSERT_NE(indicator, nullptr);
    // Sends either the enter or the move event of a drag. Qt begins a drag over a widget with an
    // enter, so each sequence below starts with one. Copy is offered unless the caller says
    // otherwise.
    const auto drag = [&](QMimeData *data, QPoint p, bool enter, Qt::DropActions actions = Qt::CopyAction) {
        if (enter) {
            QDragEnterEvent e(p, actions, data, Qt::LeftButton, {});
            QApplication::sendEvent(vp(), &e);
        } else {
            QDragMoveEvent e(p, actions, data, Qt::LeftButton, {});
            QApplication::sendEvent(vp(), &e);
        }
    };
    const auto leave = [&] {
        QDragLeaveEvent e;
        QApplication::sendEvent(vp(), &e);
    };

    drag(&foreign, emptyPoint(), true);
    EXPECT_TRUE(indicator->drawDragDropIndicator());
    // The frame is drawn over the window around the visible contents.
    QWidget *frame = indicator->indicatorWidget();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    // The frame and the viewport are different widgets with their own coordinates, so both
    // rectangles are turned into screen coordinates before they are compared.
    EXPECT_EQ(QRect(frame->mapToGlobal(QPoint()), frame->size()), QRect(vp()->mapToGlobal(QPoint()), vp()->size()));
    drag(&foreign, iconPoint("folder"), false);   // over a folder it stays on
    EXPECT_EQ(view->dragSelection(), indexOf("folder"));
    EXPECT_TRUE(indicator->drawDragDropIndicator());
    leave();
    EXPECT_FALSE(indicator->drawDragDropIndicator());
    EXPECT_FALSE(frame->isVisible());

    // Only Move is offered, since it is the move of a file into its own folder that changes
    // nothing. Enter and move are both sent, so that neither of them turns the frame on.
    drag(&own, emptyPoint(), true, Qt::MoveAction);
    drag(&own, emptyPoint(), false, Qt::MoveAction);
    EXPECT_FALSE(indicator->drawDragDropIndicator());
    leave();

    // A drop ends it.
    drag(&foreign, emptyPoint(), true);
    EXPECT_TRUE(indicator->drawDragDropIndicator());
    EXPECT_NE(dropAt(vp(), &foreign, emptyPoint(), Qt::CopyAction), Qt::IgnoreAction);
    EXPECT_FALSE(indicator->drawDragDropIndicator());
    EXPECT_TRUE(waitUntil([&] { return d.exists("x.txt"); }));
}

TEST_F(IconViewTest, ADragRestingOnAFolderSpringsItOpen)
{
    ZKUserDefaults::standardUserDefaults().setBool(kSpringLoadedFolders, true);
    qint64 now = 0;
    // The helper reads the time from this variable, so the test can step past the interval without
    // really waiting for it.
    view->springLoadedHelper()->setClock([&] { return now; });
    TestDir other;
    QMimeData data;
    ZKDragDropUtils::writeDescs({ZKFileDesc::descNoResolve(other.file("x.txt", "x"))}, &data);
    const QPoint p = iconPoint("folder");
    QDragEnterEvent enter(p, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(vp(), &enter);
    EXPECT_EQ(view->dragSelection(), indexOf("folder"));
    // The interval is in seconds and the clock counts milliseconds. An interval of 0.5, for
    // instance, becomes 500: the first move comes at 250 and must not open the folder, the second
    // at 510 must.
    const qint64 interval = qint64(view->springLoadedHelper()->interval() * 1000);
    auto moveAt = [&](qint64 t) {
        now = t;
        QDragMoveEvent move(p, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(vp(), &move);
    };
    moveAt(interval / 2);
    EXPECT_EQ(view->dragSelection(), indexOf("folder"));
    EXPECT_EQ(names().size(), 5);   // not yet
    moveAt(interval + 10);
    // The folder that was marked is about to be replaced by its own contents, where the old index
    // would point at some other item.
    EXPECT_EQ(view->dragSelection(), -1);
    EXPECT_TRUE(waitUntil([&] { return names() == QStringList{"inner.txt"}; })) << names().join(',').toStdString();
    // Ends the drag for the view, as Qt would when the mouse leaves, so that no drag state is left
    // at teardown.
    QDragLeaveEvent leave;
    QApplication::sendEvent(vp(), &leave);
}

TEST(IconViewCombined, SwitchingKeepsTheSelectionAndTheStoredStyleReopensAsIcons)
{
    DiscIcons icons;
    // The combined view can only switch to icons once a factory for that style is registered. The
    // registration outlives this test, so its last line takes it back.
    IconBrowser::registerStyle();
    TestDir d;
    d.file("one/a.txt");
    d.file("one/b.txt");
    d.file("one/c.txt");
    d.dir("two");
    // The number given here is also the one under which the folder's style is looked up in the
    // attributes store below. The two must stay the same.
    ZKCombiView combi(7);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(combi.containingView());
    window.resize(700, 400);
    window.show();
    combi.setServerRequest(requestFor(d.abs("one")), nullptr);
    ListBrowser *list = combi.listBrowser();
    ASSERT_TRUE(waitUntil([&] { return list->visibleItems().size() == 3; }));
    list->selectDescs({ZKFileDesc::descNoResolve(d.abs("one/a.txt")), ZKFileDesc::descNoResolve(d.abs("one/c.txt"))}, false, false);
    ASSERT_EQ(list->numItemsSelected(), 2);

    // The command goes up the responder chain from the list to the combined view.
    ASSERT_TRUE(ZKResponderChain::tryToPerform(QStringLiteral("showIconsView:"), nullptr, list->responderView()));
    ASSERT_TRUE(combi.isIconBrowser());
    Browser *icons2 = combi.activeBrowser();
    // Waits for the items and the selection together, since the icon browser lists the folder for
    // itself and the selected files can be selected there only once they are listed.
    ASSERT_TRUE(waitUntil([&] { return icons2->visibleItems().size() == 3 && icons2->numItemsSelected() == 2; }));
    QStringList selected;
    for (const auto &desc : icons2->selectedDescs(false))
        selected << desc->name();
    EXPECT_EQ(selected, (QStringList{"a.txt", "c.txt"}));
    EXPECT_EQ(ZKDirectoryAttributesStore::sharedInstance().viewStyle(ZKFileDesc::descNoResolve(d.abs("one"))->dictionaryKey(), 7),
              int(ZKBrowserViewStyleIcon));

    // Back to the list without choosing a style for the folder, another folder, then the first
    // one again: it opens as icons.
    combi.setToListBrowser();
    ASSERT_TRUE(combi.isListBrowser());
    combi.setServerRequest(requestFor(d.abs("two")), nullptr);
    // Nothing was stored for this folder, so it opens in the style the view is in.
    EXPECT_TRUE(combi.isListBrowser());
    combi.setServerRequest(requestFor(d.abs("one")), nullptr);
    EXPECT_TRUE(combi.isIconBrowser());
    // The command of the list stores the list for the folder.
    ASSERT_TRUE(ZKResponderChain::tryToPerform(QStringLiteral("showListView:"), nullptr, combi.responderView()));
    EXPECT_TRUE(combi.isListBrowser());
    EXPECT_EQ(ZKDirectoryAttributesStore::sharedInstance().viewStyle(ZKFileDesc::descNoResolve(d.abs("one"))->dictionaryKey(), 7),
              int(ZKBrowserViewStyleList));
    ZKBrowserTabViewItem::registerBrowserFactory(ZKBrowserViewStyleIcon, nullptr);
}

TEST_F(IconViewTest, GroupsArePaintedAsBandsThatFoldAndPicturesShowThumbnails)
{
    // Grouped by kind: a band per kind; pictures show their content.
    QImage picture(120, 80, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 30));
    ASSERT_TRUE(picture.save(d.abs("red.png"), "PNG"));
    auto options = vc->iconViewOptionsModel();
    options->setShowIconPreview(true);
    options->setShowItemInfo(true);
    options->setArrangeOrder(ZKAttributeKind);
    // Folder, text and picture are three kinds at least, and red.png is the sixth item. Both are
    // waited for, because the new file and the new grouping may arrive in separate updates.
    ASSERT_TRUE(waitUntil([&] { return view->numberOfGroups() >= 3 && view->numberOfItems() == 6; }))
        << view->numberOfGroups() << " " << names().join(',').toStdString();
    ZKIconViewDataMgr *mgr = vc->iconDataMgr();
    // The bands cover the items: each group's first item sits below its band.
    for (int g = 0; g < view->numberOfGroups(); ++g) {
        const ZKIconViewGroup &group = mgr->groups().at(g);
        // A group without items has no first item whose frame could be looked at.
        if (group.length == 0)
            continue;
        const QRectF first = view->itemFrameAtIndex(group.location);
        EXPECT_GE(first.top(), ZKIconView::kGroupBandHeight) << g;
        // Eight points from the left and half a band's height above the first item: a spot on the
        // disclosure button. The call gives the group's index there, so 0 or more means a hit.
        EXPECT_GE(view->groupDisclosureAtPoint(QPointF(8, first.top() - ZKIconView::kGroupBandHeight / 2)), 0) << g;
    }
    // The red picture's thumbnail arrives and is drawn instead of the type icon.
    const qsizetype red = indexOf("red.png");
    ASSERT_GE(red, 0);
    // The test's own icons are dark blue discs, so this exact red in the middle can only come from
    // the picture. A picture of 120 by 80 fitted into a square leaves bars at its edges, but
    // covers the middle.
    ASSERT_TRUE(waitUntil([&] {
        QRectF icon;
        view->getRectsForItemAtIndex(red, &icon, nullptr, nullptr);
        const QImage shot = vp()->grab().toImage();
        return shot.pixelColor(at(icon.center())) == QColor(200, 30, 30);
    }));
    select({"red.png", "alpha.txt"});
    const QString shot = testRoot() + QStringLiteral("/iconview-groups.png");   // never into the checkout
    EXPECT_TRUE(window.grab().save(shot, "PNG")) << shot.toStdString();

    // A click on a band's disclosure button folds the group: its items take no room and no clicks.
    const ZKIconViewGroup group = mgr->groups().at(mgr->groups().size() - 1);
    // The band ends one cell spacing above its first item, so both heights come off the item's
    // top. This is taken before the click, because a folded item has an empty frame.
    const double bandTop = view->itemFrameAtIndex(group.location).top() - ZKIconView::kGroupBandHeight - ZKIconView::kIntercellSpacing;
    const double height = view->contentHeight();
    click(at(QPointF(10, bandTop + ZKIconView::kGroupBandHeight / 2)));
    EXPECT_TRUE(view->isGroupCollapsed(mgr->groups().size() - 1));
    EXPECT_LT(view->contentHeight(), height);
    EXPECT_TRUE(view->itemFrameAtIndex(group.location).isEmpty());
    // The rectangle is larger than the contents, so what is missing from the result is missing
    // because it is folded. The items still count in numberOfItems, and their indexes stay as they
    // were.
    EXPECT_TRUE(view->indexesIntersectingRect(QRectF(0, 0, 5000, 5000)).size() == view->numberOfItems() - group.length);
    // Changing the options while shown installs new listing settings; painting goes on with them.
    options->setBoldFolders(!options->boldFolders());
    EXPECT_FALSE(vp()->grab().isNull());
}

TEST_F(IconViewTest, ArrivingThumbnailsShowOnScreenAsAFullRepaintWouldDrawThem)
{
    // Pictures arriving repaint only their part of the cell: what the screen shows afterwards is
    // what drawing the whole view anew gives, names and selection included.
    const struct {
        const char *name;
        QColor color;
    } pictures[] = {{"red.png", QColor(200, 30, 30)}, {"blue.png", QColor(30, 30, 200)}, {"green.png", QColor(30, 160, 30)}};
    for (const auto &p : pictures) {
        QImage picture(120, 80, QImage::Format_RGB32);
        picture.fill(p.color);
        ASSERT_TRUE(picture.save(d.abs(p.name), "PNG"));
    }
    vc->iconViewOptionsModel()->setShowIconPreview(true);
    vc->iconViewOptionsModel()->setShowItemInfo(true);
    ASSERT_TRUE(waitUntil([&] { return view->numberOfItems() == 8; })) << names().join(',').toStdString();
    select({"red.png", "beta.txt"});
    // The whole window is captured below, so the viewport's place in it is needed to cut out its
    // part.
    const QPoint origin = vp()->mapTo(&window, QPoint(0, 0));
    // Reads what has really been painted to the window so far. Grabbing the viewport would draw it
    // anew, and so hide a part that a small repaint had missed.
    const auto screen = [&] { return window.screen()->grabWindow(window.winId()).toImage().copy(QRect(origin, vp()->size())); };
    // The pictures may arrive one by one, so the comparison waits until each has its own colour in
    // the middle of its icon.
    ASSERT_TRUE(waitUntil([&] {
        const QImage shown = screen();
        for (const auto &p : pictures)
            if (shown.pixelColor(at(rectOf(QString::fromLatin1(p.name), true).center())) != p.color)
                return false;
        return true;
    }));
    // Both images are brought to one format, so that they can differ only by what was drawn.
    const QImage shown = screen().convertToFormat(QImage::Format_RGB32);
    const QImage drawn = vp()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), drawn.size());
    for (const auto &p : pictures) {
        // From content to viewport coordinates by taking off the scroll position, then rounded
        // outwards so that the edges of the letters are included.
        const QRect name = rectOf(QString::fromLatin1(p.name), false).translated(-view->visibleContentRect().topLeft()).toAlignedRect();
        // The names are compared one by one before the whole view, so that a failure says which
        // cell is wrong.
        EXPECT_EQ(shown.copy(name), drawn.copy(name)) << p.name;
    }
    EXPECT_EQ(shown, drawn);
}

TEST_F(IconViewTest, ListingSettingsRedrawTheShownItemsInPlace)
{
    // The shared pointers are kept and compared later: the same objects must still be shown, not
    // new ones for the same files.
    const QList<ZKFileServerItemPtr> before = [&] {
        QList<ZKFileServerItemPtr> out;
        for (qsizetype i = 0; i < view->numberOfItems(); ++i)
            out << view->itemAtIndex(i);
        return out;
    }();
    select({"beta.txt"});
    // The name's rectangle is in content coordinates. Moving it by the viewport position of the
    // content's origin gives the part of the viewport to grab.
    auto nameShot = [&] { return vp()->grab(rectOf("folder", false).toAlignedRect().translated(at(QPointF()))).toImage(); };
    const QImage plain = nameShot();
    auto options = vc->iconViewOptionsModel();
    options->setBoldFolders(!options->boldFolders());
    // The folder's name is drawn again in its new weight, with the same items and selection.
    ASSERT_TRUE(waitUntil([&] { return nameShot() != plain; }));
    for (qsizetype i = 0; i < view->numberOfItems(); ++i)
        EXPECT_EQ(view->itemAtIndex(i), before.value(i)) << i;
    EXPECT_EQ(selectedNames(), QStringList{"beta.txt"});
}

TEST_F(IconViewTest, LabelColoursShowBesideTheNamesOnceTheTagsAreRead)
{
    // A file with the Red label comes into the folder (made aside, then moved in with its tags).
    QTemporaryDir aside(d.path() + QStringLiteral("/../aside-XXXXXX"));
    const QString made = aside.filePath(QStringLiteral("tagged.txt"));
    QFile file(made);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Tags are kept in extended attributes, so this needs a file system that supports them for
    // users; the message says so on failure.
    ASSERT_TRUE(QOTags::setTags(QFile::encodeName(made), {QStringLiteral("Red")})) << "user extended attributes";
    // A rename within one file system keeps the extended attributes. That is why the temporary
    // folder is made next to the watched one: a move between file systems would become a plain
    // copy without them.
    ASSERT_TRUE(QFile::rename(made, d.abs("tagged.txt")));
    ASSERT_TRUE(waitUntil([&] { return view->numberOfItems() == 6; }));
    const QColor red = ZKLabelColorMgr::sharedInstance()->fillColor(QOTags::labelForTag(QStringLiteral("Red")));
    ASSERT_TRUE(red.isValid());
    // Looks for the exact fill colour, so blended pixels at the edges do not count and one full
    // pixel of the label is enough.
    auto showsRed = [&](const QString &name) {
        const QImage shot = vp()->grab(rectOf(name, false).toAlignedRect().translated(at(QPointF()))).toImage();
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixelColor(x, y) == red)
                    return true;
        return false;
    };
    struct Case {
        const char *name;
        bool labelled;
    };
    // The labelled file comes first on purpose. Once its colour has shown, the tags have had time
    // to be read, so finding no red beside alpha.txt means something; checked first, it would pass
    // merely for being early.
    for (const Case c : {Case{"tagged.txt", true}, Case{"alpha.txt", false}}) {
        if (c.labelled)
            EXPECT_TRUE(waitUntil([&] { return showsRed(c.name); })) << c.name;
        else
            EXPECT_FALSE(showsRed(c.name)) << c.name;
    }
}

TEST_F(IconViewTest, RightClicksOnIconsAndBesideThemShowTheContextualMenuOfTheSelection)
{
    QMenu *menu = view->menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu, vc->contextualMenu()->qmenu());
    QWidget *target = nullptr;
    ASSERT_NE(vc->contextualMenuHelper(vc->contextualMenu(), &target), nullptr);
    EXPECT_EQ(target, view);
    // Lists each entry by its action, or by its text where it has none, so the checks do not
    // depend on the wording of the titles. Separators are left out.
    const auto menuActions = [](const QMenu *m) {
        QStringList out;
        for (QAction *a : m->actions())
            if (!a->isSeparator())
                out << (ZKMenuItemAction(a).isEmpty() ? a->text() : ZKMenuItemAction(a));
        return out;
    };
    struct Case {
        const char *what;
        QPoint point;
        QContextMenuEvent::Reason reason;
        bool shown;
        QStringList selected;   // afterwards
        QStringList present, absent;
    };
    // The points are worked out once, before the first case. That holds because the cases change
    // only the selection and not the layout.
    const Case cases[] = {
        {"a file's icon", iconPoint("gamma.txt"), QContextMenuEvent::Mouse, true, {"gamma.txt"}, {"makeSymbolicLinkAction:", "showGetInfoPanelAction:"}, {"newFolderAction:"}},
        {"a folder's name", namePoint("folder"), QContextMenuEvent::Mouse, true, {"folder"}, {"openInTabAction:"}, {"newFolderAction:"}},
        {"the empty space", emptyPoint(), QContextMenuEvent::Mouse, true, {}, {"newFolderAction:", "paste:"}, {"makeSymbolicLinkAction:"}},
        {"the keyboard's menu key", iconPoint("beta.txt"), QContextMenuEvent::Keyboard, false, {"alpha.txt"}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.reason == QContextMenuEvent::Mouse) {
            QTest::mousePress(vp(), Qt::RightButton, {}, c.point);
            QTest::mouseRelease(vp(), Qt::RightButton, {}, c.point);
        } else {
            // No mouse press comes before the menu key, so the selection is set here to an item
            // other than the one under the point. If the event wrongly selected by position,
            // beta.txt would show up.
            select({"alpha.txt"});
        }
        // The menu is asked for by an event of its own, after the mouse events that set the
        // selection the menu is built for.
        QContextMenuEvent event(c.reason, c.point, vp()->mapToGlobal(c.point));
        QApplication::sendEvent(vp(), &event);
        EXPECT_EQ(menu->isVisible(), c.shown);
        EXPECT_EQ(selectedNames(), c.selected);
        const QStringList got = menuActions(menu);
        for (const QString &a : c.present)
            EXPECT_TRUE(got.contains(a)) << a.toStdString() << " in " << got.join(',').toStdString();
        for (const QString &a : c.absent)
            EXPECT_FALSE(got.contains(a)) << a.toStdString();
        // Closed after each case, so that the next check of its visibility speaks of its own
        // event. The keyboard case expects no menu and would fail with an earlier one still open.
        menu->close();
    }

    // The window's action menu asks the focused icons for the same items.
    select({"beta.txt", "gamma.txt"});
    ZKActionPopUpMenuQuery query;
    ASSERT_TRUE(ZKResponderChain::tryToPerform(ZKActionPopUpMenu::kProviderAction, &query, view));
    ASSERT_TRUE(query.menu);
    // The menu is handed to whoever asked, so it is taken over here and deleted at the end of the
    // test.
    std::unique_ptr<QMenu> provided(query.menu.data());
    EXPECT_EQ(query.numSelected, 2);
    // Comparing needs more than one file, so this entry shows that the menu was made for the two
    // selected files.
    EXPECT_TRUE(menuActions(provided.get()).contains("compareItemsAction:"));
}
