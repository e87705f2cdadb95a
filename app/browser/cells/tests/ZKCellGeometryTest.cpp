// The cells' geometry as numbers (icon, text and button rectangles; label plates, capsules and
// dots in each display mode, selected or not), their drawing where a number cannot show it, and
// the button cells' press tracking.

#include "ZKBaseCell.h"
#include "ZKFileTableCell.h"
#include "ZKHotspotCell.h"
#include "ZKLabelColorMgr.h"
#include "ZKLevelIndicatorCell.h"
#include "ZKMagnifyGlassCell.h"
#include "ZKTokenFieldCell.h"
#include "ZKUserDefaults.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// The imager gets a null item because these tests need the space an icon takes, not its picture.
// Without an imager the cell reserves no icon slot.
ZKFileTableCell nameCell(bool withIcon, int buttonStyle = ZKFileTableCell::NoActionButton, unsigned iconSize = 16)
{
    ZKFileTableCell c;
    c.setIconSize(iconSize);
    if (withIcon)
        c.setIconImager(ZKIconImager::iconImager(nullptr, int(iconSize)));
    c.setActionButtonStyle(buttonStyle);
    return c;
}

// Paints the cell once into an image of one pixel per point, so frame coordinates can be used
// directly as pixel positions. The default size is one row of 200 by 18.
QImage drawn(ZKCell &cell, const QRectF &frame, QWidget *view, QSize size = QSize(200, 18))
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the tests compare unpainted places with white.
    img.fill(Qt::white);
    QPainter p(&img);
    cell.drawWithFrame(&p, frame, view);
    // The painter has to let go of the image before the image is returned.
    p.end();
    return img;
}

} // namespace

// Checks the three rectangles of a name cell for one frame at a time, each asked for together and
// then singly, so the two ways cannot drift apart.
TEST(ZKFileTableCell, LaysOutIconTextAndButton)
{
    struct Case {
        const char *what;
        bool icon;
        int button;
        unsigned iconSize;
        bool group;
        QRectF bounds, image, text, action;
    };
    // The icon starts 6 points in and the text follows directly, at 6 + 16 = 22. A button is as
    // wide as the row is high, up to 20: in a row of 18 it leaves the text 200 - 22 - 18 = 160, in
    // a row of 30 it is 20 wide and sits (30 - 20) / 2 = 5 down. Without an icon the text starts
    // at 3. A group heading starts at 3 whatever its frame's x, so a frame from 20 to 220 gives a
    // width of 217.
    const Case cases[] = {
        {"icon, no button", true, 0, 16, false, {0, 0, 200, 18}, {6, 1, 16, 16}, {22, 0, 178, 18}, {}},
        {"moved frame", true, 0, 16, false, {40, 36, 200, 18}, {46, 37, 16, 16}, {62, 36, 178, 18}, {}},
        {"icon and follow-link button", true, 1, 16, false, {0, 0, 200, 18}, {6, 1, 16, 16}, {22, 0, 160, 18}, {182, 0, 18, 18}},
        {"button at most 20 wide, centred", true, 2, 16, false, {0, 0, 200, 30}, {6, 7, 16, 16}, {22, 0, 158, 30}, {180, 5, 20, 20}},
        {"no icon imager: no slot", false, 0, 16, false, {0, 0, 200, 18}, {}, {3, 0, 197, 18}, {}},
        {"too low to centre: icon at the top", true, 0, 16, false, {0, 10, 200, 17}, {6, 10, 16, 16}, {22, 10, 178, 17}, {}},
        {"group heading reaches into the indentation", false, 0, 16, true, {20, 0, 200, 18}, {}, {3, 0, 217, 18}, {}},
        {"big icons", true, 0, 32, false, {0, 0, 300, 40}, {6, 4, 32, 32}, {38, 0, 262, 40}, {}},
    };
    for (const Case &c : cases) {
        ZKFileTableCell cell = nameCell(c.icon, c.button, c.iconSize);
        cell.setGroupCell(c.group);
        QRectF image, text, action;
        cell.rectsForBounds(c.bounds, &image, &text, &action);
        EXPECT_EQ(image, c.image) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
        EXPECT_EQ(action, c.action) << c.what;
        EXPECT_EQ(cell.imageRectForBounds(c.bounds), c.image) << c.what;
        EXPECT_EQ(cell.titleRectForBounds(c.bounds), c.text) << c.what;
        EXPECT_EQ(cell.actionButtonRectForBounds(c.bounds), c.action) << c.what;
        // Without a text image the minimal text rectangle is the whole one.
        EXPECT_EQ(cell.minimumTitleRectForBounds(c.bounds), c.text) << c.what;
    }
}

