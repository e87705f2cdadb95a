/*
 * Looks up texts by their English wording and fills printf-like format strings from a list of
 * QVariants. A lookup goes through Qt's translation system with the table name as the context, and
 * the English text stands in when nothing is found. Formatting is one left-to-right scan that
 * takes each placeholder's value from the list by index and never from a C argument list, so a
 * wrong placeholder cannot read foreign memory.
 */
#include "ZKLocalizedString.h"

#include <QCoreApplication>

QString ZKLocalizedString(const QString &english, const QString &table)
{
    if (english.isEmpty())
        return english;
    const QByteArray context = table.toUtf8();
    const QByteArray key = english.toUtf8();
    const QString t = QCoreApplication::translate(context.constData(), key.constData());
    // A translator may answer with an empty text; the English wording is used then, so a non-empty
    // input never comes back empty.
    return t.isEmpty() ? english : t;
}

QStringList ZKLocalizedStrings(const QStringList &english, const QString &table)
{
    QStringList out;
    out.reserve(english.size());
    for (const QString &s : english)
        out.append(ZKLocalizedString(s, table));
    return out;
}

namespace {
// A value that cannot be converted gives 0, as QVariant does: the text "x" for %ld becomes "0". A
// negative precision means that none was written, and reals then get 6, as in C.
QString numberText(const QVariant &v, QChar conv, int precision)
{
    switch (conv.unicode()) {
    case 'd': case 'i':
        return QString::number(v.toLongLong());
    case 'u':
        return QString::number(v.toULongLong());
    case 'x':
        return QString::number(v.toULongLong(), 16);
    case 'X':
        return QString::number(v.toULongLong(), 16).toUpper();
    case 'f': case 'F':
        return QString::number(v.toDouble(), 'f', precision < 0 ? 6 : precision);
    case 'e':
        return QString::number(v.toDouble(), 'e', precision < 0 ? 6 : precision);
    case 'g':
        return QString::number(v.toDouble(), 'g', precision < 0 ? 6 : precision);
    case 'c': {
        const QString s = v.toString();
        if (v.metaType().id() == QMetaType::QString || v.metaType().id() == QMetaType::QChar)
            return s.left(1);
        // Any other value is taken as a Unicode code point: 65 gives "A", and 0 gives an empty
        // text instead of a NUL character.
        const uint code = uint(v.toULongLong());
        return code ? QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1) : QString();
    }
    default:
        return v.toString();
    }
}
} // namespace

QString ZKStringWithFormatList(const QString &format, const QVariantList &args)
{
    QString out;
    out.reserve(format.size() + 16 * args.size());
    int next = 0;
    const int n = format.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%') || i + 1 >= n) {
            out += c;
            continue;
        }
        int j = i + 1;
        if (format.at(j) == QLatin1Char('%')) {
            out += QLatin1Char('%');
            i = j;
            continue;
        }
        // optional position "N$"
        int position = -1;
        // k only looks ahead: in "%2$@" it finds the "$" and position becomes 1, but in "%5d" j
        // stays put and the digit is read below as a width.
        int k = j;
        while (k < n && format.at(k).isDigit())
            ++k;
        if (k > j && k < n && format.at(k) == QLatin1Char('$')) {
            position = format.mid(j, k - j).toInt() - 1;
            j = k + 1;
        }
        // flags and width are accepted and ignored; precision is honoured for reals
        while (j < n && QStringLiteral("-+ #0").contains(format.at(j)))
            ++j;
        while (j < n && format.at(j).isDigit())
            ++j;
        int precision = -1;
        if (j < n && format.at(j) == QLatin1Char('.')) {
            ++j;
            int p = 0;
            while (j < n && format.at(j).isDigit())
                p = p * 10 + format.at(j++).digitValue();
            precision = p;
        }
        while (j < n && QStringLiteral("hlqLzjt").contains(format.at(j)))
            ++j;
        // The format ended inside a placeholder, so the unfinished piece is copied as it stands
        // from its percent sign.
        if (j >= n) {
            out += format.mid(i);
            break;
        }
        const QChar conv = format.at(j);
        if (!QStringLiteral("@dioxXuUfFeEgGcsSpaA").contains(conv)) {
            out += format.mid(i, j - i + 1);
            i = j;
            continue;
        }
        // Only placeholders without a position advance next, so in "%2$@ %@" the second one takes
        // the first argument. An index outside the list gives an invalid QVariant, which adds no
        // text.
        const int index = position >= 0 ? position : next++;
        const QVariant arg = index >= 0 && index < args.size() ? args.at(index) : QVariant();
        if (conv == QLatin1Char('@') || conv == QLatin1Char('s') || conv == QLatin1Char('S'))
            out += arg.toString();
        else if (arg.isValid())
            out += numberText(arg, conv.toLower() == QLatin1Char('u') ? QLatin1Char('u') : conv, precision);
        i = j;
    }
    return out;
}
