#pragma once
// What changed between two lists of one request, as row ranges a view can apply in place.
//
// Invariants: `removed` are rows of the old list, `inserted` rows of the new list; each is
// ascending and non-overlapping. Applying them in order (the removals from the last range to the
// first, then the insertions from the first range to the last) turns the old list into the new one,
// and the items in neither keep their relative order: they are the very same objects in both lists.
// An item whose place among the others changed (its sort value changed) is removed and inserted.
//
// `reset`: the lists are not related closely enough for ranges (the first list of a request, a
// new sort order); the new list is to be taken whole.

#include "ZKFileServerItem.h"

#include <QList>

struct ZKRowRange {
    qsizetype first = 0;
    qsizetype last = 0;   // inclusive
    qsizetype count() const { return last - first + 1; }
    bool operator==(const ZKRowRange &o) const { return first == o.first && last == o.last; }
};

struct ZKListChanges {
    bool reset = true;
    qsizetype oldCount = 0;
    qsizetype newCount = 0;
    QList<ZKRowRange> removed;
    QList<ZKRowRange> inserted;

    bool isEmpty() const { return !reset && removed.isEmpty() && inserted.isEmpty(); }
    // The first row that the change inserts, removes or moves (oldCount when none).
    qsizetype firstChangedRow() const
    {
        qsizetype first = oldCount;
        if (!removed.isEmpty())
            first = removed.first().first;
        if (!inserted.isEmpty())
            first = qMin(first, inserted.first().first);
        return first;
    }
    // O(old + new) hash look-ups, plus O(k log k) for the k items both lists hold when their order
    // differs. Worker threads: reads only the item pointers.
    static ZKListChanges between(const ZKFileServerItemList &old, const ZKFileServerItemList &now);
    // The rows of `old` at `removedRows` (ascending) taken out.
    static ZKListChanges removing(qsizetype oldCount, const QList<qsizetype> &removedRows);
    // The whole new list.
    static ZKListChanges resetTo(qsizetype newCount);

    // More items than this (or than half the items both lists hold) that changed their place
    // among the others make a reset: a new order rather than a few moved rows.
    static constexpr qsizetype kMaxMovedItems = 4096;
};