// Follows the width a cell asks for as parts are added: icon alone, then a button, then text. The
// bounds are only 50 wide throughout, which shows that the needed width does not depend on the
// width offered.
TEST(ZKFileTableCell, MeasuresWhatItNeeds)
{
    ZKFileTableCell cell = nameCell(true);
    EXPECT_EQ(cell.cellSizeForBounds(QRectF(0, 0, 50, 18)), QSizeF(22, 18));   // icon size + 6
    cell.setActionButtonStyle(ZKFileTableCell::HotspotButton);
    // A height of 18.7 still gives a button of 18, so the width is 22 + 18 = 40 while the height
    // keeps its fraction.
    EXPECT_EQ(cell.cellSizeForBounds(QRectF(0, 0, 50, 18.7)), QSizeF(40, 18.7));   // + the button (18)
    EXPECT_EQ(cell.requiredActionButtonWidth(30), 20u);
    EXPECT_EQ(nameCell(false).requiredImageWidth(), 0u);
    EXPECT_EQ(cell.placeholderString(), QStringLiteral("-"));

    QFont font(QStringLiteral("DejaVu Sans"), 10);
    ZKStringImager::Options o;
    o.font = font;
    auto text = std::make_shared<ZKStringImager>(QStringLiteral("Quarterly report.pdf"), o);
    cell.setTextImage(text);
    // The expected width is measured from the same string imager, so the test holds whichever font
    // the system puts in place of the one named. The large rectangle keeps the text from being
    // cut.
    const unsigned textWidth = unsigned(std::floor(text->textRectForRect(QRectF(0, 0, 10000, 10000), true).width())) + 4;
    EXPECT_EQ(cell.requiredTextWidth(), textWidth);
    // 18 + 19 + 3 is the 40 of icon and button from above, with the text's width added to it.
    EXPECT_EQ(cell.cellSizeForBounds(QRectF(0, 0, 50, 18)).width(), textWidth + 18 + 19 + 3);
    // The minimal text rectangle is the text's own width, inside the text rectangle.
    const QRectF minimal = cell.minimumTitleRectForBounds(QRectF(0, 0, 400, 18));
    // The text begins no further left than the end of the icon slot, at 22. The bound of 200 is
    // loose on purpose, half of the 400 offered, because the exact width depends on the font.
    EXPECT_GE(minimal.x(), 22);
    EXPECT_LT(minimal.width(), 200);
}

