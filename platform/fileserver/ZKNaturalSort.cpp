#include "ZKNaturalSort.h"

#include "ZKPathUtilities.h"

#include <cstring>

namespace {
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline unsigned char fold(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? u + 32 : u;
}
} // namespace

namespace ZKNaturalSort {

bool isOwnKey(QByteArrayView name)
{
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

QByteArray keyForText(const QString &text)
{
    const QString d = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(d.size());
    for (QChar c : d) {
        const auto cat = c.category();
        if (cat == QChar::Mark_NonSpacing || cat == QChar::Mark_Enclosing || cat == QChar::Mark_SpacingCombining)
            continue;
        out.append(c);
    }
    return out.toCaseFolded().toUtf8();
}

QByteArray key(QByteArrayView name)
{
    if (isOwnKey(name))
        return name.toByteArray();
    const QByteArray bytes = name.toByteArray();
    if (!ZKPathUtilities::isUtf8(bytes))
        return bytes;
    return keyForText(QString::fromUtf8(bytes));
}

int compare(QByteArrayView a, QByteArrayView b)
{
    const char *pa = a.data(), *pb = b.data();
    const qsizetype la = a.size(), lb = b.size();
    qsizetype i = 0, j = 0;
    while (i < la && j < lb) {
        const char ca = pa[i], cb = pb[j];
        if (isDigit(ca) && isDigit(cb)) {
            // Numbers: skip leading zeros, then the longer run is the larger number.
            qsizetype si = i, sj = j;
            while (si < la && pa[si] == '0')
                ++si;
            while (sj < lb && pb[sj] == '0')
                ++sj;
            qsizetype ei = si, ej = sj;
            while (ei < la && isDigit(pa[ei]))
                ++ei;
            while (ej < lb && isDigit(pb[ej]))
                ++ej;
            if (ei - si != ej - sj)
                return (ei - si) < (ej - sj) ? -1 : 1;
            if (const int r = std::memcmp(pa + si, pb + sj, size_t(ei - si)))
                return r < 0 ? -1 : 1;
            // Equal values: fewer leading zeros first ("1" before "01").
            if (si - i != sj - j)
                return (si - i) < (sj - j) ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        const unsigned char fa = fold(ca), fb = fold(cb);
        if (fa != fb)
            return fa < fb ? -1 : 1;
        ++i;
        ++j;
    }
    const qsizetype ra = la - i, rb = lb - j;
    return ra == rb ? 0 : (ra < rb ? -1 : 1);
}

} // namespace ZKNaturalSort
