// The freeform desktop's bookkeeping and layout, without a window: which cells are free and in what
// order they fill, how far icons may overlap, the quarter index of the hit tests, snapping onto
// taken cells, and a layout pass over remembered, colliding, off-screen, guessed and new places.

#include "TestDir.h"
#include "ZKDirectoryAttributesMgr.h"
#include "ZKFreeformFreespaceMgr.h"
#include "ZKFreeformPagination.h"
#include "ZKFreeformPaginator.h"
#include "ZKPoint.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {
// Items of 92 × 96: cells of 100 × 100. A 618 × 318 region inset by the document margin of 6
// holds 6 columns of 3 cells, the first column at x 512.
const QSizeF kItem(92, 96);
const QRectF kScreen(0, 0, 618, 318);

QSet<qsizetype> asSet(const QList<qsizetype> &l)
{
    return QSet<qsizetype>(l.begin(), l.end());
}
}

TEST(ZKFreeformFreespaceMgr, FillsFromTheTopRightAndPilesUpInTheLastCellWhenFull)
{
    ZKFreeformFreespaceMgr mgr(ZKRectArray::rectArray(kScreen), kItem);
    ASSERT_EQ(mgr.numRects(), 18);
    // Cells inset by the item margin (4 across, 2 down).
    const QList<QRectF> firstFour{QRectF(516, 8, 92, 96), QRectF(516, 108, 92, 96), QRectF(516, 208, 92, 96), QRectF(416, 8, 92, 96)};
    for (const QRectF &expected : firstFour) {
        const QRectF r = mgr.nextFreeRect();
        EXPECT_EQ(r, expected);
        mgr.addUsedRect(r);
    }
    for (int i = 4; i < 18; ++i)
        mgr.addUsedRect(mgr.nextFreeRect());
    const QRectF last = mgr.rectAtIndex(17);
    EXPECT_EQ(last, QRectF(16, 208, 92, 96));
    EXPECT_EQ(mgr.nextFreeRect(), last);
    EXPECT_EQ(mgr.nextFreeRect(), last);
    // Freeing a cell brings it back as the next free one.
    mgr.removeUsedRect(firstFour.at(1));
    EXPECT_EQ(mgr.nextFreeRect(), firstFour.at(1));
    EXPECT_TRUE(mgr.rectAtIndex(18).isEmpty());
}

TEST(ZKFreeformFreespaceMgr, ASpaceTooSmallForACellHandsOverToTheNext)
{
    ZKRectArray region(QList<QRectF>{QRectF(0, 0, 50, 50), QRectF(1000, 0, 212, 112)});
    ZKFreeformFreespaceMgr mgr(region, kItem);
    EXPECT_EQ(mgr.areas().at(0).numRects(), 0);
    EXPECT_EQ(mgr.numRects(), 2);
    EXPECT_EQ(mgr.nextFreeRect(), QRectF(1110, 8, 92, 96));
    // Outside every space: no cell, and not free.
    EXPECT_TRUE(mgr.rectForRect(QRectF(600, 600, 92, 96)).isEmpty());
    EXPECT_FALSE(mgr.isRectFree(QRectF(600, 600, 92, 96)));
}

TEST(ZKFreeformFreespaceMgr, AnIconMayReachUpToTwoFifthsIntoAnother)
{
    struct Case {
        QPointF shift;   // of the candidate against a used rectangle of 100 × 100
        bool free;
    };
    // Overlaps of 40 (two fifths) or less leave the candidate's core alone.
    const Case cases[] = {
        {{60, 0}, true}, {{59, 0}, false}, {{0, 60}, true}, {{0, 59}, false}, {{-60, 0}, true},
        {{0, -59}, false}, {{59, 59}, false}, {{60, 59}, true}, {{200, 0}, true}, {{0, 0}, false},
    };
    for (const Case &c : cases) {
        ZKFreeformFreespaceMgr mgr(ZKRectArray::rectArray(QRectF(0, 0, 1000, 1000)), QSizeF(100, 100));
        const QRectF used(300, 300, 100, 100);
        mgr.addUsedRect(used);
        EXPECT_EQ(mgr.isRectFree(used.translated(c.shift)), c.free) << c.shift.x() << "," << c.shift.y();
    }
}