// Checks the label layout as plain numbers for each display mode, selected and not, with the mode
// passed in so that no stored setting takes part. The labels are given in order, and in mode 0 the
// last one colours the plate while those before it become dots.
TEST(ZKLabelGeometry, PlatesCapsulesAndDotsInEachMode)
{
    const QRectF F(0, 0, 200, 18);   // maximum x 200
    using G = ZKLabelGeometry;
    struct Case {
        const char *what;
        QList<int> labels;
        bool selected, first, last;
        int mode;
        G::Plate plate;
        QRectF plateRect;
        int plateLabel;
        QList<int> dotLabels;
        QList<QRectF> dots;
        double room;
    };
    // Dots are 13 wide and lie 6.5 apart, so each overlaps the next by half. The first stands at
    // 200 - 18 = 182 and the later ones go to the left.
    const QRectF d1(182, 2, 13, 13), d2(175.5, 2, 13, 13), d3(169, 2, 13, 13), d4(162.5, 2, 13, 13);
    // The room is what the labels take from the text. With a capsule it comes to the capsule's
    // width plus 7, rounded up: 30.25 gives 38 and 18 gives 25. With dots alone it comes to the
    // distance from the leftmost dot to the right edge plus 7, rounded down: 24.5 gives 31 and
    // 37.5 gives 44. A plate alone takes none. Five labels in mode 1 keep the last four, so label
    // 1 is the one dropped.
    const Case cases[] = {
        {"mode 0, first column", {1, 2, 6}, false, true, false, 0, G::RowPlate, {0, 0, 200, 17}, 6, {1, 2}, {d1, d2}, 31},
        {"mode 0, selected", {1, 2, 6}, true, true, false, 0, G::Capsule, {169.75, 0, 30.25, 17}, 6, {1, 2}, {d1, d2}, 38},
        {"mode 0, one label: plate, no dots", {6}, false, true, false, 0, G::RowPlate, {0, 0, 200, 17}, 6, {}, {}, 0},
        {"mode 0, one label, selected", {6}, true, true, false, 0, G::Capsule, {182, 0, 18, 17}, 6, {}, {}, 25},
        {"mode 0, middle column: plate only", {1, 2, 6}, false, false, false, 0, G::RowPlate, {0, 0, 200, 17}, 6, {}, {}, 0},
        {"mode 0, selected middle column: nothing", {1, 2, 6}, true, false, false, 0, G::NoPlate, {}, 0, {}, {}, 0},
        {"mode 1: dots for every label, no plate colour", {1, 2, 6}, false, true, false, 1, G::RowPlate, {0, 0, 200, 17}, 0,
         {1, 2, 6}, {d1, d2, d3}, 38},
        {"mode 1, five labels: four dots", {1, 2, 3, 4, 5}, false, true, false, 1, G::RowPlate, {0, 0, 200, 17}, 0,
         {2, 3, 4, 5}, {d1, d2, d3, d4}, 44},
        {"mode 1, selected: an empty capsule behind the dots", {1, 2, 6}, true, true, false, 1, G::Capsule,
         {162.75, 0, 37.25, 17}, 0, {1, 2, 6}, {d1, d2, d3}, 45},
        {"mode 2: plate only", {1, 2, 6}, false, true, false, 2, G::RowPlate, {0, 0, 200, 17}, 6, {}, {}, 0},
        {"mode 2, selected: capsule as wide as the row is high", {1, 2, 6}, true, true, false, 2, G::Capsule,
         {182, 0, 18, 17}, 6, {}, {}, 25},
        {"no labels", {}, false, true, true, 0, G::NoPlate, {}, 0, {}, {}, 0},
    };
    for (const Case &c : cases) {
        const G g = G::layout(c.labels, F, c.selected, c.first, c.last, c.mode);
        EXPECT_EQ(g.plate, c.plate) << c.what;
        EXPECT_EQ(g.plateRect, c.plateRect) << c.what;
        EXPECT_EQ(g.plateLabel, c.plateLabel) << c.what;
        EXPECT_EQ(g.dotLabels, c.dotLabels) << c.what;
        EXPECT_EQ(g.dotRects, c.dots) << c.what;
        EXPECT_EQ(g.room, c.room) << c.what;
    }

    // The plate's fill sits inside a 1-point border, off the rounded ends only.
    struct Ends { bool first, last; QRectF inner; };
    // The plate is 17 high, so a border above and below leaves 15. Each rounded end takes one more
    // point from the width: 200 with none, 199 with one, 198 with both. A straight end runs on
    // into the neighbouring column without a border.
    for (const Ends &e : {Ends{true, false, {1, 1, 199, 15}}, Ends{false, true, {0, 1, 199, 15}},
                          Ends{false, false, {0, 1, 200, 15}}, Ends{true, true, {1, 1, 198, 15}}}) {
        const G g = G::layout({4}, F, false, e.first, e.last, 0);
        EXPECT_EQ(g.innerPlateRect, e.inner) << e.first << e.last;
        EXPECT_EQ(g.roundLeft, e.first);
        EXPECT_EQ(g.roundRight, e.last);
    }
}

