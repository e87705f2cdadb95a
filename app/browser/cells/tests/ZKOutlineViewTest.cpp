// The outline view bases on the offscreen platform: wrapping keys, expanding keys, hit tests on
// the name cell, clicks, rubber bands, drags from the view, drop targets with spring-loading,
// grid lines, the selection highlight and the name column index; and a screenshot of a list.

#include "ListFixture.h"
#include "TestDir.h"
#include "ZKDragInfo.h"
#include "ZKIconImager.h"
#include "ZKUserDefaults.h"

#include <QApplication>
#include <QDrag>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <functional>
#include <ostream>
#include <gtest/gtest.h>

using namespace listfixture;

namespace {

// Ends every drag at once with a copy, recording what it carried.
class TestOutlineView : public ZKOutlineView {
public:
    Qt::DropAction beginDraggingSession(QDrag *drag) override
    {
        ++drags;
        dragUrls = drag->mimeData()->urls().size();
        return Qt::CopyAction;
    }
    // Drops: folders take moves and may spring open; the view's own folder takes copies.
    ZKDragOperation dropInfoIsValidOnIndex(const ZKDragInfoPtr &, qint64 row) override
    {
        if (row == -1)
            return ZKDragOperationCopy;
        return isFolder(row) ? ZKDragOperationMove : ZKDragOperationNone;
    }
    bool canSpringLoadRowIndex(qint64 row, const ZKDragInfoPtr &) override { return isFolder(row); }
    void springLoadFolderAtRow(qint64 row) override { sprung.append(row); }
    bool isFolder(qint64 row) const
    {
        auto *m = static_cast<ZKFileOutlineModel *>(model());
        const ZKFileServerItemPtr item = m->itemForIndex(indexAtRow(row));
        return item && item->hasChildren();
    }

    int drags = 0;
    qsizetype dragUrls = 0;
    QList<qint64> sprung;
};

struct ListTest : ::testing::Test {
    TestDir dir;
    ZKFileOutlineModel model;
    ListDelegate delegate{&model};
    TestOutlineView view;

    void SetUp() override
    {
        model.setColumnIdentifiers(standardColumns());
        model.setRootItems(makeSampleItems(dir.abs("list"), sampleEntries()));
        model.setChildrenProvider([](const ZKFileServerItemPtr &folder) {
            const QString inner = folder->desc()->path() + QStringLiteral("/inner");
            return makeSampleItems(inner, {{QStringLiteral("sub"), true}, {QStringLiteral("child.txt"), false, 10}});
        });
        view.setModel(&model);
        view.setDelegate(&delegate);
        view.resize(980, 600);
        sizeColumns(&view);
        view.show();
        QApplication::setActiveWindow(&view);
        view.setFocus();
        QCoreApplication::processEvents();
    }
    void TearDown() override { view.clearDelegate(); }

    QPointF rowPoint(qint64 row, double x) const { return QPointF(x, row * 18.0 + 9); }
    void press(const QPointF &p, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::mousePress(view.viewport(), Qt::LeftButton, mods, p.toPoint());
    }
    void move(const QPointF &p) { QTest::mouseMove(view.viewport(), p.toPoint()); }
    void release(const QPointF &p, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, mods, p.toPoint());
    }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(&view, Qt::Key(k), mods); }
    QList<qint64> selected() const { return view.selectedRowIndexes(); }
};

} // namespace

TEST_F(ListTest, RowsAreNumberedDownTheVisibleTree)
{
    EXPECT_EQ(view.numberOfRows(), 20);
    EXPECT_EQ(view.rowAtPoint(rowPoint(3, 40)), 3);
    EXPECT_EQ(view.rectOfRow(3).y(), 54);
    EXPECT_EQ(view.frameOfCellAtColumn(0, 0), QRectF(20, 0, 280, 18));   // past the disclosure
    EXPECT_EQ(view.frameOfCellAtColumn(1, 0), QRectF(300, 0, 150, 18));
    view.expand(view.indexAtRow(1));   // "Contracts": its two children follow it
    EXPECT_EQ(view.numberOfRows(), 22);
    EXPECT_EQ(view.levelForRow(2), 1);
    EXPECT_EQ(view.frameOfCellAtColumn(0, 2).x(), 40);
    EXPECT_EQ(model.itemForIndex(view.indexAtRow(4))->desc()->name(), QStringLiteral("Design notes.md"));
    EXPECT_EQ(view.rowForIndex(view.indexAtRow(4)), 4);
    EXPECT_EQ(view.rowAtPoint(QPointF(10, 22 * 18 + 3)), -1);
}

