// The shelves control (segments, images, tool tips, menu form) and the percentage bar's pixels.

#include "QOShelfsToggleButton.h"
#include "ZKMenuItem.h"
#include "ZKPercentageIndicator.h"
#include "ZKResponder.h"
#include "ZKStandardImages.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

TEST(QOShelfsToggleButton, FourShelfSegmentsSelectedOnTheirOwn)
{
    QOShelfsToggleButton button;
    EXPECT_EQ(button.geometry(), QRect(0, 0, 112, 25));
    EXPECT_EQ(button.sizeHint(), QSize(112, 25));
    ASSERT_EQ(button.segmentCount(), 4);
    EXPECT_EQ(button.trackingMode(), ZKSegmentedControl::TrackingMode::SelectAny);
    EXPECT_TRUE(button.action().isEmpty());   // the toolbar item gives it one

    struct Segment {
        const char *toolTip;
        int image;
    };
    // The image set numbers the sides left, right, top, bottom: bottom and top swap.
    const Segment segments[] = {{"Left Shelf", 0}, {"Right Shelf", 1}, {"Bottom Shelf", 3}, {"Top Shelf", 2}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(button.toolTip(i), QString::fromLatin1(segments[i].toolTip));
        EXPECT_EQ(button.width(i), 24);
        EXPECT_EQ(button.segmentRect(i), QRect(28 * i, 0, 28, 25));
        EXPECT_TRUE(button.label(i).isEmpty());
        EXPECT_EQ(button.image(i), ZKStandardImages::shelfButtonImage(segments[i].image, button.devicePixelRatioF())) << i;
    }
    // The four images differ: each fills another side.
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b)
            EXPECT_NE(ZKStandardImages::shelfButtonImage(a), ZKStandardImages::shelfButtonImage(b));
    // Left fills the left edge and not the right; bottom the bottom row and not the top.
    const QImage left = ZKStandardImages::shelfButtonImage(0), bottom = ZKStandardImages::shelfButtonImage(3);
    EXPECT_GT(qAlpha(left.pixel(3, 7)), 200);
    EXPECT_EQ(qAlpha(left.pixel(14, 7)), 0);
    EXPECT_GT(qAlpha(bottom.pixel(9, 11)), 200);
    EXPECT_EQ(qAlpha(bottom.pixel(9, 3)), 0);
    EXPECT_TRUE(ZKStandardImages::shelfButtonImage(4).isNull());

    button.resize(button.sizeHint());
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.segmentRect(2).center());
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.segmentRect(0).center());
    EXPECT_TRUE(button.isSelected(0));
    EXPECT_TRUE(button.isSelected(2));
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.segmentRect(2).center());
    EXPECT_FALSE(button.isSelected(2));
}

TEST(QOShelfsToggleButton, MenuFormListsTheShelvesTaggedInSegmentOrder)
{
    struct Window : QWidget, ZKResponder {
        QList<qint64> toggled;
    } window;
    window.registerAction(QStringLiteral("toggleShelf:"), [&](QObject *sender) {
        window.toggled << ZKMenuItemTag(qobject_cast<QAction *>(sender));
    });
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QOShelfsToggleButton button;
    std::unique_ptr<QAction> item(button.toolbarMenuItem());
    EXPECT_EQ(item->text(), QStringLiteral("Shelves"));
    EXPECT_EQ(item->data().toString(), kQOShelfsToolbarItemIdentifier);
    EXPECT_TRUE(ZKMenuItemAction(item.get()).isEmpty());
    EXPECT_TRUE(item->shortcut().isEmpty());
    ASSERT_NE(item->menu(), nullptr);
    const QList<QAction *> shelves = item->menu()->actions();
    ASSERT_EQ(shelves.size(), 4);
    const QStringList titles = {QStringLiteral("Left Shelf"), QStringLiteral("Right Shelf"), QStringLiteral("Bottom Shelf"),
                                QStringLiteral("Top Shelf")};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(shelves[i]->text(), titles[i]);
        EXPECT_EQ(ZKMenuItemTag(shelves[i]), i);
        EXPECT_EQ(ZKMenuItemAction(shelves[i]), QStringLiteral("toggleShelf:"));
        EXPECT_TRUE(shelves[i]->shortcut().isEmpty());
        EXPECT_FALSE(shelves[i]->text().contains(u'&'));
    }
    // Each item goes up the responder chain with itself as sender; the window reads its tag.
    shelves[3]->trigger();
    shelves[0]->trigger();
    EXPECT_EQ(window.toggled, (QList<qint64>{3, 0}));

    // Each call makes a new item; the submenu goes with its item.
    QPointer<QMenu> menu = item->menu();
    std::unique_ptr<QAction> other(button.toolbarMenuItem());
    EXPECT_NE(other->menu(), menu.data());
    item.reset();
    EXPECT_TRUE(menu.isNull());
}