// The action button holds the right end of the cell, so dots and capsule are placed from the
// button's left edge instead of the frame's.
TEST(ZKFileTableCell, LabelsMakeWayForTheActionButtonAndTakeRoomFromTheText)
{
    ZKFileTableCell cell = nameCell(true, ZKFileTableCell::HotspotButton);
    cell.setLabels({1, 2, 6});
    cell.setFirstColumn(true);
    const QRectF F(0, 0, 200, 18);
    const QRectF A = cell.actionButtonRectForBounds(F);   // (182, 0, 18, 18)
    ZKLabelGeometry g = cell.labelGeometryForFrame(F, 0);
    ASSERT_EQ(g.dotRects.size(), 2);
    // The button starts at 182, so the first dot stands at 182 - 21 = 161, where a cell without a
    // button would have it at 182.
    EXPECT_EQ(g.dotRects.first().x(), A.x() - (F.height() + 3));
    cell.setHighlighted(true);
    g = cell.labelGeometryForFrame(F, 0);
    // Selected, the capsule ends 3 points before the button, at 179.
    EXPECT_EQ(g.plateRect.x() + g.plateRect.width(), A.x() - 3);
    // No labels in a drag image.
    cell.setDrawForDragImage(true);
    EXPECT_EQ(cell.labelGeometryForFrame(F, 0).plate, ZKLabelGeometry::NoPlate);
}

// Samples single pixels at places the layout numbers predict. The cell has neither icon nor
// button, so the dots stand at 182 and 175.5 as in the layout test.
TEST(ZKFileTableCell, PaintsThePlateAndTheDotsInTheLabelColours)
{
    // Drawing takes the display mode from the shared user defaults, unlike the layout tests, so it
    // has to be set before the cell is drawn. The value outlasts the test.
    ZKUserDefaults::standardUserDefaults().setInteger(kQOLabelsDisplayMode, 0);
    const ZKLabelColorMgr *colors = ZKLabelColorMgr::sharedInstance();
    QWidget view;
    ZKFileTableCell cell = nameCell(false);
    cell.setLabels({1, 2, 6});
    cell.setFirstColumn(true);
    QImage img = drawn(cell, QRectF(0, 0, 200, 18), &view);
    EXPECT_EQ(img.pixel(100, 0), colors->borderColor(6).rgb());   // the border
    EXPECT_EQ(img.pixel(100, 8), colors->fillColor(6).rgb());     // the fill
    EXPECT_EQ(img.pixel(100, 17), QColor(Qt::white).rgb());       // the row's last point is left free
    // The first dot covers 182 to 195 and the second 175.5 to 188.5. Pixel 191 lies in the first
    // alone, 180 in the second alone and 170 to the left of both.
    EXPECT_EQ(img.pixel(191, 8), colors->fillColor(1).rgb());     // the first dot, partly covered
    EXPECT_EQ(img.pixel(180, 8), colors->fillColor(2).rgb());     // by the second
    EXPECT_NE(img.pixel(170, 8), colors->fillColor(2).rgb());

    cell.setHighlighted(true);
    img = drawn(cell, QRectF(0, 0, 200, 18), &view);
    EXPECT_EQ(img.pixel(100, 8), QColor(Qt::white).rgb());         // no plate across a selected row
    // The capsule begins at 169.75 and the second dot at 175.5, so pixel 172 shows the capsule's
    // own colour.
    EXPECT_EQ(img.pixel(172, 8), colors->fillColor(6).rgb());     // the capsule

    // Mode 2: the plate only, no dots.
    ZKUserDefaults::standardUserDefaults().setInteger(kQOLabelsDisplayMode, 2);
    cell.setHighlighted(false);
    img = drawn(cell, QRectF(0, 0, 200, 18), &view);
    EXPECT_EQ(img.pixel(191, 8), colors->fillColor(6).rgb());
}

