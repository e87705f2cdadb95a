/*
 * Converts points, rectangles, colours and fonts to strings and back. The point and rectangle
 * readers share one path: a regular expression fixes the braces and commas, then numbers()
 * converts each captured piece, and one bad piece rejects the whole text. The colour and font
 * readers check the variant's type first and answer nullopt on failure.
 */
#include "ZKPropertyListValues.h"

#include <QRegularExpression>
#include <cmath>

namespace {
// Fifteen significant digits keep short decimals short: 0.1 is written as 0.1, where seventeen
// would give 0.10000000000000001.
QString number(double v)
{
    return QString::number(v, 'g', 15);
}

// The numbers of a text that must consist of exactly `count` numbers set in braces and commas.
std::optional<QList<double>> numbers(const QString &s, int count, const QRegularExpression &shape)
{
    const auto m = shape.match(s.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    QList<double> out;
    for (int i = 1; i <= count; ++i) {
        bool ok = false;
        // The pattern limits only the characters, so a piece such as "1-2" or a lone "e" gets this
        // far and fails here.
        const double v = m.captured(i).toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return std::nullopt;
        out.append(v);
    }
    return out;
}

const QString kNumber = QStringLiteral("\\s*([-+0-9.eE]+)\\s*");
} // namespace

QString ZKStringFromPoint(const QPointF &p)
{
    return QStringLiteral("{%1, %2}").arg(number(p.x()), number(p.y()));
}

QPointF ZKPointFromString(const QString &s)
{
    // arg() fills both %1 places, giving two capture groups; their number must match the count
    // passed to numbers().
    static const QRegularExpression shape(QStringLiteral("^\\{%1,%1\\}$").arg(kNumber));
    const auto n = numbers(s, 2, shape);
    return n ? QPointF((*n)[0], (*n)[1]) : QPointF();
}

QString ZKStringFromRect(const QRectF &r)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(number(r.x()), number(r.y()), number(r.width()), number(r.height()));
}

QRectF ZKRectFromString(const QString &s)
{
    static const QRegularExpression shape(QStringLiteral("^\\{\\s*\\{%1,%1\\}\\s*,\\s*\\{%1,%1\\}\\s*\\}$").arg(kNumber));
    const auto n = numbers(s, 4, shape);
    return n ? QRectF((*n)[0], (*n)[1], (*n)[2], (*n)[3]) : QRectF();
}

QVariant ZKPropertyListFromColor(const QColor &c)
{
    // Colours held in another form, such as HSV, become RGB first; a red of 128 out of 255 is then
    // written as 0.50196.
    const QColor rgb = c.toRgb();
    // Five digits tell apart every step of the 16-bit components Qt keeps.
    auto component = [](float v) { return QString::number(v, 'g', 5); };
    return QStringLiteral("%1 %2 %3 %4").arg(component(rgb.redF()), component(rgb.greenF()), component(rgb.blueF()), component(rgb.alphaF()));
}

std::optional<QColor> ZKColorFromPropertyList(const QVariant &v)
{
    // Other types are refused before toString() could convert them, so a plain number is not taken
    // for text.
    if (v.metaType().id() != QMetaType::QString)
        return std::nullopt;
    const QStringList parts = v.toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return std::nullopt;
    float c[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const double x = parts[i].toDouble(&ok);
        // The negated range also refuses NaN, which fails both comparisons.
        if (!ok || !(x >= 0.0 && x <= 1.0))
            return std::nullopt;
        c[i] = float(x);
    }
    return QColor::fromRgbF(c[0], c[1], c[2], c[3]);
}

QVariant ZKPropertyListFromFont(const QFont &f)
{
    return f.toString();
}

std::optional<QFont> ZKFontFromPropertyList(const QVariant &v)
{
    if (v.metaType().id() != QMetaType::QString)
        return std::nullopt;
    QFont f;
    if (!f.fromString(v.toString()) || f.family().isEmpty())
        return std::nullopt;
    return f;
}