TEST(ZKFreeformFreespaceMgr, UsedRectanglesTakeOnlyTheCellsUnderTheirCoreAndGiveThemBack)
{
    ZKFreeformFreespaceMgr mgr(ZKRectArray::rectArray(kScreen), kItem);
    // Two icons on one spot: freeing one keeps the cell taken.
    const QRectF first = mgr.rectAtIndex(0);
    mgr.addUsedRect(first);
    mgr.addUsedRect(first);
    // An icon whose core crosses the boundary between the second and third cells takes both.
    const QRectF across = QRectF(516, 158, 92, 96);
    mgr.addUsedRect(across);
    EXPECT_EQ(mgr.nextFreeRect(), mgr.rectAtIndex(3));
    mgr.removeUsedRect(first);
    EXPECT_EQ(mgr.nextFreeRect(), mgr.rectAtIndex(3));
    mgr.removeUsedRect(first);
    EXPECT_EQ(mgr.nextFreeRect(), mgr.rectAtIndex(0));
    mgr.addUsedRect(first);
    mgr.removeUsedRect(across);
    EXPECT_EQ(mgr.nextFreeRect(), mgr.rectAtIndex(1));
    // A rectangle never used frees nothing.
    mgr.removeUsedRect(QRectF(516, 8, 10, 10));
    EXPECT_EQ(mgr.nextFreeRect(), mgr.rectAtIndex(1));
}

TEST(ZKFreeformPagination, FindsItemsAcrossQuarterBoundariesAndThinBands)
{
    ZKFreeformPagination p(ZKRectArray::rectArray(QRectF(0, 0, 400, 200)));
    p.setRectForID(QRectF(180, 80, 40, 40), 0);   // over the centre: all four quarters
    p.setRectForID(QRectF(10, 10, 20, 20), 1);    // left top
    p.setRectForID(QRectF(300, 150, 20, 20), 2);  // right bottom
    struct Case {
        QPointF point;
        QList<qsizetype> items;
    };
    for (const Case &c : {Case{{190, 90}, {0}}, Case{{210, 110}, {0}}, Case{{190, 110}, {0}}, Case{{15, 15}, {1}},
                          Case{{220, 100}, {}}, Case{{400, 100}, {}}, Case{{310, 160}, {2}}, Case{{-1, 5}, {}}})
        EXPECT_EQ(asSet(p.itemsIntersectingPoint(c.point)), asSet(c.items)) << c.point.x() << "," << c.point.y();
    // A zero-height band across all three still finds what it crosses, each once.
    EXPECT_EQ(asSet(p.itemsIntersectingRect(QRectF(0, 100, 400, 0))), asSet({0}));
    EXPECT_EQ(asSet(p.itemsIntersectingRect(QRectF(0, 0, 400, 200))), asSet({0, 1, 2}));
    EXPECT_EQ(p.itemsIntersectingRect(QRectF(0, 0, 400, 200)).size(), 3);
    EXPECT_EQ(asSet(p.itemsIntersectingRect(QRectF(15, 0, 0, 200))), asSet({1}));
    EXPECT_TRUE(p.rectForID(7).isEmpty());
}

class FreeformPaginator : public ::testing::Test {
protected:
    void SetUp() override
    {
        mgr = std::make_unique<ZKDirectoryAttributesMgr>(dir.abs(QStringLiteral("settings")));
        mgr->setMenuBarTopRight(QPointF(kScreen.width(), 0));
        paginator = std::make_unique<ZKFreeformPaginator>(mgr.get());
        paginator->setAreas(ZKRectArray::rectArray(kScreen), ZKRectArray::rectArray(kScreen), kScreen);
        paginator->setItemSize(kItem);
        dir.dir(QStringLiteral("Desktop"));
    }
    ZKFileServerItemPtr item(const QString &name)
    {
        return ZKFileServerItem::item(ZKFileDesc::descNoResolve(dir.file(QStringLiteral("Desktop/") + name, "x").toUtf8()));
    }
    QPointF centre(qsizetype i) const { return paginator->itemRect(i).center(); }