TEST(ZKFileTableCell, ADropTargetDrawsItsIconSelected)
{
    // An even grey square stands in for real icons, so the result depends neither on the icon
    // theme nor on a file at that path.
    ZKIconImageCache::sharedInstance().setSource([](const ZKFileServerItem &, int size) {
        QPixmap pm(size, size);
        pm.fill(QColor(220, 220, 220));
        return pm;
    });
    QWidget view;
    ZKFileTableCell cell;
    cell.setIconSize(16);
    cell.setIconImager(ZKIconImager::iconImager(ZKFileServerItem::item(ZKFileDesc::descNoResolve(QStringLiteral("/x.txt"))), 16));
    // The icon covers 6 to 22 across and 1 to 17 down, so (14, 9) is its middle. This colour is
    // the base for the comparisons below: a selected icon shows as a lower red value there.
    const QColor normal = drawn(cell, QRectF(0, 0, 200, 18), &view).pixelColor(14, 9);
    EXPECT_EQ(normal, QColor(220, 220, 220));
    cell.setDropTargetDrawState(ZKFileTableCell::DropTarget);
    EXPECT_LT(drawn(cell, QRectF(0, 0, 200, 18), &view).pixelColor(14, 9).red(), 220);
    // A selected row's icon is drawn selected only when the cell asks for it.
    cell.setDropTargetDrawState(ZKFileTableCell::NotDropTarget);
    cell.setHighlighted(true);
    EXPECT_EQ(drawn(cell, QRectF(0, 0, 200, 18), &view).pixelColor(14, 9), normal);
    cell.setDrawIconSelected(true);
    EXPECT_LT(drawn(cell, QRectF(0, 0, 200, 18), &view).pixelColor(14, 9).red(), 220);
    // The image cache is shared by the whole process, so the test's source is taken out again.
    ZKIconImageCache::sharedInstance().setSource({});
}

TEST(ZKFileTableCell, GroupHeadingsDrawTheirSeparatorLine)
{
    ZKFileTableCell cell;
    cell.setGroupCell(true);
    cell.setFirstGroupCell(true);
    EXPECT_EQ(cell.groupSeparatorY(QRectF(0, 0, 200, 30)), 27.5);
    cell.setFirstGroupCell(false);
    EXPECT_EQ(cell.groupSeparatorY(QRectF(0, 30, 200, 30)), 35.5);
}

// Plays a press through from start to release, once let go outside and once inside. The button
// cell is one shared object and the tracked cell is static, so each press has to end before the
// next begins.
TEST(ZKBaseCell, APressSendsItsActionOnlyWhenReleasedInside)
{
    QWidget view;
    ZKFileTableCell cell = nameCell(true, ZKFileTableCell::HotspotButton);
    const QRectF frame(0, 0, 200, 18);
    const QRectF A = cell.actionButtonRectForBounds(frame);
    int sent = 0;
    ZKBaseCell *button = cell.trackActionButton(frame, &view, [&] { ++sent; });
    ASSERT_EQ(button, ZKHotspotCell::sharedInstance());
    EXPECT_EQ(ZKBaseCell::trackedCell(), button);
    EXPECT_TRUE(button->isHighlighted());
    // The button's middle is (191, 9), so 40 points further down is well outside a row 18 high.
    button->continueTracking(A.center() + QPointF(0, 40));   // dragged out
    EXPECT_FALSE(button->isHighlighted());
    // A release outside returns false, runs no action and still ends the tracking.
    EXPECT_FALSE(button->endTracking(A.center() + QPointF(0, 40)));
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(ZKBaseCell::trackedCell(), nullptr);

    button = cell.trackActionButton(frame, &view, [&] { ++sent; });
    button->continueTracking(A.center() + QPointF(0, 40));
    button->continueTracking(A.center());                     // and back in
    EXPECT_TRUE(button->isHighlighted());
    EXPECT_TRUE(button->endTracking(A.center()));
    EXPECT_EQ(sent, 1);
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_FALSE(button->endTracking(A.center()));            // a press ends once
    EXPECT_EQ(sent, 1);

    // A cell without an action button has nothing to press and answers null.
    EXPECT_EQ(nameCell(true).trackActionButton(frame, &view, [&] { ++sent; }), nullptr);
}

