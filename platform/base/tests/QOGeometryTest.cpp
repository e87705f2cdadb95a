/*
 * Checks the rectangle helpers, the choice of a screen for a point and the centring of one
 * rectangle in another against values worked out by hand. The rectangle helpers treat y as growing
 * upward, so a top edge is the largest y, while the Flipped ones take a flag that selects the
 * direction. Screen lists are passed in, except in the last check of ScreenForPoint, which asks
 * the running application.
 */
#include "QOGeometry.h"

#include <gtest/gtest.h>

TEST(QOGeometry, RectangleHelpers)
{
    // Position and size lose their fractions separately: the width 30.9 gives 30, where cutting
    // the edges 10.7 and 41.6 would give 31.
    EXPECT_EQ(QOIntegerRect(QRectF(10.7, 20.2, 30.9, 40.5)), QRectF(10, 20, 30, 40));
    EXPECT_EQ(QORectFromPoints(QPointF(5, 1), QPointF(2, 7)), QRectF(2, 1, 3, 6));
    const QRectF r(10, 20, 100, 50);   // min x 10, max x 110, min y 20, max y 70
    EXPECT_EQ(QORectCenter(r), QPointF(60, 45));
    EXPECT_EQ(QORectTopMid(r), QPointF(60, 70));
    EXPECT_EQ(QORectBottomMid(r), QPointF(60, 20));
    EXPECT_EQ(QORectLeftMid(r), QPointF(10, 45));
    EXPECT_EQ(QORectRightMid(r), QPointF(110, 45));
    EXPECT_EQ(QORectTopLeftFlipped(r, true), QPointF(10, 20));
    EXPECT_EQ(QORectTopLeftFlipped(r, false), QPointF(10, 70));
    EXPECT_EQ(QORectBottomLeftFlipped(r, true), QPointF(10, 70));
    EXPECT_EQ(QORectBottomLeftFlipped(r, false), QPointF(10, 20));
    EXPECT_EQ(QORectTopRightFlipped(r, true), QPointF(110, 20));
    EXPECT_EQ(QORectTopRightFlipped(r, false), QPointF(110, 70));
    EXPECT_EQ(QORectBottomRightFlipped(r, true), QPointF(110, 70));
    EXPECT_EQ(QORectBottomRightFlipped(r, false), QPointF(110, 20));
    EXPECT_DOUBLE_EQ(QOPointsDistance(QPointF(0, 0), QPointF(3, 4)), 5.0);
    EXPECT_EQ(QOPointAdjustInRect(QPointF(50, 30), r), QPointF(50, 30));
    // left of and above the rectangle (above = larger y): min x and max y
    EXPECT_EQ(QOPointAdjustInRect(QPointF(0, 100), r), QPointF(10, 70));
    // Each axis is clamped on its own: x 500 comes back to 110 and y -5 comes up to 20.
    EXPECT_EQ(QOPointAdjustInRect(QPointF(500, -5), r), QPointF(110, 20));
}

TEST(QOGeometry, ScreenForPoint)
{
    const QList<QRectF> screens{QRectF(0, 0, 100, 100), QRectF(200, 0, 100, 100)};
    EXPECT_EQ(QOScreenIndexForPoint(screens, QPointF(250, 50)), 1);
    // The point is 80 past the first screen's edge at 100 but only 20 short of the second's at
    // 200.
    EXPECT_EQ(QOScreenIndexForPoint(screens, QPointF(180, 50)), 1);   // nearer the second
    EXPECT_EQ(QOScreenIndexForPoint(screens, QPointF(120, 50)), 0);
    EXPECT_EQ(QOScreenIndexForPoint(screens, QPointF(150, 50)), 0);   // a tie: the first listed
    EXPECT_EQ(QOScreenIndexForPoint(screens, QPointF(100, 50)), 0);   // max edge is outside, distance 0
    EXPECT_EQ(QOScreenIndexForPoint({}, QPointF(0, 0)), -1);
    EXPECT_NE(QOScreenForPoint(QPointF(0, 0)), nullptr);   // the offscreen platform has one screen
}

TEST(QOGeometry, Centring)
{
    struct Case { QRectF inner, outer; bool scale, larger; QRectF expected; };
    // With scaling, the smaller of the two side ratios applies: 200 x 100 in a square of 100 gives
    // 0.5, so 100 x 50 with 25 left above and below. Growing a small rectangle also needs the
    // larger flag.
    const Case cases[] = {
        {QRectF(0, 0, 200, 100), QRectF(0, 0, 100, 100), true, false, QRectF(0, 25, 100, 50)},
        {QRectF(0, 0, 200, 100), QRectF(0, 0, 100, 100), false, false, QRectF(-50, 0, 200, 100)},
        {QRectF(0, 0, 20, 10), QRectF(0, 0, 100, 100), true, false, QRectF(40, 45, 20, 10)},
        {QRectF(0, 0, 20, 10), QRectF(0, 0, 100, 100), true, true, QRectF(0, 25, 100, 50)},
        {QRectF(5, 5, 100, 400), QRectF(10, 10, 100, 100), true, false, QRectF(47.5, 10, 25, 100)},   // height bound
        {QRectF(0, 0, 0, 0), QRectF(0, 0, 100, 100), true, true, QRectF(50, 50, 0, 0)},               // nothing to scale
    };
    for (const Case &c : cases)
        EXPECT_EQ(QOGeometry::centeredRect(c.inner, c.outer, c.scale, c.larger), c.expected)
            << c.inner.width() << "x" << c.inner.height();
}
