// Window-chrome colours follow the application's palette, dim toward the window colour, and a
// palette change is announced so that views repaint.

#include "ZKColorStore.h"
#include "ZKNotificationCenter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <gtest/gtest.h>

namespace {
struct PaletteScope {
    QPalette saved = QGuiApplication::palette();
    ~PaletteScope() { QGuiApplication::setPalette(saved); }
};
} // namespace

TEST(ZKColorStore, ColoursComeFromThePaletteAndDimTowardTheWindow)
{
    PaletteScope scope;
    ZKColorStore &store = ZKColorStore::sharedInstance();
    int posts = 0;
    ZKObservation obs = ZKNotificationCenter::defaultCenter().addObserver(
        kQOColorStoreUpdated, nullptr, [&](const ZKNotification &n) {
            EXPECT_EQ(n.object, &store);
            ++posts;
        });

    QPalette p = QGuiApplication::palette();
    p.setColor(QPalette::Mid, QColor(0, 0, 0));
    p.setColor(QPalette::Dark, QColor(40, 40, 40));
    p.setColor(QPalette::Window, QColor(200, 200, 200));
    QGuiApplication::setPalette(p);
    EXPECT_EQ(posts, 1);

    EXPECT_EQ(store.dividerColor(false), QColor(0, 0, 0));
    EXPECT_EQ(store.frameColor(false), QColor(40, 40, 40));
    // Half way to the window colour: clearly lighter than the active form, still darker than the window.
    const QColor dimDivider = store.dividerColor(true);
    EXPECT_NEAR(dimDivider.red(), 100, 1);
    EXPECT_NEAR(store.frameColor(true).red(), 120, 1);

    // The header gradient runs top (lighter) to bottom (darker) over any rectangle it fills.
    QImage img(10, 40, QImage::Format_ARGB32);
    QPainter(&img).fillRect(img.rect(), store.windowHeaderGradient());
    EXPECT_GT(qGray(img.pixel(5, 0)), 200);
    EXPECT_LT(qGray(img.pixel(5, 39)), 200);

    p.setColor(QPalette::Mid, QColor(90, 10, 10));
    QGuiApplication::setPalette(p);
    EXPECT_EQ(posts, 2);
    EXPECT_EQ(store.dividerColor(false), QColor(90, 10, 10));
}
