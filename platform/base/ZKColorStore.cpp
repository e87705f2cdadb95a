/*
 * Resolves numbered colour entries and announces when they may have changed. A lookup goes through
 * valueForType, which tries the text stored in the user defaults unless system colours are in use,
 * and otherwise computes the entry from the current palette. setValue writes that text form, and
 * colorFromText reads it back. Both setValue and the palette watcher post the same notification,
 * so an observer needs one handler for either cause.
 */
#include "ZKColorStore.h"

#include "ZKNotificationCenter.h"
#include "ZKUserDefaults.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace {
// How far a dimmed colour moves toward the window colour behind it.
constexpr double kDimmedBlend = 0.5;

// Linear mix, alpha included: t = 0 gives from and t = 1 gives to. Both are converted to RGB first
// so that their channels can be compared.
QColor blend(const QColor &from, const QColor &to, double t)
{
    const QColor a = from.toRgb(), b = to.toRgb();
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// The dimmed form starts from the active colour, not the palette's inactive one, and moves halfway
// to the inactive window colour: a channel of 100 against 240 becomes 170.
QColor paletteColor(QPalette::ColorRole role, bool dimmed)
{
    const QPalette p = QGuiApplication::palette();
    const QColor c = p.color(QPalette::Active, role);
    return dimmed ? blend(c, p.color(QPalette::Inactive, QPalette::Window), kDimmedBlend) : c;
}
QGradientStops twoStops(const QColor &from, const QColor &to)
{
    return {{0.0, from}, {1.0, to}};
}

// The palette's value of an entry.
QVariant factoryValue(int type)
{
    const QPalette p = QGuiApplication::palette();
    switch (type) {
    case ZKColorStore::Divider: return paletteColor(QPalette::Mid, false);
    case ZKColorStore::DividerDimmed: return paletteColor(QPalette::Mid, true);
    case ZKColorStore::Frame: return paletteColor(QPalette::Dark, false);
    case ZKColorStore::FrameDimmed: return paletteColor(QPalette::Dark, true);
    case ZKColorStore::WindowHeader: case ZKColorStore::WindowHeaderDimmed: {
        const QColor window = p.color(type == ZKColorStore::WindowHeader ? QPalette::Active : QPalette::Inactive, QPalette::Window);
        // The arguments are percentages: 108 makes the colour 8% brighter, and 106 divides its
        // brightness by 1.06.
        return QVariant::fromValue(twoStops(window.lighter(108), window.darker(106)));
    }
    case ZKColorStore::BrowserBackground: return p.color(QPalette::Active, QPalette::Base);
    case ZKColorStore::BrowserAlternateBackground: return p.color(QPalette::Active, QPalette::AlternateBase);
    case ZKColorStore::BrowserSelection: {
        const QColor highlight = p.color(QPalette::Active, QPalette::Highlight);
        return QVariant::fromValue(twoStops(highlight.lighter(115), highlight));
    }
    default: return {};
    }
}

// Accepts only strings that begin with '#', so a colour name such as "red" is refused although Qt
// knows it. Anything refused comes back as an invalid QColor, which callers test with isValid().
QColor colorFromText(const QVariant &v)
{
    if (v.typeId() != QMetaType::QString)
        return {};
    const QString text = v.toString();
    return text.startsWith(QLatin1Char('#')) && QColor::isValidColorName(text) ? QColor::fromString(text) : QColor();
}
} // namespace

// Also the gate for valueForType and setValue, which ignore numbers not listed here. A new entry
// needs a place here, in factoryValue and nameForType, and in isGradientType if it has two
// colours.
const QList<int> &ZKColorStore::types()
{
    static const QList<int> all = {Divider, DividerDimmed, Frame, FrameDimmed, WindowHeader, WindowHeaderDimmed,
                                   BrowserBackground, BrowserAlternateBackground, BrowserSelection};
    return all;
}

bool ZKColorStore::isGradientType(int type)
{
    return type == WindowHeader || type == WindowHeaderDimmed || type == BrowserSelection;
}

