// The geometry of a column row: where the icon and the name go, and what the label decorations
// take from the name in each display mode, highlighted or not.

#include "ZKFileDesc.h"
#include "ZKIconImager.h"
#include "ZKNSBViewCell.h"
#include "TestDir.h"

#include <gtest/gtest.h>

namespace {
ZKNSBViewCell cellWithIcon(double iconHeight)
{
    static TestDir d;
    ZKNSBViewCell cell;
    cell.iconHeight = iconHeight;
    cell.iconImager = ZKIconImager::iconImager(ZKFileServerItem::item(ZKFileDesc::descNoResolve(d.file("x"))), int(iconHeight));
    return cell;
}
} // namespace

TEST(ZKNSBViewCell, LayoutPlacesIconAndName)
{
    struct Case {
        const char *what;
        double iconHeight;
        bool icon, group;
        QRectF bounds, image, text;
    } cases[] = {
        // A 20-point row with a 16-point icon: icon at x 5, 2 points down; text from x 24.
        {"row", 16, true, false, {0, 0, 200, 20}, {5, 2, 16, 16}, {24, 0, 174, 20}},
        {"row further down", 16, true, false, {10, 40, 200, 20}, {15, 42, 16, 16}, {34, 40, 174, 20}},
        // Too short to centre the icon: it stays at the top.
        {"short row", 16, true, false, {0, 0, 200, 17}, {5, 0, 16, 16}, {24, 0, 174, 17}},
        {"no icon", 16, false, false, {0, 0, 200, 20}, {}, {2, 0, 196, 20}},
        {"group heading", 0, false, true, {0, 0, 200, 34}, {}, {5, 0, 190, 34}},
    };
    for (const Case &c : cases) {
        ZKNSBViewCell cell = c.icon ? cellWithIcon(c.iconHeight) : ZKNSBViewCell();
        cell.groupCell = c.group;
        QRectF image, text;
        cell.rectsForBounds(c.bounds, &image, &text);
        EXPECT_EQ(image, c.image) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
        EXPECT_EQ(cell.imageRectForBounds(c.bounds), c.image) << c.what;
        EXPECT_EQ(cell.titleRectForBounds(c.bounds), c.text) << c.what;
    }
}

TEST(ZKNSBViewCell, LabelDecorationsByModeAndHighlight)
{
    const QRectF row(0, 10, 200, 20);   // right edge 200
    struct Case {
        const char *what;
        QList<int> labels;
        int mode;
        bool highlighted;
        double reserve;
        bool plate;
        QRectF plateRect;
        QList<int> dots;
        QList<double> dotX;
    } cases[] = {
        // Three labels in mode 0: the last colours the plate, the other two are dots.
        {"mode 0", {1, 2, 3}, 0, false, 35, true, row, {1, 2}, {180, 172.5}},
        {"mode 0 highlighted", {1, 2, 3}, 0, true, 41, true, {166, 10, 34, 20}, {1, 2}, {180, 172.5}},
        {"mode 0 one label", {4}, 0, false, 0, true, row, {}, {}},
        {"mode 0 one label highlighted", {4}, 0, true, 27, true, {180, 10, 20, 20}, {}, {}},
        // Dots only: at most three after dropping the first once.
        {"mode 1 four labels", {1, 2, 3, 4}, 1, false, 43, false, row, {2, 3, 4}, {180, 172.5, 165}},
        {"mode 1 five labels", {1, 2, 3, 4, 5}, 1, false, 50, false, row, {2, 3, 4, 5}, {180, 172.5, 165, 157.5}},
        // Highlighted: no plate painted, yet the pill's width plus 7 is kept free.
        {"mode 1 highlighted", {1, 2}, 1, true, 41, false, {166, 10, 34, 20}, {1, 2}, {180, 172.5}},
        // Plate only.
        {"mode 2", {1, 2, 3}, 2, false, 0, true, row, {}, {}},
        {"mode 2 highlighted", {1, 2, 3}, 2, true, 27, true, {180, 10, 20, 20}, {}, {}},
        {"no labels", {}, 0, true, 0, false, {}, {}, {}},
    };
    for (const Case &c : cases) {
        const ZKNSBViewCell::Decorations d = ZKNSBViewCell::decorations(row, c.labels, c.mode, c.highlighted);
        EXPECT_EQ(d.textReserve, c.reserve) << c.what;
        EXPECT_EQ(d.plate, c.plate) << c.what;
        if (c.plate || c.highlighted) {
            EXPECT_EQ(d.plateRect, c.plateRect) << c.what;
        }
        EXPECT_EQ(d.dotLabels, c.dots) << c.what;
        ASSERT_EQ(d.dotRects.size(), c.dotX.size()) << c.what;
        for (qsizetype i = 0; i < c.dotX.size(); ++i) {
            EXPECT_DOUBLE_EQ(d.dotRects[i].x(), c.dotX[i]) << c.what << " dot " << i;
            EXPECT_EQ(d.dotRects[i].size(), QSizeF(15, 15)) << c.what;
            EXPECT_DOUBLE_EQ(d.dotRects[i].y(), 13) << c.what;
        }
    }
}

TEST(ZKNSBViewCell, GroupSeparatorSitsBelowTheFirstHeadingAndAboveTheOthers)
{
    const QRectF f(0, 100, 200, 34);
    EXPECT_DOUBLE_EQ(ZKNSBViewCell::separatorY(f, true), 131.5);
    EXPECT_DOUBLE_EQ(ZKNSBViewCell::separatorY(f, false), 104.5);
}
