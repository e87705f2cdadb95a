/*
 * Holds the base colours of the seven labels together with a light and a dark shade for each, and
 * mixes the two on request. Base colours change through setLabelColors() and shades through the
 * user default, which is read at construction and again when it changes; both ways end in
 * announce(), and only when something differs. Nothing mixed is stored, so a listener simply asks
 * again. Labels count from 1 while the lists count from 0, hence the label - 1 throughout.
 */
#include "ZKLabelColorMgr.h"

#include "ZKFileMetadata.h"
#include "ZKNotificationCenter.h"

#include "ZKUserDefaults.h"

#include <QGuiApplication>
#include <QPalette>
#include <cmath>

namespace {
// Surroundings whose window colour is darker than this are dark (the dark shades apply).
constexpr double kDarkLightness = 0.5;
} // namespace

// The manager is created by whichever thread asks first, so it is moved to the application's
// thread if there is an application. It is never deleted.
ZKLabelColorMgr *ZKLabelColorMgr::sharedInstance()
{
    static ZKLabelColorMgr *s = [] {
        auto *m = new ZKLabelColorMgr;
        if (QCoreApplication::instance())
            m->moveToThread(QCoreApplication::instance()->thread());
        return m;
    }();
    return s;
}

// m_shades starts neutral, so readShades() announces here only if the user default holds a shade.
ZKLabelColorMgr::ZKLabelColorMgr()
    : m_colors(defaultColors()), m_shades(7, {0.0, 0.0})
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    defaults.observeKey(this, kQOLabelColors, [this](const QVariant &) { readShades(); });
    readShades();
}

void ZKLabelColorMgr::readShades()
{
    const QVariantMap stored = ZKUserDefaults::standardUserDefaults().dictionaryForKey(kQOLabelColors);
    QList<std::pair<double, double>> shades(7, {0.0, 0.0});
    for (int label = 1; label <= 7; ++label) {
        const QVariantList entry = stored.value(QString::number(label)).toList();
        // A missing entry, or a value that is not a number, means no shading.
        auto amount = [&](int i) {
            const int type = i < entry.size() ? entry[i].typeId() : QMetaType::UnknownType;
            const bool number = type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong
                                || type == QMetaType::UInt || type == QMetaType::ULongLong || type == QMetaType::Float;
            return number ? qBound(-1.0, entry[i].toDouble(), 1.0) : 0.0;
        };
        shades[label - 1] = {amount(0), amount(1)};
    }
    if (shades == m_shades)
        return;
    m_shades = shades;
    announce();
}

void ZKLabelColorMgr::announce()
{
    Q_EMIT labelColorsChanged();
    ZKNotificationCenter::defaultCenter().post(QString::fromLatin1(kNotificationName), this);
}

QColor ZKLabelColorMgr::shaded(const QColor &color, double amount)
{
    if (!color.isValid() || amount == 0)
        return color;
    const QColor towards = amount > 0 ? QColor(Qt::white) : QColor(Qt::black);
    const double t = qMin(1.0, std::abs(amount));
    return QColor::fromRgbF(float(color.redF() + (towards.redF() - color.redF()) * t),
                            float(color.greenF() + (towards.greenF() - color.greenF()) * t),
                            float(color.blueF() + (towards.blueF() - color.blueF()) * t), color.alphaF());
}

QList<QColor> ZKLabelColorMgr::defaultColors() const
{
    // Gray, green, purple, blue, yellow, red, orange.
    return {QColor(0xa1, 0xa1, 0xa6), QColor(0x4c, 0xc2, 0x4e), QColor(0xa8, 0x5c, 0xd6), QColor(0x3a, 0x8e, 0xf6),
            QColor(0xf5, 0xc7, 0x2f), QColor(0xf2, 0x4e, 0x4a), QColor(0xf5, 0x9a, 0x2f)};
}

QColor ZKLabelColorMgr::fillColor(int label) const
{
    if (label < 1 || label > 7)
        return QColor();
    const auto &[light, dark] = m_shades[label - 1];
    // Without shades the palette need not be asked.
    if (light == 0 && dark == 0)
        return m_colors[label - 1];
    const bool darkSurroundings = QGuiApplication::palette().color(QPalette::Window).lightnessF() < kDarkLightness;
    return shaded(m_colors[label - 1], darkSurroundings ? dark : light);
}

QMap<int, QColor> ZKLabelColorMgr::lightColors() const
{
    QMap<int, QColor> colors;
    for (int label = 1; label <= 7; ++label)
        colors.insert(label, shaded(m_colors[label - 1], m_shades[label - 1].first));
    return colors;
}

QMap<int, QColor> ZKLabelColorMgr::darkColors() const
{
    QMap<int, QColor> colors;
    for (int label = 1; label <= 7; ++label)
        colors.insert(label, shaded(m_colors[label - 1], m_shades[label - 1].second));
    return colors;
}

QColor ZKLabelColorMgr::borderColor(int label) const
{
    // A label out of range gives an invalid colour, which is passed on as it is.
    const QColor c = fillColor(label);
    return c.isValid() ? c.darker(135) : c;
}

QString ZKLabelColorMgr::labelName(int label) const
{
    return label >= 1 && label <= 7 ? QOTags::labelNames()[label - 1] : QString();
}

QList<int> ZKLabelColorMgr::labelOrder() const
{
    return {6, 7, 5, 2, 4, 3, 1};
}

void ZKLabelColorMgr::setLabelColors(const QList<QColor> &colors)
{
    // Starts from the built-in colours, not the current ones, so positions that are missing or
    // invalid go back to built-in.
    QList<QColor> next = defaultColors();
    for (int i = 0; i < qMin<qsizetype>(7, colors.size()); ++i)
        if (colors[i].isValid())
            next[i] = colors[i];
    if (next == m_colors)
        return;
    m_colors = next;
    announce();
}
