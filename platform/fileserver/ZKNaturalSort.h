#pragma once
// Natural, case-insensitive name order: digits compare as numbers ("file2" before "file10"),
// letters without regard to case, accented letters beside their base letter ("é" with "e").
//
// The order works on collation keys made once per name (key()); comparing two keys allocates
// nothing. A key of a plain ASCII name is the name itself (compare() folds ASCII case as it goes),
// so most names need no key of their own. Keys of other names are their text decomposed, without
// combining marks and case-folded, in UTF-8. Names that are not UTF-8 are keyed by their bytes.
//
// compare() may answer 0 for different names ("a" and "A"); sorters break such ties themselves
// (by the raw bytes, then by identity) so that an order never depends on the sort algorithm.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>

namespace ZKNaturalSort {
// Whether `name` is its own key (ASCII only).
bool isOwnKey(QByteArrayView name);
// The key of a name given as raw bytes, or as text.
QByteArray key(QByteArrayView name);
QByteArray keyForText(const QString &text);
// <0, 0, >0.
int compare(QByteArrayView a, QByteArrayView b);
inline int compareTexts(const QString &a, const QString &b) { return compare(keyForText(a), keyForText(b)); }

// The first bytes of a key's order, packed into two integers for sorters that compare many keys:
// where the heads of two keys differ they order the keys as compare() does, and where they are
// equal compare() decides. Names in big folders often differ only after a long shared stem
// ("file-000123.txt"); comparing the heads as integers skips scanning it again on every comparison.
using Head = std::array<quint64, 2>;
Head head(QByteArrayView key);
// <0, 0 (undecided: ask compare()), >0.
inline int compareHeads(const Head &a, const Head &b)
{
    if (a[0] != b[0])
        return a[0] < b[0] ? -1 : 1;
    if (a[1] != b[1])
        return a[1] < b[1] ? -1 : 1;
    return 0;
}
}