TEST_F(ListTest, SelectedRowsFollowTheirItemsAsFoldersOpenAndClose)
{
    view.selectRowIndexes({5, 3, 4, 3}, false);
    view.deselectRow(4);
    EXPECT_EQ(selected(), QList<qint64>({3, 5}));
    const QString third = model.itemForIndex(view.indexAtRow(3))->desc()->name();
    view.expand(view.indexAtRow(1));   // two rows come in above the selection
    EXPECT_EQ(selected(), QList<qint64>({5, 7}));
    EXPECT_EQ(view.numberOfSelectedRows(), 2);
    EXPECT_TRUE(view.isRowSelected(5));
    EXPECT_FALSE(view.isRowSelected(3));
    EXPECT_EQ(model.itemForIndex(view.indexAtRow(5))->desc()->name(), third);
    view.selectRowIndexes({2}, true);   // a child of the open folder
    EXPECT_EQ(selected(), QList<qint64>({2, 5, 7}));
    view.collapse(view.indexAtRow(1));   // the child is no row any more
    EXPECT_EQ(selected(), QList<qint64>({3, 5}));
    view.clearSelection();
    EXPECT_EQ(view.numberOfSelectedRows(), 0);
    EXPECT_FALSE(view.isRowSelected(3));
}

TEST_F(ListTest, UpAndDownWrapOnlyWhenAsked)
{
    view.resize(980, 200);
    QCoreApplication::processEvents();
    view.selectRowIndexes({0}, false);
    key(Qt::Key_Up);   // "kArrowKeysLoopAround" unset: the view's own handling, no wrap
    EXPECT_EQ(selected(), QList<qint64>{0});

    ZKUserDefaults::standardUserDefaults().setBool(kArrowKeysLoopAround, true);
    key(Qt::Key_Up);
    EXPECT_EQ(selected(), QList<qint64>{19});
    EXPECT_GT(view.verticalScrollBar()->value(), 0);   // scrolled to it
    key(Qt::Key_Down);
    EXPECT_EQ(selected(), QList<qint64>{0});
    view.selectRowIndexes({19}, false);
    key(Qt::Key_Down, Qt::ShiftModifier);   // Shift never wraps
    EXPECT_EQ(selected(), QList<qint64>{19});

    // The column view asks for the target and selects it itself.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    qint64 target = -1;
    EXPECT_TRUE(ZKFileOutlineView::handledLoopAroundKeyDown(&down, &view, &target));
    EXPECT_EQ(target, 0);
    EXPECT_EQ(selected(), QList<qint64>{19});
    view.selectRowIndexes({4, 5}, false);
    EXPECT_FALSE(ZKFileOutlineView::handledLoopAroundKeyDown(&down, &view, &target));   // two rows selected
}

TEST_F(ListTest, SeveralSelectedRowsCollapseToTheNextOrPreviousRow)
{
    model.setRootItems(makeSampleItems(dir.abs("eight"), sampleEntries().mid(0, 8)));
    ASSERT_EQ(view.numberOfRows(), 8);
    struct Case { int key; QList<qint64> from; QList<qint64> to; };
    const Case cases[] = {
        {Qt::Key_Down, {3, 7}, {0}},
        {Qt::Key_Up, {3, 7}, {2}},
        {Qt::Key_Up, {0, 5}, {7}},
        {Qt::Key_Down, {1, 2}, {3}},
    };
    for (const Case &c : cases) {
        view.selectRowIndexes(c.from, false);
        key(c.key);
        EXPECT_EQ(selected(), c.to) << c.key << " from " << c.from.first();
    }
}

TEST_F(ListTest, CtrlOrShiftWithRightExpandsEverySelectedFolder)
{
    view.selectRowIndexes({1, 3}, false);   // "Contracts" and "Holiday photos"
    key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_TRUE(view.isExpanded(model.index(1, 0)));
    EXPECT_TRUE(view.isExpanded(model.index(3, 0)));
    EXPECT_EQ(view.numberOfRows(), 24);
    key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_FALSE(view.isExpanded(model.index(1, 0)));
    EXPECT_FALSE(view.isExpanded(model.index(3, 0)));
}