// One shared cell draws the button of every row, so the frame given to beginTracking is what tells
// the pressed row from the others.
TEST(ZKBaseCell, OnlyThePressedRowLooksPressed)
{
    QWidget view;
    ZKMagnifyGlassCell *cell = ZKMagnifyGlassCell::sharedInstance();
    const QRectF pressed(10, 0, 14, 14), other(10, 20, 14, 14);
    // Each call draws into a new clear image, so nothing of an earlier drawing can show through.
    auto pixel = [&](const QRectF &frame) {
        QImage img(40, 40, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        cell->drawWithFrame(&p, frame, &view);
        p.end();
        return img.pixelColor(int(frame.x()) + 3, int(frame.y()) + 7);   // inside the disc, off the lens
    };
    const QColor normal = pixel(other);
    cell->beginTracking(pressed, &view, {});
    EXPECT_NE(pixel(pressed), normal);
    EXPECT_EQ(pixel(other), normal);
    // Cancelling brings back the normal look without a release.
    cell->cancelTracking();
    EXPECT_EQ(pixel(pressed), normal);
}

TEST(ZKBaseCell, DrawsAHighDensityImageWholeInTheMiddleOfItsFrame)
{
    // 14 points in 28 pixels: the top-left quarter red, the rest blue.
    QPixmap pm(28, 28);
    // Set before painting, because the painter then counts in points: the 7 by 7 rectangle below
    // fills 14 by 14 pixels, a quarter of the image.
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::blue);
    {
        // The inner block ends the painter before the pixmap is handed to the cell.
        QPainter p(&pm);
        p.fillRect(QRectF(0, 0, 7, 7), Qt::red);
    }
    ZKBaseCell cell;
    cell.setImage(pm);
    QWidget view;
    // The frame is 20 wide and the image 14, so it is moved in by 3, from 10 to 13. Red then
    // covers 13 to 20 across and 2 to 9 down.
    const QImage img = drawn(cell, QRectF(10, 2, 20, 14), &view, QSize(40, 20));   // the image at (13, 2)
    EXPECT_EQ(img.pixelColor(15, 4), QColor(Qt::red));
    // Were the pixel ratio ignored, the red corner would fill the whole frame and this point would
    // be red.
    EXPECT_EQ(img.pixelColor(24, 12), QColor(Qt::blue));   // the whole image, not its corner scaled up
    EXPECT_EQ(img.pixelColor(12, 8), QColor(Qt::white));   // outside it
}

TEST(ZKButtonImages, AreFourteenPointsSquare)
{
    EXPECT_EQ(ZKMagnifyGlassCell::buttonRect(), QRectF(0, 0, 14, 14));
    for (const QPixmap &pm : {ZKMagnifyGlassCell::normalImage(), ZKMagnifyGlassCell::selectedImage(),
                              ZKHotspotCell::createImage(false), ZKHotspotCell::createImage(true)}) {
        ASSERT_FALSE(pm.isNull());
        // The size is compared in points, so the images may be made at any pixel density.
        EXPECT_EQ(pm.deviceIndependentSize(), QSizeF(14, 14));
        EXPECT_EQ(pm.toImage().pixelColor(0, 0).alpha(), 0);   // round: the corners stay clear
    }
    EXPECT_EQ(ZKMagnifyGlassCell::fillColor(false), QColor::fromRgbF(0.604f, 0.62f, 0.647f));
    EXPECT_EQ(ZKMagnifyGlassCell::fillColor(true), QColor::fromRgbF(0.5f, 0.5f, 0.5f));
}

