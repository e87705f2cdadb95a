// The desktop's grid and icons: where each index goes with the columns running from the right,
// what the pointer and band hit, what the keys select (Shift adds exactly the icons between the
// selection and the one reached), drops refused to their source, renaming in place, and which
// volumes the hide flags leave out.

#include "TestDir.h"
#include "ZKBlockPaginator.h"
#include "ZKDesktopManager.h"
#include "ZKDesktopOptionsModel.h"
#include "ZKDesktopView.h"
#include "ZKDragDropUtils.h"
#include "ZKFileDesc.h"
#include "ZKIconView.h"
#include "ZKIconViewController.h"

#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A 100 × 100 area at (0, 0) with 30 × 30 cells: three rows, the first column at x 70.
ZKBlockPaginator grid(qsizetype count)
{
    ZKBlockPaginator g;
    g.setArea(QRectF(0, 0, 100, 100));
    g.setCellSize(QSizeF(30, 30));
    g.setCount(count);
    return g;
}

QList<qsizetype> range(qsizetype from, qsizetype to)
{
    QList<qsizetype> out;
    for (qsizetype i = from; i <= to; ++i)
        out.append(i);
    return out;
}

} // namespace

TEST(DesktopGrid, ColumnsRunFromTheRightAndFillTopDown)
{
    const ZKBlockPaginator g = grid(8);
    EXPECT_EQ(g.rows(), 3);
    const struct {
        qsizetype index;
        QRectF cell;
    } cases[] = {
        {0, QRectF(70, 0, 30, 30)}, {1, QRectF(70, 30, 30, 30)}, {2, QRectF(70, 60, 30, 30)},
        {3, QRectF(40, 0, 30, 30)}, {7, QRectF(10, 30, 30, 30)},
        {9, QRectF(-20, 0, 30, 30)},   // past the area: further left, off the screen
    };
    for (const auto &c : cases)
        EXPECT_EQ(g.rectForIndex(c.index), c.cell) << c.index;
}

TEST(DesktopGrid, PointsAndBandsFindTheirCells)
{
    const ZKBlockPaginator g = grid(8);
    const struct {
        QPointF point;
        qsizetype index;
    } points[] = {
        {{99, 1}, 0}, {{70, 30}, 1}, {{69.9, 29.9}, 3}, {{15, 45}, 7},
        {{15, 75}, -1},    // the cell of index 8: no item
        {{100, 10}, -1},   // right of the area
        {{50, -1}, -1},    // above it
        {{5, 10}, -1},     // left of the last column
    };
    for (const auto &c : points)
        EXPECT_EQ(g.indexAtPoint(c.point), c.index) << c.point.x() << "," << c.point.y();
    EXPECT_EQ(g.indexesInRect(QRectF(45, 35, 30, 10)), (QList<qsizetype>{1, 4}));
    EXPECT_EQ(g.indexesInRect(QRectF(0, 0, 100, 100)), range(0, 7));
    // A band whose edge lies on a boundary does not reach the cell beyond it.
    EXPECT_EQ(g.indexesInRect(QRectF(70, 0, 30, 30)), (QList<qsizetype>{0}));
    EXPECT_EQ(g.indexesInRect(QRectF(69, 0, 2, 2)), (QList<qsizetype>{0, 3}));
    EXPECT_TRUE(g.indexesInRect(QRectF(200, 0, 10, 10)).isEmpty());
}