TEST_F(ListTest, HitTestsFindTheIconTheNameAndTheButton)
{
    delegate.actionButtonStyle = ZKFileTableCell::HotspotButton;
    using Hit = ZKFileOutlineHelper::Hit;
    struct Case { const char *what; QPointF at; Hit hit; };
    const Case cases[] = {
        {"icon", rowPoint(0, 34), {0, 0, true, false, false}},
        {"gap between icon and name", rowPoint(0, 44), {0, 0, false, true, false}},
        {"name", rowPoint(2, 60), {2, 0, false, true, false}},
        {"action button", rowPoint(2, 291), {2, 0, false, false, true}},
        {"name cell, past a short name", rowPoint(9, 200), {9, 0, false, false, false}},   // "README"
        {"a date: every text column has name cells", rowPoint(0, 320), {0, 1, false, true, false}},
        {"stars: not a name cell", rowPoint(0, 700), {0, 4, false, false, false}},
        {"the disclosure area", rowPoint(1, 10), {-1, -1, false, false, false}},
        {"below the last row", QPointF(60, 20 * 18 + 5), {-1, -1, false, false, false}},
    };
    for (const Case &c : cases) {
        const Hit h = view.helper()->findClickedItem(c.at);
        EXPECT_EQ(h.row, c.hit.row) << c.what;
        EXPECT_EQ(h.column, c.hit.column) << c.what;
        EXPECT_EQ(h.icon, c.hit.icon) << c.what;
        EXPECT_EQ(h.text, c.hit.text) << c.what;
        EXPECT_EQ(h.actionButton, c.hit.actionButton) << c.what;
    }
    QRectF icon, text, button;
    view.helper()->rectsForRow(0, 0, &icon, &text, false, &button);
    EXPECT_EQ(icon, QRectF(26, 1, 16, 16));
    EXPECT_EQ(text, QRectF(42, 0, 240, 18));
    EXPECT_EQ(button, QRectF(282, 0, 18, 18));
    view.helper()->rectsForRow(0, 4, &icon, &text, false, &button);   // not a name cell: nothing
    EXPECT_TRUE(text.isNull());
}

TEST_F(ListTest, ClicksSelectAndAClickBelowTheRowsClearsTheSelection)
{
    press(rowPoint(4, 60));
    release(rowPoint(4, 60));
    EXPECT_EQ(selected(), QList<qint64>{4});
    press(rowPoint(6, 60), Qt::ShiftModifier);
    release(rowPoint(6, 60), Qt::ShiftModifier);
    EXPECT_EQ(selected(), (QList<qint64>{4, 5, 6}));
    EXPECT_GE(delegate.selectionNotices, 2);
    const QPointF below(60, 20 * 18 + 8);
    press(below);
    release(below);
    EXPECT_TRUE(selected().isEmpty());
}

TEST_F(ListTest, DoubleClicksInARowAreItsDoubleAction)
{
    QList<qint64> actions;
    QObject::connect(&view, &ZKFileOutlineView::doubleAction, [&](qint64 row) { actions << row; });
    const auto doubleClick = [&](const QPointF &p, bool firstPress) {
        if (firstPress) {
            press(p);
            release(p);
        }
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, p.toPoint());
        release(p);
    };
    doubleClick(rowPoint(4, 60), true);   // as Qt reports one: press, release, double click, release
    EXPECT_EQ(actions, QList<qint64>{4});
    // Qt did not see the first press (it went to a rename or an icon button): still the action.
    doubleClick(rowPoint(6, 60), false);
    EXPECT_EQ(actions, (QList<qint64>{4, 6}));
    // In the indentation Qt takes such a double click for a press and hands it back to the view
    // while the helper still holds it: the view's own handling takes it (it selects), no action.
    doubleClick(rowPoint(7, 5), false);
    EXPECT_EQ(actions, (QList<qint64>{4, 6}));
    EXPECT_EQ(selected(), QList<qint64>{7});
    doubleClick(QPointF(60, 20 * 18 + 8), true);   // below the rows
    EXPECT_EQ(actions.size(), 2);
}

TEST_F(ListTest, RubberBandsSelectWhatTheyCross)
{
    // From below the last row up to row 2, a line no wider than a point through the icons.
    const QPointF start(34, 20 * 18 + 8);
    press(start);
    move(start + QPointF(0, -2));   // within the drag slop: nothing yet
    EXPECT_EQ(view.helper()->rubberband(), nullptr);
    move(QPointF(34, 200));
    ASSERT_NE(view.helper()->rubberband(), nullptr);
    move(QPointF(34, 40));
    QList<qint64> expected;
    for (qint64 r = 2; r < 20; ++r)
        expected.append(r);
    EXPECT_EQ(selected(), expected);
    release(QPointF(34, 40));
    EXPECT_EQ(view.helper()->rubberband(), nullptr);
    EXPECT_EQ(selected(), expected);

    // With Shift, the rows under the band flip against the selection the drag began with.
    view.selectRowIndexes({3, 5}, false);
    press(rowPoint(4, 200), Qt::ShiftModifier);   // in row 4's name cell, off its name: a band
    move(rowPoint(3, 150));
    move(rowPoint(2, 30));
    EXPECT_EQ(selected(), (QList<qint64>{2, 4, 5}));
    release(rowPoint(2, 30), Qt::ShiftModifier);
    EXPECT_EQ(selected(), (QList<qint64>{2, 4, 5}));
}