    TestDir dir;
    std::unique_ptr<ZKDirectoryAttributesMgr> mgr;
    std::unique_ptr<ZKFreeformPaginator> paginator;
};

TEST_F(FreeformPaginator, NewItemsTakeTheFirstFreeCellsAndTheirCentresAreRemembered)
{
    const ZKFileServerItemList items{item(QStringLiteral("a")), item(QStringLiteral("b"))};
    EXPECT_TRUE(paginator->itemRect(0).isEmpty());   // before the first pass
    paginator->paginateItems(items);
    EXPECT_EQ(paginator->itemRect(0), QRectF(516, 8, 92, 96));
    EXPECT_EQ(paginator->itemRect(1), QRectF(516, 108, 92, 96));
    bool guessed = true;
    EXPECT_EQ(mgr->iconCenterPointForDesc(items.at(0)->desc(), kScreen, &guessed), QPointF(562, 56));
    EXPECT_FALSE(guessed);
    EXPECT_EQ(paginator->itemsIntersectingPoint(QPointF(520, 120)), QList<qsizetype>{1});
}

TEST_F(FreeformPaginator, RememberedPlacesHoldUnlessTakenOrOffTheScreen)
{
    struct Case {
        const char *what;
        QPointF stored;      // centre remembered for the second item
        bool kept;
    };
    const Case cases[] = {
        {"free place", {300, 150}, true},
        {"overlapping the first by half", {346, 56}, false},
        {"overlapping the first by a third", {362, 56}, true},
        {"20 points left visible", {618 + 46 - 20, 150}, false},
        {"21 points left visible", {618 + 46 - 21, 150}, true},
        {"above the top", {300, -48 + 20}, false},
        {"NaN", {std::nan(""), 10}, false},
        {"1e300", {1e300, 10}, false},
    };
    for (const Case &c : cases) {
        SetUp();
        const ZKFileServerItemList items{item(QStringLiteral("first")), item(QStringLiteral("second"))};
        mgr->setIconCenterPoint(QPointF(300, 56), items.at(0)->desc(), kScreen);
        mgr->setIconCenterPoint(c.stored, items.at(1)->desc(), kScreen);
        paginator->paginateItems(items);
        EXPECT_EQ(centre(0), QPointF(300, 56)) << c.what;
        if (c.kept)
            EXPECT_EQ(centre(1), c.stored) << c.what;
        else
            EXPECT_EQ(paginator->itemRect(1), QRectF(516, 8, 92, 96)) << c.what;
    }
}

TEST_F(FreeformPaginator, APlaceKnownForAnotherScreenIsUsedAndSavedForThisOne)
{
    const ZKFileServerItemList items{item(QStringLiteral("a"))};
    const QRectF other(0, 0, 1000, 700);
    mgr->setIconCenterPoint(QPointF(200, 100), items.at(0)->desc(), other);
    paginator->paginateItems(items);
    EXPECT_EQ(centre(0), QPointF(200, 100));
    bool guessed = true;
    EXPECT_EQ(mgr->iconCenterPointForDesc(items.at(0)->desc(), kScreen, &guessed), QPointF(200, 100));
    EXPECT_FALSE(guessed);
}

TEST_F(FreeformPaginator, DroppedPlacesComeFirstAndOnlyForTheNextPass)
{
    const ZKFileServerItemList items{item(QStringLiteral("a")), item(QStringLiteral("b"))};
    mgr->setIconCenterPoint(QPointF(300, 56), items.at(0)->desc(), kScreen);
    paginator->updateDragPositions({{items.at(0)->desc()->nodeID(), QPointF(100, 150)}}, {{items.at(1)->desc()->nativePath(), QPointF(300, 250)}});
    paginator->paginateItems(items);
    EXPECT_EQ(centre(0), QPointF(100, 150));
    EXPECT_EQ(centre(1), QPointF(300, 250));
    // Remembered: the next pass puts them there again.
    paginator->paginateItems(items);
    EXPECT_EQ(centre(0), QPointF(100, 150));
    EXPECT_EQ(centre(1), QPointF(300, 250));
}