TEST(DesktopGrid, NeighboursFollowTheScreenNotTheIndexes)
{
    const ZKBlockPaginator g = grid(8);
    using D = ZKBlockPaginator;
    const struct {
        qsizetype from;
        D::Direction direction;
        qsizetype to;
    } cases[] = {
        {1, D::Up, 0}, {0, D::Up, -1}, {1, D::Down, 2}, {2, D::Down, -1}, {7, D::Down, -1},
        {1, D::Left, 4}, {4, D::Right, 1}, {0, D::Right, -1}, {5, D::Left, -1}, {-1, D::Down, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(g.neighbour(c.from, c.direction), c.to) << c.from << " " << c.direction;
}

TEST(DesktopKeys, ShiftAddsOnlyTheIndexesBetweenTheSelectionAndTheTarget)
{
    const struct {
        qsizetype first, last, target;
        QList<qsizetype> added;
    } cases[] = {
        {3, 5, 6, {6}},              // the next one down
        {3, 5, 9, range(6, 9)},      // forward past the end
        {5, 7, 2, range(2, 4)},      // a move right with columns from the right reaches a lower index
        {5, 7, 0, range(0, 4)},
        {0, 2, 0, {0}},              // Home with the first selected: nothing new
        {2, 6, 4, {4}},              // inside the selection's span
        {-1, -1, 3, {3}},            // nothing selected yet
        {2, 4, -1, {}},              // no item that way
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZKDesktopView::indexesToExtend(c.first, c.last, c.target), c.added)
            << c.first << ".." << c.last << " to " << c.target;
}

class DesktopView : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZKFileServerItemList items;
        for (int i = 0; i < 10; ++i) {
            const QString name = QStringLiteral("item %1").arg(i, 2, 10, QLatin1Char('0'));
            items.append(ZKFileServerItem::item(ZKFileDesc::descNoResolve(dir.file(name, "x").toUtf8())));
        }
        folder = dir.dir(QStringLiteral("folder"));
        items.append(ZKFileServerItem::item(ZKFileDesc::descNoResolve(folder.toUtf8())));
        view.resize(800, 600);
        view.setItems(items);
    }
    QList<qsizetype> selected() const
    {
        QList<qsizetype> s(view.selection().begin(), view.selection().end());
        std::sort(s.begin(), s.end());
        return s;
    }
    QPoint iconCentre(qsizetype i) const { return view.iconRectForIndex(i).center().toPoint(); }
    TestDir dir;
    QString folder;
    ZKDesktopView view;
};

TEST_F(DesktopView, ShiftRightFromTheSecondColumnAddsOneColumnNotTheWholeDesktop)
{
    const qsizetype rows = view.paginator().rows();
    ASSERT_LT(rows, 10) << "the fixture needs two columns";
    view.selectIndexes({rows}, false);   // the top of the second column from the right
    ASSERT_TRUE(view.moveSelection(Qt::Key_Right, true));
    EXPECT_EQ(selected(), range(0, rows));
    // Without Shift the arrows move the selection.
    ASSERT_TRUE(view.moveSelection(Qt::Key_Down, false));
    EXPECT_EQ(selected(), (QList<qsizetype>{rows + 1}));
    view.clearSelection();
    ASSERT_TRUE(view.moveSelection(Qt::Key_End, false));
    EXPECT_EQ(selected(), (QList<qsizetype>{10}));
}

TEST_F(DesktopView, ClicksShiftClicksAndBandsSelect)
{
    QTest::mouseClick(&view, Qt::LeftButton, {}, iconCentre(1));
    EXPECT_EQ(selected(), (QList<qsizetype>{1}));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ShiftModifier, iconCentre(3));
    EXPECT_EQ(selected(), (QList<qsizetype>{1, 3}));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, iconCentre(1));
    EXPECT_EQ(selected(), (QList<qsizetype>{3}));
    // A click on the empty desktop empties the selection.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(5, 590));
    EXPECT_TRUE(selected().isEmpty());
    // A band over the first two cells of the first column.
    const QRectF a = view.rectForIndex(0), b = view.rectForIndex(1);
    ASSERT_EQ(a.right(), view.width());
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(view.width() - 1, 1));
    QMouseEvent move(QEvent::MouseMove, QPointF(b.center().x() - b.width() / 2 + 2, b.center().y()), view.mapToGlobal(QPointF()),
                     Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&view, &move);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, b.center().toPoint());
    EXPECT_EQ(selected(), (QList<qsizetype>{0, 1}));
}

TEST_F(DesktopView, RenamingInPlaceRenamesTheFile)
{
    view.selectIndexes({2}, false);
    view.beginRename();
    ASSERT_TRUE(view.isRenaming());
    QLineEdit *editor = view.renameEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("item 02"));
    // Escape keeps the name.
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(view.isRenaming());
    EXPECT_TRUE(dir.exists(QStringLiteral("item 02")));
    // A name that is a path is refused: nothing moves out of the folder.
    view.beginRename();
    ASSERT_TRUE(view.isRenaming());
    view.renameEditor()->setText(QStringLiteral("../escaped"));
    QTest::keyClick(view.renameEditor(), Qt::Key_Return);
    QTest::qWait(50);
    EXPECT_TRUE(dir.exists(QStringLiteral("item 02")));
    EXPECT_FALSE(QFile::exists(QFileInfo(dir.path()).dir().filePath(QStringLiteral("escaped"))));
}