TEST_F(ListTest, DraggingARowDragsItOrTheSelection)
{
    view.selectRowIndexes({0, 1}, false);
    press(rowPoint(6, 60));   // an unselected row: only it, the selection stays
    move(rowPoint(6, 80));
    EXPECT_EQ(view.drags, 1);
    EXPECT_EQ(delegate.writtenNames, QStringList{QStringLiteral("Invoice 0117.pdf")});
    EXPECT_EQ(view.dragUrls, 1);
    EXPECT_EQ(selected(), (QList<qint64>{0, 1}));
    EXPECT_EQ(delegate.events, (QStringList{"dragStarted", "dragEnded", QStringLiteral("operation %1").arg(int(ZKDragOperationCopy))}));
    release(rowPoint(6, 80));
    EXPECT_EQ(selected(), (QList<qint64>{0, 1}));

    press(rowPoint(0, 60));   // a selected row: every selected row
    move(rowPoint(0, 80));
    EXPECT_EQ(view.drags, 2);
    EXPECT_EQ(delegate.writtenNames, (QStringList{QStringLiteral("Budget 2024.ods"), QStringLiteral("Contracts")}));
    release(rowPoint(0, 80));
}

TEST_F(ListTest, TheActionButtonActsWhenReleasedOverIt)
{
    delegate.actionButtonStyle = ZKFileTableCell::HotspotButton;
    delegate.trackActionButton = true;
    const QPointF button = rowPoint(2, 291);
    press(button);
    EXPECT_EQ(selected(), QList<qint64>{2});   // the row is selected at once
    move(button + QPointF(0, 40));
    release(button + QPointF(0, 40));
    EXPECT_TRUE(delegate.events.isEmpty());
    press(button);
    move(button + QPointF(0, 40));
    move(button);
    release(button);
    EXPECT_EQ(delegate.events, QStringList{QStringLiteral("action")});
}

TEST_F(ListTest, IconClicksAreButtonClicksUnlessTheyDrag)
{
    delegate.trackIconButton = true;
    press(rowPoint(3, 34));
    release(rowPoint(3, 34));
    EXPECT_EQ(selected(), QList<qint64>{3});
    EXPECT_TRUE(delegate.events.isEmpty());   // on a later turn of the event loop
    EXPECT_TRUE(QTest::qWaitFor([&] { return (delegate.events) == (QStringList{QStringLiteral("icon")}); }, 5000)) << "delegate.events";
    delegate.events.clear();
    press(rowPoint(5, 34));
    move(rowPoint(5, 60));
    release(rowPoint(5, 60));
    EXPECT_EQ(view.drags, 1);
    EXPECT_FALSE(delegate.events.contains(QStringLiteral("icon")));
}

TEST_F(ListTest, DropTargetsFollowTheDragAndSpringOpen)
{
    qint64 now = 1000000;
    view.springLoadedHelper()->setClock([&] { return now; });
    const double T = view.springLoadedHelper()->interval() * 1000;
    const ZKDragInfoPtr info = ZKDragInfo::dragInfo({ZKFileDesc::descNoResolve(dir.file("dragged.txt"))}, ZKDragOperationEvery);
    auto over = [&](qint64 row, QPointF global = QPointF(500, 500)) {
        return view.draggingUpdated(info, rowPoint(row, 60), global + QPointF(0, row * 18));
    };
    EXPECT_EQ(view.draggingEntered(info), ZKDragOperationGeneric);

    EXPECT_EQ(over(0), ZKDragOperationCopy);   // a file: the drop goes to the view's folder
    EXPECT_EQ(view.dragTargetIndex(), -1);
    EXPECT_TRUE(view.dragDropIndicatorClient()->drawDragDropIndicator());

    EXPECT_EQ(over(1), ZKDragOperationMove);   // a folder
    EXPECT_EQ(view.dragTargetIndex(), 1);
    EXPECT_FALSE(view.drawDragTargetIndexSelected());
    now += qint64(T * 0.8);
    over(1);   // still there, in the last quarter: it flashes
    EXPECT_TRUE(view.drawDragTargetIndexSelected());
    EXPECT_EQ(view.dragTargetIndex(), 1);
    now += qint64(T * 0.3);
    over(1);   // it opens
    EXPECT_EQ(view.sprung, QList<qint64>{1});
    EXPECT_EQ(view.dragTargetIndex(), -1);
    EXPECT_EQ(over(1), ZKDragOperationCopy);   // nothing springs where it opened until the pointer moves
    EXPECT_EQ(view.dragTargetIndex(), -1);

    // Over a file inside an expanded folder, the folder is the target.
    view.expand(view.indexAtRow(3));   // "Holiday photos": "sub", "child.txt"
    EXPECT_EQ(over(5, QPointF(100, 100)), ZKDragOperationMove);   // "child.txt"
    EXPECT_EQ(view.dragTargetIndex(), 3);

    view.draggingExited();
    EXPECT_EQ(view.dragTargetIndex(), -1);
    EXPECT_FALSE(view.dragDropIndicatorClient()->drawDragDropIndicator());
    EXPECT_EQ(view.sprung, QList<qint64>{1});
}