namespace {

// The bar as drawn, on transparent pixels (no window background).
QImage render(ZKPercentageIndicator &bar)
{
    QImage image(bar.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    bar.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// Equal but for the edge smoothing of a rounded shape (a pixel nearly covered).
bool near(const QColor &a, const QColor &b)
{
    const int tolerance = 8;
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance && qAbs(a.alpha() - b.alpha()) <= tolerance;
}

int countInRow(const QImage &image, int y, const QColor &color)
{
    int n = 0;
    for (int x = 0; x < image.width(); ++x)
        n += near(image.pixelColor(x, y), color);
    return n;
}

bool hasInk(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return true;
    return false;
}

} // namespace

TEST(ZKPercentageIndicator, DrawsThePlateAndTheFilledPart)
{
    ZKPercentageIndicator bar;
    EXPECT_EQ(bar.value(), 0);
    EXPECT_EQ(bar.fillColor(), QColor::fromRgbF(0, 0, 0, 0.8f));
    EXPECT_EQ(bar.barColor(), QColor::fromRgbF(0.4f, 0.6f, 1.0f, 0.8f));
    EXPECT_EQ(bar.dimmedFillColor(), QColor::fromRgbF(0, 0, 0, 0.3f));
    EXPECT_EQ(bar.dimmedBarColor(), QColor::fromRgbF(0.4f, 0.6f, 1.0f, 0.5f));
    EXPECT_EQ(bar.barShadow().color, QColor::fromRgbF(1, 1, 1, 0.4f));

    QWidget window;
    window.resize(200, 40);
    auto *indicator = new ZKPercentageIndicator(&window);
    indicator->setGeometry(0, 0, 102, 20);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // Opaque colours and no shadow show the geometry exactly.
    const QColor fill(255, 0, 0), barColour(0, 255, 0);
    indicator->setFillColor(fill);
    indicator->setBarColor(barColour);
    indicator->setBarShadow({});

    // 0 draws nothing, not even the plate.
    EXPECT_FALSE(hasInk(render(*indicator)));

    // 0.5 of 102: the plate, and inside it, one pixel in, a filled part 50 wide.
    indicator->setValue(0.5);
    QImage image = render(*indicator);
    EXPECT_EQ(countInRow(image, 9, barColour), 50);
    EXPECT_TRUE(near(image.pixelColor(1, 9), barColour));
    EXPECT_TRUE(near(image.pixelColor(50, 9), barColour));
    EXPECT_EQ(image.pixelColor(51, 9), fill);
    EXPECT_TRUE(near(image.pixelColor(0, 9), fill));
    EXPECT_TRUE(near(image.pixelColor(101, 9), fill));
    EXPECT_EQ(image.pixelColor(51, 0), fill);      // the plate's top edge
    EXPECT_EQ(qAlpha(image.pixel(51, 19)), 0);     // its bottom edge is raised by one

    // 1 fills all but the one-pixel rim; values beyond 1 are not clamped.
    indicator->setValue(1);
    EXPECT_EQ(countInRow(render(*indicator), 9, barColour), 100);
    indicator->setValue(1.5);
    EXPECT_GT(countInRow(render(*indicator), 9, barColour), 100);

    // A sliver below one pixel wide: the plate alone.
    indicator->setGeometry(0, 0, 100, 20);
    indicator->setValue(0.001);
    image = render(*indicator);
    EXPECT_EQ(countInRow(image, 9, barColour), 0);
    EXPECT_EQ(image.pixelColor(50, 9), fill);

    // The default shadow falls below the plate, into the row the plate leaves free.
    indicator->setBarShadow(ZKShadow::defaultShadowWithColor(QColor(0, 0, 255)));
    image = render(*indicator);
    EXPECT_GT(qBlue(image.pixel(50, 19)), 0);
    EXPECT_GT(qAlpha(image.pixel(50, 19)), 0);
    EXPECT_EQ(image.pixelColor(50, 9), fill);      // under the opaque plate it does not show
}

TEST(ZKPercentageIndicator, DimsAndRedrawsWhenItsWindowStopsBeingActive)
{
    QWidget window;
    window.resize(120, 30);
    auto *indicator = new ZKPercentageIndicator(&window);
    indicator->setGeometry(0, 0, 102, 20);
    indicator->setValue(0.5);
    indicator->setBarShadow({});
    // Opaque colours, so that each pixel is one of them.
    indicator->setFillColor(QColor(255, 0, 0));
    indicator->setBarColor(QColor(0, 255, 0));
    indicator->setDimmedFillColor(QColor(128, 0, 0));
    indicator->setDimmedBarColor(QColor(0, 128, 0));
    int paints = 0;
    struct PaintCounter : QObject {
        int *count;
        explicit PaintCounter(int *c) : count(c) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                ++*count;
            return false;
        }
    } counter(&paints);
    indicator->installEventFilter(&counter);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    auto pixelAt = [&](int x) { return render(*indicator).pixelColor(x, 9); };
    EXPECT_EQ(pixelAt(25), indicator->barColor());
    EXPECT_EQ(pixelAt(75), indicator->fillColor());

    QWidget other;
    other.resize(50, 50);
    other.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints > 0; }, 5000));
    const int before = paints;
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints > before; }, 5000));   // redrawn on its own
    EXPECT_EQ(pixelAt(25), indicator->dimmedBarColor());
    EXPECT_EQ(pixelAt(75), indicator->dimmedFillColor());

    const int dimmedPaints = paints;
    other.hide();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints > dimmedPaints; }, 5000));
    EXPECT_EQ(pixelAt(25), indicator->barColor());
}
