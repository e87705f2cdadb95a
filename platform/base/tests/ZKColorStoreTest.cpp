// Window-chrome colours follow the application's palette, dim toward the window colour, and a
// palette change is announced so that views repaint.

#include "ZKColorStore.h"
#include "ZKNotificationCenter.h"
#include "PerTestReset.h"
#include "ZKUserDefaults.h"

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

namespace {
const PerTestReset noStoredColours([] {
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(ZKColorStore::kColorsKey);
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(ZKColorStore::kUseSystemColorsKey);
});
} // namespace

// The numbered entries: a stored colour or gradient stands in for the palette's while the system
// colours are off; values that are no colours are passed over; an invalid value restores.
TEST(ZKColorStore, StoredEntriesStandInForThePalette)
{
    ZKColorStore &store = ZKColorStore::sharedInstance();
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    const QColor paletteDivider = store.dividerColor(false);
    struct Case {
        const char *what;
        QVariant stored;   // under "3"
        QColor divider;
    };
    const QList<Case> cases = {
        {"a colour", QStringLiteral("#ff102030"), QColor(0x10, 0x20, 0x30)},
        {"a colour with alpha", QStringLiteral("#80102030"), QColor(0x10, 0x20, 0x30, 0x80)},
        {"a colour name that is no hex", QStringLiteral("red"), paletteDivider},
        {"text", QStringLiteral("#nothing"), paletteDivider},
        {"a number", 12, paletteDivider},
        {"a list", QVariantList{QStringLiteral("#ff000000")}, paletteDivider},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        defaults.setObject(ZKColorStore::kColorsKey, QVariantMap{{QStringLiteral("3"), c.stored}});
        EXPECT_EQ(store.dividerColor(false), c.divider);
    }
    // Gradients: two colours, else the palette's.
    const QGradientStops paletteHeader = ZKColorStore::sharedInstance().windowHeaderGradient().stops();
    defaults.removeObjectForKey(ZKColorStore::kColorsKey);
    for (const QVariant &bad : {QVariant(QStringLiteral("#ff000000")), QVariant(QVariantList{QStringLiteral("#ff000000")}),
                                QVariant(QVariantList{QStringLiteral("#ff000000"), 7})}) {
        defaults.setObject(ZKColorStore::kColorsKey, QVariantMap{{QStringLiteral("15"), bad}});
        EXPECT_EQ(store.windowHeaderGradient().stops(), paletteHeader);
    }
    store.setValue(QVariant::fromValue(QGradientStops{{0.0, Qt::red}, {1.0, Qt::blue}}), ZKColorStore::WindowHeader);
    EXPECT_EQ(store.windowHeaderGradient().stops(), (QGradientStops{{0.0, QColor(Qt::red)}, {1.0, QColor(Qt::blue)}}));
    store.setValue(QColor(Qt::green), ZKColorStore::FrameDimmed);
    EXPECT_EQ(store.frameColor(true), QColor(Qt::green));
    // A colour for a gradient entry, or none: the palette's again.
    store.setValue(QColor(Qt::green), ZKColorStore::WindowHeader);
    EXPECT_EQ(store.windowHeaderGradient().stops(), paletteHeader);
    // The system colours on: the palette's, the stored value kept.
    defaults.setBool(ZKColorStore::kUseSystemColorsKey, true);
    EXPECT_NE(store.frameColor(true), QColor(Qt::green));
    defaults.setBool(ZKColorStore::kUseSystemColorsKey, false);
    EXPECT_EQ(store.frameColor(true), QColor(Qt::green));
    store.setValue({}, ZKColorStore::FrameDimmed);
    EXPECT_FALSE(defaults.hasStoredValue(ZKColorStore::kColorsKey));
    EXPECT_TRUE(ZKColorStore::nameForType(2).isEmpty());
    EXPECT_FALSE(store.valueForType(2).isValid());
}