TEST_F(ListTest, TheTargetRowShowsThroughTheNameCell)
{
    view.setDragSelection(3);
    auto *cell = dynamic_cast<ZKFileTableCell *>(view.preparedCellAtColumn(0, 3));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->dropTargetDrawState(), ZKFileTableCell::DropTarget);
    view.setInvertDragSelection(true);
    cell = dynamic_cast<ZKFileTableCell *>(view.preparedCellAtColumn(0, 3));
    EXPECT_EQ(cell->dropTargetDrawState(), ZKFileTableCell::DropTargetFlashing);
    cell = dynamic_cast<ZKFileTableCell *>(view.preparedCellAtColumn(0, 4));
    EXPECT_EQ(cell->dropTargetDrawState(), ZKFileTableCell::NotDropTarget);
    view.clearDragSelection();
    EXPECT_EQ(view.dragTargetIndex(), -1);
}

TEST_F(ListTest, TheParentRowSkipsAnExpandedSibling)
{
    view.expand(view.indexAtRow(1));   // Contracts: sub, child.txt
    view.expand(view.indexAtRow(2));   // sub: sub, child.txt
    // 0 Budget, 1 Contracts, 2 sub, 3 sub/sub, 4 sub/child.txt, 5 child.txt
    ASSERT_EQ(view.levelForRow(5), 1);
    EXPECT_EQ(view.parentRowForRow(5), 1);
    EXPECT_EQ(view.parentRowForRow(4), 2);
    EXPECT_EQ(view.parentRowForRow(1), -1);
    EXPECT_EQ(view.parentRowForRow(-1), -1);
}

TEST_F(ListTest, MovesToTheEnds)
{
    view.selectRowIndexes({17}, false);
    view.moveToEnd(true, true);
    EXPECT_EQ(selected(), (QList<qint64>{17, 18, 19}));
    view.selectRowIndexes({2}, false);
    view.moveToBeginning(true, true);
    EXPECT_EQ(selected(), (QList<qint64>{0, 1, 2}));
    view.moveToBeginning(true, false);
    EXPECT_EQ(selected(), QList<qint64>{0});
    key(Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(selected(), QList<qint64>{19});

    model.setRootItems({});
    view.moveToEnd(true, true);
    view.moveToBeginning(true, false);
    EXPECT_TRUE(selected().isEmpty());
}

TEST_F(ListTest, GridLinesStopBeforeTheLastColumn)
{
    view.setGridStyleMask(ZKOutlineView::GridVertical | ZKOutlineView::GridHorizontal);
    const QList<double> xs = view.verticalGridLines(QRectF(view.viewport()->rect()));
    EXPECT_EQ(xs, (QList<double>{299.5, 449.5, 529.5, 679.5, 769.5}));   // none after "tags"
    view.setGridStyleMask(ZKOutlineView::GridHorizontal);
    EXPECT_TRUE(view.verticalGridLines(QRectF(view.viewport()->rect())).isEmpty());
    view.setGridColor(QColor(255, 0, 0));
    const QImage img = view.viewport()->grab().toImage();
    EXPECT_EQ(img.pixel(600, 17), qRgb(255, 0, 0));   // under row 0
    EXPECT_NE(img.pixel(600, 9), qRgb(255, 0, 0));
}

TEST_F(ListTest, SelectedRowsShowTheFocusedOrUnfocusedHighlight)
{
    const QPalette pal = view.palette();
    view.selectRowIndexes({2}, false);
    ASSERT_TRUE(view.hasFocus());
    const QColor focused = view.highlightColor();
    EXPECT_EQ(focused, pal.color(QPalette::Active, QPalette::Highlight));
    EXPECT_NEAR(view.highlightStripColor().alphaF(), focused.alphaF() * 0.7, 0.001);
    QImage img = view.viewport()->grab().toImage();
    EXPECT_EQ(img.pixel(5, 2 * 18 + 8), focused.rgb());   // left of the cells, in the indentation

    QLineEdit other;
    other.show();
    QApplication::setActiveWindow(&other);
    other.setFocus();
    QCoreApplication::processEvents();
    ASSERT_FALSE(view.hasFocus());
    EXPECT_EQ(view.highlightColor(), pal.color(QPalette::Inactive, QPalette::Highlight));
    img = view.viewport()->grab().toImage();
    EXPECT_EQ(img.pixel(5, 2 * 18 + 8), pal.color(QPalette::Inactive, QPalette::Highlight).rgb());
}

TEST_F(ListTest, TheNameColumnIsFoundAgainWhenColumnsChange)
{
    ZKFileOutlineHelper *helper = view.helper();
    EXPECT_EQ(helper->nameColumnIndex(), 0);
    model.insertColumnIdentifier(0, QStringLiteral("comment"));   // before the name column
    EXPECT_EQ(helper->nameColumnIndex(), 1);
    model.removeColumnIdentifier(0);
    EXPECT_EQ(helper->nameColumnIndex(), 0);
    view.header()->moveSection(0, 2);
    EXPECT_EQ(helper->nameColumnIndex(), 2);
    model.setColumnIdentifiers({QStringLiteral("date"), QStringLiteral("size")});
    EXPECT_EQ(helper->nameColumnIndex(), -1);
    view.selectRowIndexes({0}, false);
    EXPECT_TRUE(helper->imageForSelection().isNull());   // no name column, no image
}

TEST_F(ListTest, TheSelectionImageShowsTheSelectedNames)
{
    view.selectRowIndexes({0, 2}, false);
    QPoint corner;
    const QPixmap image = view.helper()->imageForSelection(&corner);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.deviceIndependentSize(), QSizeF(view.rectOfSelectedRows().size()));
    EXPECT_EQ(corner, view.viewport()->mapToGlobal(QPoint(0, 3 * 18)));
    EXPECT_FALSE(view.helper()->drawCellsForDragImage());
    // The names are drawn in the rows of the selection, and nothing in the row between them.
    const QImage img = image.toImage();
    const auto inked = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y).alpha() > 0)
                    return true;
        return false;
    };
    const double dpr = image.devicePixelRatio();
    EXPECT_TRUE(inked(0, int(18 * dpr)));
    EXPECT_FALSE(inked(int(18 * dpr), int(36 * dpr)));
    EXPECT_TRUE(inked(int(36 * dpr), img.height()));
}

