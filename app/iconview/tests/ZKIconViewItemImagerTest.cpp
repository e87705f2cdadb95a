// The item geometry of the icon view: the metrics by icon size, the text widths, the cell size and
// the layout of a cell, and the hit tests that read the icon's transparency.

#include "ZKIconViewItemImager.h"

#include "TestDir.h"
#include "ZKFileDesc.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

TEST(IconViewItemImager, MetricsByIconSize)
{
    struct Case { int size, border, radius, extra; QSizeF area; };
    const Case cases[] = {
        {16, 2, 2, 14, {48, 20}},  {23, 2, 2, 14, {55, 27}},  {24, 2, 4, 14, {56, 28}},  {25, 4, 4, 12, {57, 33}},
        {32, 4, 4, 12, {64, 40}},  {48, 4, 4, 12, {80, 56}},  {49, 6, 6, 10, {81, 61}},  {128, 6, 6, 10, {160, 140}},
    };
    for (const Case &c : cases) {
        ZKIconViewItemImager imager;
        imager.setIconSize(c.size);
        EXPECT_EQ(imager.iconSelectionBorder(), c.border) << c.size;
        EXPECT_EQ(imager.roundRectRadius(), c.radius) << c.size;
        EXPECT_EQ(imager.extraIconWidth(), c.extra) << c.size;
        EXPECT_EQ(imager.zeroIconRect().size(), c.area) << c.size;
        EXPECT_EQ(imager.iconDrawRect(QRectF(10, 20, 0, 0)), QRectF(10 + c.border + c.extra, 20 + c.border, c.size, c.size)) << c.size;
        // With the label to the right there is no extra width.
        imager.setLabelPosition(1);
        EXPECT_EQ(imager.extraIconWidth(), 0) << c.size;
        EXPECT_EQ(imager.alignment(), ZKTextAlignmentLeft);
    }
}

TEST(IconViewItemImager, TextWidthRangesAndCellSize)
{
    struct Case { int label; int size; double fraction; int width; };
    const Case cases[] = {
        // Label below: from the icon area's width (at least 30) to 768, but at most 5 × the minimum.
        {0, 32, 0.0, 64},   {0, 32, 1.0, 320},  {0, 96, 1.0, 640},  {0, 128, 1.0, 768},  {0, 128, 0.0, 160},
        {0, 16, 0.5, 144},  {0, 0, 0.0, 32},
        // Label to the right: 50 to 250 whatever the icon size.
        {1, 16, 0.0, 50},   {1, 128, 1.0, 250}, {1, 64, 0.5, 150},
    };
    for (const Case &c : cases) {
        ZKIconViewItemImager imager;
        imager.setDrawsTitle(true);
        imager.setLabelPosition(c.label);
        imager.setIconSize(c.size);
        imager.setTextWidthFraction(c.fraction);
        EXPECT_EQ(imager.textRects(nullptr, nullptr).width(), c.width) << c.label << " " << c.size << " " << c.fraction;
    }

    ZKIconViewItemImager imager;
    imager.setDrawsIcon(true);
    imager.setDrawsTitle(true);
    imager.setDrawsItemInfo(true);
    imager.setIconSize(32);
    imager.setTitleLineHeight(15);
    imager.setInfoLineHeight(12);
    QRectF title, info;
    const QRectF block = imager.textRects(&title, &info);
    EXPECT_EQ(title, QRectF(0, 0, 64, 30));    // two lines below the icon
    EXPECT_EQ(info, QRectF(0, 30, 64, 12));    // the info under the title
    EXPECT_EQ(block.height(), 42);
    EXPECT_EQ(imager.itemSize(), QSizeF(64, 40 + 42));
    // Without the title the info line keeps its height in the cell.
    imager.setDrawsTitle(false);
    EXPECT_EQ(imager.itemSize(), QSizeF(64, 40 + 12));
    // Label to the right: the lines that fit beside the icon, at least one.
    imager.setDrawsTitle(true);
    imager.setLabelPosition(1);
    imager.setIconSize(64);   // area height 76
    EXPECT_EQ(imager.numberOfLinesToDraw(), (76 - 12) / 15);
    imager.setTitleLineHeight(0);
    EXPECT_EQ(imager.numberOfLinesToDraw(), 1);
    // Nothing drawn: nothing to lay out.
    ZKIconViewItemImager empty;
    EXPECT_EQ(empty.itemSize(), QSizeF(0, 0));
}