QString ZKColorStore::nameForType(int type)
{
    switch (type) {
    case Divider: return QStringLiteral("Divider");
    case DividerDimmed: return QStringLiteral("Divider (inactive window)");
    case Frame: return QStringLiteral("Frame");
    case FrameDimmed: return QStringLiteral("Frame (inactive window)");
    case WindowHeader: return QStringLiteral("Window header");
    case WindowHeaderDimmed: return QStringLiteral("Window header (inactive window)");
    case BrowserBackground: return QStringLiteral("Browser background");
    case BrowserAlternateBackground: return QStringLiteral("Browser alternate rows");
    case BrowserSelection: return QStringLiteral("Browser selection");
    default: return {};
    }
}

QVariant ZKColorStore::valueForType(int type) const
{
    if (!types().contains(type))
        return {};
    const ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    if (!defaults.boolForKey(kUseSystemColorsKey)) {
        const QVariant stored = defaults.dictionaryForKey(kColorsKey).value(QString::number(type));
        if (isGradientType(type)) {
            const QVariantList pair = stored.toList();
            // The size check guards at(), since a missing or wrongly shaped entry can give a list
            // of another length. One unreadable colour discards the pair, and the palette's
            // gradient is used whole.
            const QColor from = pair.size() == 2 ? colorFromText(pair.at(0)) : QColor();
            const QColor to = pair.size() == 2 ? colorFromText(pair.at(1)) : QColor();
            if (from.isValid() && to.isValid())
                return QVariant::fromValue(twoStops(from, to));
        } else if (const QColor c = colorFromText(stored); c.isValid()) {
            return c;
        }
    }
    return factoryValue(type);
}

// The value must match the entry's kind. A plain colour for a gradient entry, or a gradient
// without exactly two stops, removes the stored value just as an invalid one does.
void ZKColorStore::setValue(const QVariant &value, int type)
{
    if (!types().contains(type))
        return;
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    QVariantMap stored = defaults.dictionaryForKey(kColorsKey);
    const QString key = QString::number(type);
    if (isGradientType(type) && value.canConvert<QGradientStops>() && value.value<QGradientStops>().size() == 2) {
        const QGradientStops stops = value.value<QGradientStops>();
        // Only the two colours are kept, not their positions; reading puts them back at 0 and 1.
        // HexArgb preserves alpha, so half-transparent red is stored as "#80ff0000".
        stored.insert(key, QVariantList{stops.first().second.name(QColor::HexArgb), stops.last().second.name(QColor::HexArgb)});
    } else if (!isGradientType(type) && value.typeId() == QMetaType::QColor && value.value<QColor>().isValid()) {
        stored.insert(key, value.value<QColor>().name(QColor::HexArgb));
    } else {
        stored.remove(key);
    }
    defaults.setObject(kColorsKey, stored.isEmpty() ? QVariant() : QVariant(stored));
    // Posted after the write, so that handlers reading the store find the new entry. It is sent
    // even if the value is unchanged or system colours are in use.
    ZKNotificationCenter::defaultCenter().post(kQOColorStoreUpdated, this);
}

// Watches the application object for palette changes for as long as the store lives (the
// process); made only when an application exists.
struct ZKColorStore::PaletteWatcher : QObject {
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A filter on the application object also sees events bound for other objects, so the
        // check on watched limits this to the application's own event.
        if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance())
            ZKNotificationCenter::defaultCenter().post(kQOColorStoreUpdated, &ZKColorStore::sharedInstance());
        // Lets the event continue to its normal handling.
        return false;
    }
};

ZKColorStore::ZKColorStore()
{
    // Checked only once: a store first created before the application exists gets no watcher later
    // and does not report palette changes.
    if (auto *app = QCoreApplication::instance()) {
        m_watcher = std::make_unique<PaletteWatcher>();
        app->installEventFilter(m_watcher.get());
    }
}

QColor ZKColorStore::dividerColor(bool dimmed) const
{
    return valueForType(dimmed ? DividerDimmed : Divider).value<QColor>();
}

QColor ZKColorStore::frameColor(bool dimmed) const
{
    return valueForType(dimmed ? FrameDimmed : Frame).value<QColor>();
}

QLinearGradient ZKColorStore::windowHeaderGradient() const
{
    QLinearGradient g(0, 0, 0, 1);
    // Makes the 0 to 1 span cover the height of the filled shape; in logical coordinates it would
    // be one unit tall.
    g.setCoordinateMode(QGradient::ObjectMode);
    g.setStops(valueForType(WindowHeader).value<QGradientStops>());
    return g;
}