TEST_F(ListTest, APopulatedListLooksLikeAFileList)
{
    ZKUserDefaults::standardUserDefaults().setInteger(kQOLabelsDisplayMode, 0);
    view.setAlternatingRowColors(true);
    view.resize(1000, 420);
    view.selectRowIndexes({4, 5}, false);
    view.expand(view.indexAtRow(3));
    QCoreApplication::processEvents();
    const QImage shot = view.grab().toImage();
    // Many colours: icons, text, labels, highlight.
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 3)
        for (int x = 0; x < shot.width(); x += 3)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 50);
    const QString path = QStringLiteral(OMBRIX_CELLS_SCREENSHOT_DIR "/list-screenshot.png");
    ASSERT_TRUE(shot.save(path));
    std::printf("list screenshot: %s\n", qPrintable(path));
}

namespace {

// Reads what the item view's own drag start reads, and records how the item view asks for edits
// (a click on a row it found selected at the press asks with SelectedClicked).
class ReadingOutlineView : public ZKOutlineView {
public:
    using ZKOutlineView::selectedIndexes;
    QList<int> editTriggers;

protected:
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override
    {
        if (event)
            editTriggers << int(trigger);
        return ZKOutlineView::edit(index, trigger, event);
    }
};

// What a view's selection is: the selection model's own rows (read past the view, so that nothing
// is filled for the reading), the view's rows and the current row.
struct SelectionState {
    QList<qint64> modelRows;
    QList<qint64> viewRows;
    qint64 viewCount = 0;
    qint64 current = -1;
    bool operator==(const SelectionState &) const = default;
};

SelectionState stateOf(ZKFileOutlineView &view)
{
    SelectionState s;
    for (const QModelIndex &i : static_cast<QAbstractItemView &>(view).selectionModel()->selectedRows())
        s.modelRows << view.rowForIndex(i);
    std::sort(s.modelRows.begin(), s.modelRows.end());
    s.viewRows = view.selectedRowIndexes();
    s.viewCount = view.numberOfSelectedRows();
    s.current = view.rowForIndex(view.currentIndex());
    return s;
}

std::ostream &operator<<(std::ostream &os, const SelectionState &s)
{
    const auto list = [&](const QList<qint64> &rows) {
        QStringList out;
        for (qint64 r : rows)
            out << QString::number(r);
        os << '[' << out.join(QLatin1Char(',')).toStdString() << ']';
    };
    os << "model ";
    list(s.modelRows);
    os << " view ";
    list(s.viewRows);
    return os << " (" << s.viewCount << ") current " << s.current;
}

// Two views over one list of 200 files: one is handed many scattered selected runs for the next
// turn, the other gets them in its selection model at once.
struct PendingSelectionTest : ::testing::Test {
    TestDir dir;
    ZKFileOutlineModel model;
    ListDelegate deferredDelegate{&model}, directDelegate{&model};
    ReadingOutlineView deferred, direct;
    std::vector<std::pair<qint64, qint64>> runs;   // every third row