TEST(IconViewItemImager, LayoutInsideACell)
{
    ZKIconViewItemImager imager;
    imager.setDrawsIcon(true);
    imager.setDrawsTitle(true);
    imager.setIconSize(32);
    imager.setTitleLineHeight(15);
    const QRectF cell(100, 200, 80, 70);
    QRectF icon, title, info;
    imager.rectsForRect(cell, &title, &info, &icon);
    // The icon is centred in the full-width icon area at the top; the title under that area.
    EXPECT_EQ(icon, QRectF(124, 204, 32, 32));
    EXPECT_EQ(title, QRectF(100, 240, 80, 30));

    imager.setLabelPosition(1);
    imager.rectsForRect(QRectF(0, 0, 200, 60), &title, &info, &icon);
    // Icon area 40 wide, as tall as the cell; the text beside it takes the rest of the height.
    EXPECT_EQ(icon, QRectF(4, 14, 32, 32));
    EXPECT_EQ(title, QRectF(40, 0, 160, 60));
}

TEST(IconViewItemImager, PointsAndBandsReadTheIconsTransparency)
{
    TestDir d;
    const auto item = ZKFileServerItem::item(ZKFileDesc::descNoResolve(d.file("a.txt")));
    // An icon whose left half is opaque and right half transparent.
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter(&image).fillRect(0, 0, 16, 32, Qt::red);
    const QPixmap icon = QPixmap::fromImage(image);
    ZKIconViewItemImager imager;
    imager.setIconSize(32);
    imager.setIconSource([&](const ZKFileServerItem &, int) { return icon; });
    const QRectF iconRect(100, 100, 32, 32);

    struct PointCase { QPointF point; bool hit; };
    for (const PointCase &c : {PointCase{{105, 110}, true}, {{125, 110}, false}, {{115.5, 131}, true}, {{90, 110}, false}}) {
        EXPECT_EQ(imager.doesPointIntersectIcon(c.point, iconRect, *item), c.hit) << c.point.x() << "," << c.point.y();
    }
    struct RectCase { QRectF rect; bool hit; };
    const RectCase rects[] = {
        {{0, 0, 50, 50}, false},               // apart
        {{90, 90, 60, 60}, true},              // the whole icon inside
        {{110, 90, 40, 40}, true},             // more than half of each side
        {{120, 90, 20, 20}, false},            // a corner of the transparent half
        {{110, 120, 10, 20}, true},            // a corner reaching the opaque half
    };
    for (const RectCase &c : rects)
        EXPECT_EQ(imager.doesRectIntersectIcon(c.rect, iconRect, *item), c.hit) << c.rect.x() << "," << c.rect.y();
    // Without an icon nothing is hit by a point, and a band only by the geometric rules.
    imager.setIconSource([](const ZKFileServerItem &, int) { return QPixmap(); });
    EXPECT_FALSE(imager.doesPointIntersectIcon({105, 110}, iconRect, *item));
    EXPECT_FALSE(imager.doesRectIntersectIcon({110, 120, 10, 20}, iconRect, *item));
    EXPECT_TRUE(imager.doesRectIntersectIcon({90, 90, 60, 60}, iconRect, *item));
}

TEST(IconViewItemImager, ANameImageDrawnAgainFollowsWhatItIsMadeFrom)
{
    TestDir d;
    const auto item = ZKFileServerItem::item(ZKFileDesc::descNoResolve(d.file("report.txt")));
    ZKIconViewItemImager imager;
    const auto first = imager.itemNameTextImager(*item, QColor(), 2, false, false);
    EXPECT_EQ(imager.itemNameTextImager(*item, QColor(), 2, false, false), first);   // the same page drawn again
    // Each change of what the image is made from gives the new image; going back gives it back as it was.
    struct Step { const char *rename; QColor color; int lines; bool shadow; QString text; };
    const Step steps[] = {
        {"renamed.txt", QColor(), 2, false, QStringLiteral("renamed.txt")},
        {nullptr, QColor(Qt::white), 2, false, QStringLiteral("renamed.txt")},   // selected
        {nullptr, QColor(Qt::white), 1, true, QStringLiteral("renamed.txt")},
        {"", QColor(), 2, false, QStringLiteral("report.txt")},                  // the rename undone
    };
    for (const Step &s : steps) {
        if (s.rename)
            item->setValue(*s.rename ? QVariant(QString::fromLatin1(s.rename)) : QVariant(), ZKAttributeName);
        const auto image = imager.itemNameTextImager(*item, s.color, s.lines, s.shadow, false);
        EXPECT_EQ(image->text(), s.text);
        EXPECT_EQ(image->options().numLines, s.lines) << qPrintable(s.text);
        EXPECT_EQ(image->options().shadowText, s.shadow) << qPrintable(s.text);
        if (s.color.isValid())
            EXPECT_EQ(image->options().textColor, s.color);
    }
    // An item gone and another made in its place: the new one's own name.
    ZKFileServerItemPtr other = ZKFileServerItem::item(ZKFileDesc::descNoResolve(d.file("other.txt")));
    EXPECT_EQ(imager.itemNameTextImager(*other, QColor(), 2, false, false)->text(), QStringLiteral("other.txt"));
}