TEST(ZKLevelIndicatorCell, ClicksOutsideTheStarsChangeNothing)
{
    ZKLevelIndicatorCell cell;
    cell.setIntValue(3);
    const QRectF F(100, 18, 90, 18);
    const QRectF d = cell.drawingRectForBounds(F);
    // Five stars of 12 with four gaps of 2 make 68, set in by 3 on the left and centred in height:
    // (18 - 12) / 2 = 3.
    EXPECT_EQ(d, QRectF(103, 21, 5 * 12 + 4 * 2, 12));
    struct Case { QPointF at; bool taken; int value; };
    // The cases run on one cell in this order, so each starts from the value the one before left.
    // The three misses keep the 3 set at the start. Star n is chosen by its middle and gives n +
    // 1, and the last case brings the value down to 0.
    const Case cases[] = {
        {{d.right() + 1, d.center().y()}, false, 3},   // just right of the stars
        {{d.x() + 2, d.y() - 1}, false, 3},            // just above
        {{101, d.center().y()}, false, 3},             // the left margin
        {cell.starRectForBounds(F, 0).center(), true, 1},
        {cell.starRectForBounds(F, 4).center(), true, 5},
        {cell.starRectForBounds(F, 1).center(), true, 2},
        {{d.x() + 1, d.center().y()}, true, 0},        // the first star's left edge clears
    };
    for (const Case &c : cases) {
        EXPECT_EQ(cell.trackMouse(c.at, F), c.taken) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(cell.intValue(), c.value) << c.at.x() << "," << c.at.y();
    }
    // A cell that is not editable refuses even a click on the middle of a star, and the 0 from the
    // last case stays.
    cell.setEditable(false);
    EXPECT_FALSE(cell.trackMouse(cell.starRectForBounds(F, 4).center(), F));
    EXPECT_EQ(cell.intValue(), 0);
}

TEST(ZKLevelIndicatorCell, PaintsLabelsUnderTheStarsInAnyColumn)
{
    const ZKLabelColorMgr *colors = ZKLabelColorMgr::sharedInstance();
    QWidget view;
    ZKLevelIndicatorCell cell;
    cell.setIntValue(2);
    // In mode 0 the last label, 6, colours the plate and label 2 becomes the only dot, from 182 to
    // 195.
    cell.setLabels({2, 6});
    cell.setFirstColumn(true);   // a rating column moved to the front shows the dots at its end
    ZKUserDefaults::standardUserDefaults().setInteger(kQOLabelsDisplayMode, 0);
    const QImage img = drawn(cell, QRectF(0, 0, 200, 18), &view);
    EXPECT_EQ(img.pixel(150, 8), colors->fillColor(6).rgb());
    EXPECT_EQ(img.pixel(188, 8), colors->fillColor(2).rgb());   // the dot
    // The star's place is asked from the cell instead of being written as a number, so the check
    // follows the stars if their margin changes.
    const int starX = int(cell.starRectForBounds(QRectF(0, 0, 200, 18), 0).center().x());
    EXPECT_NE(img.pixel(starX, 9), colors->fillColor(6).rgb());   // the star over the plate
}

// Checks how a tag string is split, then a row too narrow for its three tokens.
TEST(ZKTokenFieldCell, ShowsNamesAndCutsWhatDoesNotFit)
{
    EXPECT_EQ(ZKTokenFieldCell::displayString(QStringLiteral("Red\n6")), QStringLiteral("Red"));
    EXPECT_EQ(ZKTokenFieldCell::displayString(QStringLiteral("work")), QStringLiteral("work"));
    EXPECT_EQ(ZKTokenFieldCell::labelOfTag(QStringLiteral("Red\n6")), 6);
    EXPECT_EQ(ZKTokenFieldCell::labelOfTag(QStringLiteral("odd\n9")), 0);
    EXPECT_EQ(ZKTokenFieldCell::labelOfTag(QStringLiteral("work")), 0);

    ZKTokenFieldCell cell;
    cell.setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    cell.setTokens({QStringLiteral("Red\n6"), QStringLiteral("a very long tag name indeed"), QStringLiteral("last")});
    // The tokens may use 13 to 127, the frame less a margin of 3 at each side. "Red" fits whole,
    // the long name is cut to what remains, and layout stops after a cut token, so "last" does not
    // appear.
    const QRectF F(10, 0, 120, 18);
    const QList<ZKTokenFieldCell::Token> tokens = cell.tokensForBounds(F);
    ASSERT_EQ(tokens.size(), 2);
    EXPECT_EQ(tokens[0].text, QStringLiteral("Red"));
    EXPECT_EQ(tokens[0].label, 6);
    EXPECT_TRUE(tokens[1].text.contains(QChar(0x2026)));   // truncated in the middle
    // The extra 1 allows for the token's width being rounded up to a whole point.
    EXPECT_LE(tokens[1].rect.right(), F.right() - ZKTokenFieldCell::kMargin + 1);
    EXPECT_LT(tokens[0].rect.right(), tokens[1].rect.left());
}
