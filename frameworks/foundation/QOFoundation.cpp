/*
 * Derives font variants, measures wrapped text, packs numbers into UUIDs and counts out
 * process-unique numbers. The bold and italic variants all pass through normalFont first, so their
 * result does not depend on the traits of the font handed in. Apart from the counter behind
 * QOUniqueNumber, nothing here keeps state between calls.
 */
#include "QOFoundation.h"
#include "ZKException.h"
#include "ZKLocalizedString.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTextLayout>
#include <atomic>

QFont QOFont::fontWithName(const QString &name, double pointSize)
{
    if (name.startsWith(QLatin1String(".SFNS")) || name.startsWith(QLatin1String(".AppleSystem"))) {
        QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        // A size of zero or less keeps the system font's own size.
        if (pointSize > 0)
            f.setPointSizeF(pointSize);
        f.setBold(name.endsWith(QLatin1String("Bold")));
        return f;
    }
    QFont f(name);
    if (pointSize > 0)
        f.setPointSizeF(pointSize);
    return f;
}

QFont QOFont::normalFont(const QFont &f)
{
    QFont n(f);
    n.setWeight(QFont::Normal);
    n.setItalic(false);
    // A style name ("Bold Italic", as the font dialog gives) would pick the face over the weight.
    n.setStyleName(QString());
    return n;
}

QFont QOFont::boldFont(const QFont &f)
{
    // setBold alone would leave an italic trait or a style name from the source font in force.
    QFont n = normalFont(f);
    n.setBold(true);
    return n;
}

QFont QOFont::italicFont(const QFont &f)
{
    QFont n = normalFont(f);
    n.setItalic(true);
    return n;
}

QFont QOFont::boldItalicFont(const QFont &f)
{
    QFont n = boldFont(f);
    n.setItalic(true);
    return n;
}

QString QOFont::fullDisplayName(const QFont &f)
{
    const QFont n = normalFont(f);
    return ZKStringWithFormat(QStringLiteral("%@ - %.1lf"), n.family(), n.pointSizeF());
}

double QOFont::lineHeight(const QFont &f)
{
    const QFontMetricsF m(f);
    // Qt's descent is positive below the baseline: ascender − descender = ascent + descent.
    return m.ascent() + m.descent() + m.leading();
}

QSizeF QOSizeWithWidth(const QString &text, double width, const QFont &font)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    double height = 0;
    const double leading = QFontMetricsF(font).leading();
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height() + leading;
    }
    layout.endLayout();
    // The layout yields one line even for empty text, which would otherwise count as a line's
    // height.
    if (text.isEmpty())
        height = 0;
    return QSizeF(width, height);
}

QUuid QOUUID::zeroUUID()
{
    return QUuid();
}

QUuid QOUUID::UUIDWithIndex(quint64 index)
{
    QByteArray bytes(16, '\0');
    // Index 0x0102 fills the bytes 02 01 00 …, which print as 02010000-0000-…; index 0 equals
    // zeroUUID().
    for (int i = 0; i < 8; ++i)
        bytes[i] = char((index >> (8 * i)) & 0xff);
    return QUuid::fromRfc4122(bytes);
}

quint64 QOUniqueNumber()
{
    static std::atomic<quint64> counter{1};
    // fetch_add answers the value before the addition, so the first caller gets 1.
    return counter.fetch_add(1);
}

void QORaiseBadInitializerForClass(const QString &className)
{
    ZKException::raise(QStringLiteral("QOBadInitializerException"),
                       ZKStringWithFormat(QStringLiteral("Instances of class \"%@\" can only be initialized with class designated initializer."), className));
}
