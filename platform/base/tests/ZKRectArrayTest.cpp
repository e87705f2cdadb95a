/*
 * Checks the slicing of a rectangle into equal cells, the overlap queries on a list of rectangles,
 * adding to and removing from such a list, and the test for usable points. Bad sizes and
 * coordinates, such as NaN, infinity and huge values, must give an empty or false answer.
 */
#include "ZKPoint.h"
#include "ZKRectArray.h"
#include "ZKRectSlicer.h"

#include <gtest/gtest.h>

#include <limits>

TEST(ZKRectSlicer, FillsColumnsFromTheRightEdgeEachFromTheTop)
{
    // 250 × 130 holds 2 columns of 100 and 3 rows of 40; the leftover lies left and below.
    const ZKRectArray cells = ZKRectSlicer::slicedRect(QRectF(10, 20, 250, 130), QSizeF(100, 40));
    ASSERT_EQ(cells.count(), 6);
    // The right edge is 260, so columns start at 160 and 60 and leave 50 on the left. The rows end
    // at 140, 10 short of the bottom edge at 150.
    const QList<QRectF> expected{QRectF(160, 20, 100, 40), QRectF(160, 60, 100, 40), QRectF(160, 100, 100, 40),
                                 QRectF(60, 20, 100, 40),  QRectF(60, 60, 100, 40),  QRectF(60, 100, 100, 40)};
    EXPECT_EQ(cells.rects(), expected);
}

TEST(ZKRectSlicer, MakesNoCellsWhereNoneFits)
{
    struct Case {
        QRectF rect;
        QSizeF size;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Besides rectangles one unit too small and sizes that are zero, negative or NaN, a finite
    // 1e300 square is refused: its cells of 1 x 1 would be far too many to count or store.
    for (const Case &c : {Case{QRectF(0, 0, 99, 500), QSizeF(100, 40)}, Case{QRectF(0, 0, 500, 39), QSizeF(100, 40)},
                          Case{QRectF(0, 0, 500, 500), QSizeF(0, 40)}, Case{QRectF(0, 0, 500, 500), QSizeF(-5, 40)},
                          Case{QRectF(0, 0, 1e300, 1e300), QSizeF(1, 1)}, Case{QRectF(0, 0, inf, 10), QSizeF(1, 1)},
                          Case{QRectF(0, 0, 500, 500), QSizeF(std::nan(""), 40)}})
        EXPECT_EQ(ZKRectSlicer::slicedRect(c.rect, c.size).count(), 0) << c.rect.width() << "x" << c.rect.height();
}

TEST(ZKRectArray, AnswersOverlapsOfTheListedRectangles)
{
    const ZKRectArray list(QList<QRectF>{QRectF(0, 0, 100, 100), QRectF(100, 0, 100, 100), QRectF(0, 100, 100, 100)});
    // Touching edges are no overlap.
    EXPECT_FALSE(list.intersectsRect(QRectF(200, 0, 10, 10)));
    // Shares the strip from x 199 to 200 with the second rectangle.
    EXPECT_TRUE(list.intersectsRect(QRectF(199, 0, 10, 10)));
    EXPECT_FALSE(list.intersectsRect(QRectF()));
    // The largest shared area wins; a tie keeps the earlier rectangle.
    EXPECT_EQ(list.bestIntersection(QRectF(80, 10, 40, 10)), QRectF(0, 0, 100, 100));
    // Spans x 70 to 110, sharing 30 x 10 with the first rectangle and 10 x 10 with the second.
    EXPECT_EQ(list.bestIntersection(QRectF(70, 10, 40, 10)), QRectF(0, 0, 100, 100));
    EXPECT_EQ(list.bestIntersection(QRectF(95, 10, 40, 10)), QRectF(100, 0, 100, 100));
    EXPECT_TRUE(list.bestIntersection(QRectF(300, 300, 10, 10)).isEmpty());
    // The part inside the list, as one rectangle.
    EXPECT_EQ(list.intersection(QRectF(150, -50, 100, 100)), QRectF(150, 0, 50, 50));
    // Reaches into the first and third rectangles, 10 x 10 each; the two parts are joined into one
    // of 10 x 20.
    EXPECT_EQ(list.intersection(QRectF(-10, 90, 20, 20)), QRectF(0, 90, 10, 20));
    EXPECT_TRUE(list.intersection(QRectF(300, 300, 10, 10)).isEmpty());
}

TEST(ZKMutableRectArray, AddsAndRemovesRectangles)
{
    ZKMutableRectArray list;
    list.addRect(QRectF(0, 0, 10, 10));
    list.addRect(QRectF(0, 0, 10, 10));
    list.addRect(QRectF(20, 0, 10, 10));
    list.addRect(QRectF(40, 0, 10, 10));
    EXPECT_TRUE(list.removeRect(QRectF(0, 0, 10, 10)));
    EXPECT_EQ(list.count(), 3);   // one equal rectangle at a time
    // Removal needs an equal rectangle; overlapping one is not enough.
    EXPECT_FALSE(list.removeRect(QRectF(1, 0, 10, 10)));
    // The strip from x 5 to 25 meets the remaining rectangle at 0 and the one at 20, but not the
    // one at 40.
    EXPECT_EQ(list.removeRectsIntersectingRect(QRectF(5, 5, 20, 1)), 2);
    EXPECT_EQ(list.rects(), QList<QRectF>{QRectF(40, 0, 10, 10)});
}

TEST(ZKPoint, TellsPositionsFromNone)
{
    const double inf = std::numeric_limits<double>::infinity();
    // A coordinate can be finite and still be no position, as 1e300 is.
    for (const QPointF &p : {ZKInvalidPoint, QPointF(std::nan(""), 0), QPointF(0, inf), QPointF(1e300, 0), QPointF(0, -1e300)})
        EXPECT_FALSE(ZKIsValidPoint(p)) << p.x() << "," << p.y();
    // Negative coordinates are valid, since a screen may lie left of or above the first.
    for (const QPointF &p : {QPointF(0, 0), QPointF(-500, 3000), QPointF(7680.5, 4320)})
        EXPECT_TRUE(ZKIsValidPoint(p)) << p.x() << "," << p.y();
}