    void SetUp() override
    {
        model.setColumnIdentifiers(standardColumns());
        model.setRootItems(makeManyItems(dir.abs("many"), 200));
        for (qint64 r = 0; r < 200; r += 3)
            runs.emplace_back(r, r);
        for (auto [view, delegate] : {std::pair{&deferred, &deferredDelegate}, {&direct, &directDelegate}}) {
            view->setModel(&model);
            view->setDelegate(delegate);
            view->resize(980, 600);
            sizeColumns(view);
            view->show();
        }
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        deferred.clearDelegate();
        direct.clearDelegate();
    }
    // Both views: the runs selected and row `current` current.
    void handOver(const std::vector<std::pair<qint64, qint64>> &selected, qint64 current)
    {
        for (ZKFileOutlineView *view : {static_cast<ZKFileOutlineView *>(&deferred), static_cast<ZKFileOutlineView *>(&direct)})
            static_cast<QAbstractItemView *>(view)->selectionModel()->setCurrentIndex(view->indexAtRow(current),
                                                                                     QItemSelectionModel::NoUpdate);
        deferred.replaceSelectionWithRootRunsQuietly(selected);
        QItemSelection ranges;
        for (const auto &[first, last] : selected)
            ranges.select(model.index(int(first), 0), model.index(int(last), model.columnCount() - 1));
        direct.replaceSelectionQuietly(ranges, &selected);
    }
};

} // namespace

// Whatever reads the selection model before the next turn (the item view's own mouse and key
// handling, a drag's indexes, the view's functions, a new selection, a reset) sees the selection
// the view shows, and after the turn nothing more changes: the same as a selection model that
// took the runs at once.
TEST_F(PendingSelectionTest, ReadersBeforeTheNextTurnSeeTheSelectionAsIfTakenAtOnce)
{
    const auto point = [](qint64 row) { return QPoint(400, int(row) * 18 + 9); };
    const auto click = [&](ZKFileOutlineView &view, qint64 row, Qt::KeyboardModifiers mods) {
        QTest::mousePress(view.viewport(), Qt::LeftButton, mods, point(row));
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, mods, point(row));
    };
    std::vector<std::pair<qint64, qint64>> others;
    for (qint64 r = 1; r < 200; r += 3)
        others.emplace_back(r, r);
    struct Case {
        const char *what;
        std::function<void(ReadingOutlineView &)> read;
    };
    const std::vector<Case> cases = {
        {"a click on a row not selected", [&](ReadingOutlineView &v) { click(v, 4, {}); }},
        {"a click on a selected row", [&](ReadingOutlineView &v) { click(v, 6, {}); }},
        {"a Ctrl-click adding a row", [&](ReadingOutlineView &v) { click(v, 4, Qt::ControlModifier); }},
        {"a Ctrl-click taking a row away", [&](ReadingOutlineView &v) { click(v, 6, Qt::ControlModifier); }},
        {"a Shift-click from the current row", [&](ReadingOutlineView &v) { click(v, 14, Qt::ShiftModifier); }},
        {"Down", [](ReadingOutlineView &v) { QTest::keyClick(&v, Qt::Key_Down); }},
        {"Shift+Down", [](ReadingOutlineView &v) { QTest::keyClick(&v, Qt::Key_Down, Qt::ShiftModifier); }},
        {"Ctrl+Space", [](ReadingOutlineView &v) { QTest::keyClick(&v, Qt::Key_Space, Qt::ControlModifier); }},
        {"the current row set", [&](ReadingOutlineView &v) { v.setCurrentIndex(v.indexAtRow(12)); }},
        {"the selection cleared", [](ReadingOutlineView &v) { v.clearSelection(); }},
        {"the selection model read", [](ReadingOutlineView &v) { v.selectionModel()->select(v.indexAtRow(1), QItemSelectionModel::Select | QItemSelectionModel::Rows); }},
        {"a second hand-over", [&](ReadingOutlineView &v) { v.replaceSelectionWithRootRunsQuietly(others); }},
        {"a few runs handed over", [&](ReadingOutlineView &v) { v.replaceSelectionWithRootRunsQuietly({{2, 5}, {8, 8}}); }},
        {"the selection set aside", [](ReadingOutlineView &v) { v.replaceSelectionQuietly({}); }},
    };
    // Nothing reads it: the next turn fills it, without telling of a change.
    {
        handOver(runs, 9);
        ASSERT_TRUE(deferred.hasSelectionForNextTurn());
        EXPECT_FALSE(static_cast<QAbstractItemView &>(deferred).selectionModel()->hasSelection());
        QSignalSpy changes(static_cast<QAbstractItemView &>(deferred).selectionModel(), &QItemSelectionModel::selectionChanged);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !deferred.hasSelectionForNextTurn(); }, 5000));
        EXPECT_EQ(stateOf(deferred), stateOf(direct));
        EXPECT_EQ(changes.size(), 0);
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        handOver(runs, 9);
        ASSERT_TRUE(deferred.hasSelectionForNextTurn());
        EXPECT_FALSE(direct.hasSelectionForNextTurn());
        // Put off: the selection model is empty, the view answers from the runs.
        EXPECT_FALSE(static_cast<QAbstractItemView &>(deferred).selectionModel()->hasSelection());
        EXPECT_EQ(deferred.numberOfSelectedRows(), qint64(runs.size()));
        EXPECT_TRUE(deferred.isRowSelected(198));
        EXPECT_FALSE(deferred.isRowSelected(197));
        QSignalSpy changes(static_cast<QAbstractItemView &>(deferred).selectionModel(), &QItemSelectionModel::selectionChanged);
        QSignalSpy directChanges(static_cast<QAbstractItemView &>(direct).selectionModel(), &QItemSelectionModel::selectionChanged);
        deferred.editTriggers.clear();
        direct.editTriggers.clear();
        c.read(deferred);
        c.read(direct);
        EXPECT_EQ(stateOf(deferred), stateOf(direct));
        EXPECT_EQ(deferred.editTriggers, direct.editTriggers);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !deferred.hasSelectionForNextTurn(); }, 5000));
        QCoreApplication::processEvents();
        EXPECT_EQ(stateOf(deferred), stateOf(direct));
        // The selection model told of what the reader changed, and of nothing else.
        EXPECT_EQ(changes.size(), directChanges.size());
    }

    // A drag's indexes: the item view's own drag start reads them from the selection model.
    handOver(runs, 9);
    ASSERT_TRUE(deferred.hasSelectionForNextTurn());
    QModelIndexList dragged = deferred.selectedIndexes();
    QModelIndexList expected = direct.selectedIndexes();
    std::sort(dragged.begin(), dragged.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dragged.size(), qsizetype(runs.size()) * model.columnCount());
    EXPECT_EQ(dragged, expected);

    // The list replaced before the next turn: nothing selected, nothing comes back.
    handOver(runs, 9);
    ASSERT_TRUE(deferred.hasSelectionForNextTurn());
    model.setRootItems(makeManyItems(dir.abs("other"), 150));
    EXPECT_EQ(stateOf(deferred), stateOf(direct));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !deferred.hasSelectionForNextTurn(); }, 5000));
    EXPECT_EQ(stateOf(deferred), stateOf(direct));
    EXPECT_EQ(deferred.numberOfSelectedRows(), 0);
}