TEST_F(FreeformPaginator, APositionMapPlacesAnItemWithNoPlaceOfItsOwn)
{
    const ZKFileServerItemList items{item(QStringLiteral("copy"))};
    paginator->paginateItems(items, [](const ZKFileDescPtr &, const QSizeF &) { return QPointF(100, 100); });
    EXPECT_EQ(paginator->itemRect(0), QRectF(100, 100, 92, 96));
    // An origin that is no position counts as none.
    paginator->paginateItems({item(QStringLiteral("other"))}, [](const ZKFileDescPtr &, const QSizeF &) { return ZKInvalidPoint; });
    EXPECT_EQ(paginator->itemRect(0), QRectF(516, 8, 92, 96));
}

TEST_F(FreeformPaginator, SnapsOntoTheBestCellElseAFreeNeighbourInOrder)
{
    ZKFileServerItemList items;
    for (int i = 0; i < 18; ++i)
        items.append(item(QStringLiteral("f%1").arg(i)));
    paginator->paginateItems({});
    // A free cell: its corner.
    EXPECT_EQ(paginator->snapPointToGrid(QPointF(330, 120)), QPointF(316, 108));
    // Take the middle column's cell at (316, 108) and check the neighbours in turn:
    // below, down-left, down-right, left, right, above, up-left, up-right.
    const QRectF centreCell(316, 108, 92, 96);
    paginator->addUsedRect(centreCell);
    const QList<QPointF> order{{316, 208}, {216, 208}, {416, 208}, {216, 108}, {416, 108}, {316, 8}, {216, 8}, {416, 8}};
    for (const QPointF &expected : order) {
        EXPECT_EQ(paginator->snapPointToGrid(QPointF(320, 110)), expected);
        paginator->addUsedRect(QRectF(expected, kItem));
    }
    // All taken: the point stays.
    EXPECT_EQ(paginator->snapPointToGrid(QPointF(320, 110)), QPointF(320, 110));
}

TEST_F(FreeformPaginator, EveryCellTakenNewIconsShareTheLast)
{
    ZKFileServerItemList items;
    for (int i = 0; i < 20; ++i)
        items.append(item(QStringLiteral("f%1").arg(i)));
    paginator->paginateItems(items);
    EXPECT_EQ(paginator->itemRect(17), QRectF(16, 208, 92, 96));
    EXPECT_EQ(paginator->itemRect(18), QRectF(16, 208, 92, 96));
    EXPECT_EQ(paginator->itemRect(19), QRectF(16, 208, 92, 96));
}

TEST_F(FreeformPaginator, APlaceFromAMapNeverPushesARememberedIconAway)
{
    // "notes 2.txt" sorts before "notes.txt"; its map puts it 20 right and down of the original.
    const ZKFileServerItemList items{item(QStringLiteral("notes 2.txt")), item(QStringLiteral("notes.txt"))};
    mgr->setIconCenterPoint(QPointF(300, 150), items.at(1)->desc(), kScreen);
    paginator->paginateItems(items, [](const ZKFileDescPtr &desc, const QSizeF &size) {
        return desc->name() == QLatin1String("notes 2.txt") ? QPointF(300 - size.width() / 2 + 20, 150 - size.height() / 2 + 20) : ZKInvalidPoint;
    });
    EXPECT_EQ(centre(1), QPointF(300, 150));
    EXPECT_EQ(centre(0), QPointF(320, 170));
    // And it is remembered there.
    EXPECT_EQ(mgr->iconCenterPointForDesc(items.at(0)->desc(), kScreen), QPointF(320, 170));
}
