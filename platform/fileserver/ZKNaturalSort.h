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

namespace ZKNaturalSort {
// Whether `name` is its own key (ASCII only).
bool isOwnKey(QByteArrayView name);
// The key of a name given as raw bytes, or as text.
QByteArray key(QByteArrayView name);
QByteArray keyForText(const QString &text);
// <0, 0, >0.
int compare(QByteArrayView a, QByteArrayView b);
inline int compareTexts(const QString &a, const QString &b) { return compare(keyForText(a), keyForText(b)); }
}