TEST_F(DesktopView, ADropThatDoesNothingIsReportedAsRefused)
{
    // The dragged file is gone by the time it is dropped on the folder's icon: nothing is copied,
    // and the source hears "ignored", never "done".
    TestDir elsewhere;
    const QString outside = elsewhere.file(QStringLiteral("vanishing.txt"), "y");
    QMimeData data;
    ASSERT_TRUE(ZKDragDropUtils::writeDescs({ZKFileDesc::descNoResolve(outside.toUtf8())}, &data));
    const QPoint onFolder = iconCentre(10);
    QDragEnterEvent enter(onFolder, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&view, &enter);
    ASSERT_TRUE(enter.isAccepted());
    ASSERT_TRUE(QFile::remove(outside));
    QDropEvent drop(QPointF(onFolder), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&view, &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::IgnoreAction);
    EXPECT_FALSE(dir.exists(QStringLiteral("folder/vanishing.txt")));
}

TEST_F(DesktopView, FilesDroppedOnAFolderIconGoIntoIt)
{
    TestDir elsewhere;
    const QString outside = elsewhere.file(QStringLiteral("dropped.txt"), "y");
    QMimeData data;
    ASSERT_TRUE(ZKDragDropUtils::writeDescs({ZKFileDesc::descNoResolve(outside.toUtf8())}, &data));
    const QPoint onFolder = iconCentre(10);
    QDragEnterEvent enter(onFolder, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(onFolder), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&view, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dir.exists(QStringLiteral("folder/dropped.txt")); }, 30000));
}

TEST_F(DesktopView, ADragCarriesItsFilesAndTheirIconsPlaces)
{
    EXPECT_EQ(view.mimeDataForSelection(QPoint(10, 10)), nullptr);
    view.selectIndexes({4, 1}, false);
    std::unique_ptr<QMimeData> data(view.mimeDataForSelection(QPoint(500, 40)));
    ASSERT_TRUE(data);
    const ZKFileDescList carried = ZKDragDropUtils::readDescs(data.get());
    ASSERT_EQ(carried.size(), 2);
    EXPECT_EQ(carried.at(0)->name(), QStringLiteral("item 01"));
    EXPECT_EQ(carried.at(1)->name(), QStringLiteral("item 04"));
    const auto map = ZKIconView::decodeIconPositions(data->data(kZKIconPositionsMimeType));
    ASSERT_TRUE(map);
    EXPECT_EQ(map->startPoint(), QPoint(500, 40));
    ASSERT_EQ(map->positions().size(), 2);
    for (int k = 0; k < 2; ++k) {
        // The icon's top-left corner (inside its cell's margin), as the desktop places by it.
        const QRectF cell = view.rectForIndex(k == 0 ? 1 : 4);
        const QPointF corner = cell.topLeft() + QPointF(ZKDesktopView::kCellMargin, ZKDesktopView::kCellMargin);
        EXPECT_EQ(map->positions().at(k).origin, view.mapToGlobal(corner).toPoint()) << k;
        EXPECT_EQ(map->positions().at(k).desc->nativePath(), carried.at(k)->nativePath());
    }
}

TEST(DesktopOptions, EachHideFlagLeavesOutItsOwnKindOfVolume)
{
    const auto options = ZKDesktopOptionsModel::optionsModel();
    const struct {
        bool hardDisks, removable, network;   // what the options include
        bool ejectable, isNetwork;            // the volume
        bool shown;
    } cases[] = {
        {true, true, true, false, false, true},
        {false, true, true, false, false, false},   // a hard disk, hard disks left out
        {false, true, true, true, false, true},     // a USB stick is no hard disk
        {true, false, true, true, false, false},
        {true, false, true, false, false, true},
        {true, true, false, false, true, false},    // a network mount
        {false, false, true, true, true, true},     // network wins over ejectable
        {true, true, false, true, true, false},
    };
    for (const auto &c : cases) {
        options->setIncludeHardDisks(c.hardDisks);
        options->setIncludeRemovableMedia(c.removable);
        options->setIncludeNetworkServers(c.network);
        EXPECT_EQ(ZKDesktopManager::showsVolume(c.ejectable, c.isNetwork, *options), c.shown)
            << c.hardDisks << c.removable << c.network << " / " << c.ejectable << c.isNetwork;
    }
}