// A few runs, or rows shown inside an expanded folder, go to the selection model at once.
TEST_F(PendingSelectionTest, FewRunsOrExpandedFoldersAreNotPutOff)
{
    std::vector<std::pair<qint64, qint64>> few(runs.begin(), runs.begin() + 63);
    deferred.replaceSelectionWithRootRunsQuietly(few);
    EXPECT_FALSE(deferred.hasSelectionForNextTurn());
    EXPECT_EQ(static_cast<QAbstractItemView &>(deferred).selectionModel()->selectedRows().size(), 63);
    EXPECT_EQ(deferred.numberOfSelectedRows(), 63);

    // Many runs of the root's rows while a folder's rows are shown among them.
    ZKFileOutlineModel mixed;
    ListDelegate delegate{&mixed};
    ReadingOutlineView view;
    mixed.setColumnIdentifiers(standardColumns());
    mixed.setChildrenProvider([&](const ZKFileServerItemPtr &folder) {
        return makeManyItems(folder->desc()->path() + QStringLiteral("/inner"), 5);
    });
    mixed.setRootItems(makeSampleItems(dir.abs("sample"), sampleEntries()) + makeManyItems(dir.abs("more"), 200));
    view.setModel(&mixed);
    view.setDelegate(&delegate);
    qint64 folderRow = -1;
    for (qint64 r = 0; r < view.numberOfRows() && folderRow < 0; ++r)
        if (mixed.itemForIndex(view.indexAtRow(r))->hasChildren())
            folderRow = r;
    ASSERT_GE(folderRow, 0);
    view.expand(view.indexAtRow(folderRow));
    ASSERT_FALSE(view.showsRootRowsOnly());
    std::vector<std::pair<qint64, qint64>> rootRuns;
    for (qint64 r = 0; r < mixed.rowCount(); r += 3)
        rootRuns.emplace_back(r, r);
    ASSERT_GE(rootRuns.size(), 64u);
    view.replaceSelectionWithRootRunsQuietly(rootRuns);
    EXPECT_FALSE(view.hasSelectionForNextTurn());
    EXPECT_EQ(static_cast<QAbstractItemView &>(view).selectionModel()->selectedRows().size(), qsizetype(rootRuns.size()));
    view.clearDelegate();
}
