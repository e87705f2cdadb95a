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
// Writes the order of a key as bytes that sort as compare() does (up to its capacity): bytes other
// than digits folded; a run of digits as its count of significant digits (one byte below '9' for
// up to eight digits, so a run still sorts among other bytes as a digit does), the digits, then its
// count of leading zeros. Past the capacity, or where a count is too large to write, the rest is
// left at 0xff: heads that agree up to there are equal, and compare() decides.
class HeadWriter {
public:
    bool full() const { return m_used == kCapacity; }
    void put(unsigned char b)
    {
        if (!full())
            m_bytes[m_used++] = b;
    }
    void putCount(size_t n)
    {
        if (n < 0xff) {
            put(static_cast<unsigned char>(n));
        } else if (n - 0xff < 0xffff) {
            put(0xff);
            put(static_cast<unsigned char>((n - 0xff) >> 8));
            put(static_cast<unsigned char>(n - 0xff));
        } else {
            saturate();
        }
    }
    void saturate()
    {
        while (!full())
            m_bytes[m_used++] = 0xff;
    }
    ZKNaturalSort::Head head() const
    {
        ZKNaturalSort::Head h{0, 0};
        for (size_t i = 0; i < m_used; ++i)
            h[i / 8] |= quint64(m_bytes[i]) << (8 * (7 - i % 8));
        return h;
    }

private:
    static constexpr size_t kCapacity = 16;
    unsigned char m_bytes[kCapacity] = {};
    size_t m_used = 0;
};

// The keys of the code points written with two bytes in UTF-8 (U+0080 to U+07FF: Latin with
// accents, Greek, Cyrillic, Hebrew, Arabic, the combining marks), each worked out once by
// keyForText. A key is made code point by code point (decomposed, marks dropped, case-folded), so
// the key of a name is its code points' keys one after the other.
class TwoByteKeys {
public:
    static constexpr char32_t kFirst = 0x80;
    static constexpr char32_t kEnd = 0x800;

    static const TwoByteKeys &instance()
    {
        static const TwoByteKeys keys;
        return keys;
    }
    QByteArrayView key(char32_t cp) const
    {
        const Slot &s = m_slots[cp - kFirst];
        return QByteArrayView(m_bytes.constData() + s.offset, s.length);
    }

private:
    TwoByteKeys()
    {
        for (char32_t cp = kFirst; cp < kEnd; ++cp) {
            const QByteArray k = ZKNaturalSort::keyForText(QString(QChar(char16_t(cp))));
            m_slots[cp - kFirst] = Slot{quint32(m_bytes.size()), quint32(k.size())};
            m_bytes += k;
        }
    }
    struct Slot {
        quint32 offset;
        quint32 length;
    };
    QByteArray m_bytes;
    Slot m_slots[kEnd - kFirst];
};

// The key of a UTF-8 name made of ASCII and two-byte code points, without decoding it to text;
// false (and `out` unspecified) when it holds a longer sequence.
bool keyFromTwoByteCodePoints(QByteArrayView name, QByteArray &out)
{
    const TwoByteKeys &keys = TwoByteKeys::instance();
    const auto *p = reinterpret_cast<const unsigned char *>(name.data());
    const qsizetype n = name.size();
    out.reserve(n + n / 2);
    for (qsizetype i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            out.append(char(fold(char(b))));
            ++i;
        } else if ((b & 0xe0) == 0xc0 && i + 1 < n) {
            const char32_t cp = (char32_t(b & 0x1f) << 6) | char32_t(p[i + 1] & 0x3f);
            if (cp < TwoByteKeys::kFirst)
                return false;
            out.append(keys.key(cp));
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

namespace ZKNaturalSort {

Head head(QByteArrayView key)
{
    HeadWriter w;
    const char *p = key.data();
    const qsizetype n = key.size();
    for (qsizetype i = 0; i < n && !w.full();) {
        if (!isDigit(p[i])) {
            w.put(fold(p[i]));
            ++i;
            continue;
        }
        qsizetype s = i;
        while (s < n && p[s] == '0')
            ++s;
        qsizetype e = s;
        while (e < n && isDigit(p[e]))
            ++e;
        const size_t digits = size_t(e - s);
        if (digits < 9) {
            w.put(static_cast<unsigned char>('0' + digits));
        } else {
            w.put('9');
            w.putCount(digits);
        }
        for (qsizetype k = s; k < e; ++k)
            w.put(static_cast<unsigned char>(p[k]));
        w.putCount(size_t(s - i));
        i = e;
    }
    return w.head();
}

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
    if (!ZKPathUtilities::isUtf8(QByteArray::fromRawData(name.data(), name.size())))
        return name.toByteArray();
    // Most names that are not plain ASCII are European text: made from a table, without
    // decoding, normalizing and folding the whole name.
    QByteArray out;
    if (keyFromTwoByteCodePoints(name, out))
        return out;
    return keyForText(QString::fromUtf8(name));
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