class FreeformDesktopView : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 4; ++i)
            items.append(ZKFileServerItem::item(ZKFileDesc::descNoResolve(dir.file(QStringLiteral("Desktop/f%1").arg(i), "x").toUtf8())));
        view.resize(800, 600);
        view.setKeepIconsArranged(false);
        view.setDropFolder(ZKFileDesc::descNoResolve(dir.abs(QStringLiteral("Desktop")).toUtf8()));
        view.setScreenFrame(QRect(0, 0, 800, 600));
        view.setItems(items);
    }
    QRectF place(qsizetype i) const
    {
        return view.rectForIndex(i).adjusted(ZKDesktopView::kCellMargin, ZKDesktopView::kCellMargin, -ZKDesktopView::kCellMargin,
                                             -ZKDesktopView::kCellMargin);
    }
    TestDir dir;
    ZKFileServerItemList items;
    ZKDesktopView view;
};

TEST_F(FreeformDesktopView, MovedIconsStayAndKeepArrangedLinesThemUpAndBack)
{
    const QRectF first = place(0);
    EXPECT_GT(first.left(), 600);   // top right
    view.moveIconsBy({0}, QPointF(-500, 300));
    EXPECT_EQ(place(0), first.translated(-500, 300));
    // Listed again (a file changed): still there.
    view.setItems(items);
    EXPECT_EQ(place(0), first.translated(-500, 300));
    // Keep arranged: on the grid in order; off again: back where it was put.
    view.setKeepIconsArranged(true);
    EXPECT_EQ(view.rectForIndex(0), view.paginator().rectForIndex(0));
    view.setKeepIconsArranged(false);
    EXPECT_EQ(place(0), first.translated(-500, 300));
    // The file itself did not move.
    EXPECT_TRUE(dir.exists(QStringLiteral("Desktop/f0")));
}

TEST_F(FreeformDesktopView, SnappingPutsADroppedIconInTheNearestFreeCellElseBelow)
{
    view.setSnapToGrid(true);
    const QRectF second = place(1);   // the cell below the first
    // A few points off a free cell of the second column: into it.
    const QRectF third = place(2);
    view.moveIconsBy({3}, third.topLeft() - place(3).topLeft() + QPointF(-(third.width() + 8) + 7, 5));
    EXPECT_EQ(place(3).topLeft(), third.topLeft() + QPointF(-(third.width() + 8), 0));
    // Onto the taken first cell: the free cell below it is taken too (the second icon), so down-left.
    view.moveIconsBy({2}, place(0).topLeft() - place(2).topLeft() + QPointF(3, 3));
    EXPECT_EQ(place(2).topLeft(), second.topLeft() + QPointF(-(second.width() + 8), 0));
}

TEST_F(FreeformDesktopView, AnotherProgramsIconPositionsAreIgnoredAndItsFilesGoUnderThePointer)
{
    // A drag from outside this process that carries Ombrix's icon positions too: only its files
    // count, placed under the drop point; its positions (which could say anything) are not read.
    TestDir elsewhere;
    const ZKFileDescPtr outside = ZKFileDesc::descNoResolve(elsewhere.file(QStringLiteral("foreign.txt"), "y").toUtf8());
    QMimeData data;
    ASSERT_TRUE(ZKDragDropUtils::writeDescs({outside}, &data));
    auto claimed = ZKIconPositionMap::map(QPoint(0, 0));
    claimed->addDesc(outside, QPoint(5, 5));
    data.setData(kZKIconPositionsMimeType, ZKIconView::encodeIconPositions(*claimed));
    const QPoint point(200, 300);
    QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&view, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(point), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&view, &drop);
    ASSERT_TRUE(drop.isAccepted());
    ASSERT_FALSE(view.mapStore().maps().isEmpty());
    const ZKIconPositionMapPtr map = view.mapStore().maps().last();
    ASSERT_EQ(map->positions().size(), 1);
    EXPECT_FALSE(map->positions().first().hasOrigin);
    EXPECT_EQ(map->endPoint(), view.mapToGlobal(point));
    // The copy lands centred on the drop point.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dir.exists(QStringLiteral("Desktop/foreign.txt")); }, 30000));
    ZKFileServerItemList more = items;
    more.append(ZKFileServerItem::item(ZKFileDesc::descNoResolve(dir.abs(QStringLiteral("Desktop/foreign.txt")).toUtf8())));
    view.setItems(more);
    EXPECT_NEAR(place(4).center().x(), point.x(), 1);
    EXPECT_NEAR(place(4).center().y(), point.y(), 1);
}
