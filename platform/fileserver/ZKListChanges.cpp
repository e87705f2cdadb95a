#include "ZKListChanges.h"

#include <QHash>
#include <algorithm>
#include <vector>

namespace {

// Ascending row numbers as ranges of consecutive rows.
QList<ZKRowRange> rangesOf(const std::vector<qsizetype> &rows)
{
    QList<ZKRowRange> out;
    for (qsizetype r : rows) {
        if (!out.isEmpty() && out.last().last + 1 == r)
            out.last().last = r;
        else
            out.append(ZKRowRange{r, r});
    }
    return out;
}

// Marks the elements of `seq` that form a longest strictly increasing subsequence.
std::vector<char> longestIncreasing(const std::vector<qsizetype> &seq)
{
    std::vector<qsizetype> tails;        // tails[k]: position in seq of the smallest tail of length k+1
    std::vector<qsizetype> previous(seq.size(), -1);
    for (size_t i = 0; i < seq.size(); ++i) {
        const auto it = std::lower_bound(tails.begin(), tails.end(), seq[i],
                                         [&](qsizetype pos, qsizetype v) { return seq[size_t(pos)] < v; });
        if (it != tails.begin())
            previous[i] = *(it - 1);
        if (it == tails.end())
            tails.push_back(qsizetype(i));
        else
            *it = qsizetype(i);
    }
    std::vector<char> keep(seq.size(), 0);
    for (qsizetype p = tails.empty() ? -1 : tails.back(); p >= 0; p = previous[size_t(p)])
        keep[size_t(p)] = 1;
    return keep;
}

} // namespace

ZKListChanges ZKListChanges::resetTo(qsizetype newCount)
{
    ZKListChanges c;
    c.reset = true;
    c.newCount = newCount;
    return c;
}

ZKListChanges ZKListChanges::removing(qsizetype oldCount, const QList<qsizetype> &removedRows)
{
    ZKListChanges c;
    c.reset = false;
    c.oldCount = oldCount;
    c.newCount = oldCount - removedRows.size();
    c.removed = rangesOf(std::vector<qsizetype>(removedRows.begin(), removedRows.end()));
    return c;
}

ZKListChanges ZKListChanges::between(const ZKFileServerItemList &old, const ZKFileServerItemList &now)
{
    ZKListChanges c;
    c.reset = false;
    c.oldCount = old.size();
    c.newCount = now.size();
    QHash<const ZKFileServerItem *, qsizetype> oldRow;
    oldRow.reserve(old.size());
    for (qsizetype i = 0; i < old.size(); ++i)
        oldRow.insert(old[i].get(), i);
    if (oldRow.size() != old.size())
        return resetTo(now.size());   // an item twice: rows cannot be told apart

    // For each new row, the old row of its item (−1: new). The items both hold should come in the
    // same order; those that do not are the moved ones.
    std::vector<qsizetype> from(size_t(now.size()), -1);
    std::vector<qsizetype> common;        // old rows in new order
    std::vector<qsizetype> commonAt;      // their new rows
    common.reserve(size_t(std::min(old.size(), now.size())));
    bool ordered = true;
    for (qsizetype j = 0; j < now.size(); ++j) {
        const auto it = oldRow.constFind(now[j].get());
        if (it == oldRow.constEnd())
            continue;
        if (!common.empty() && *it <= common.back())
            ordered = false;
        from[size_t(j)] = *it;
        common.push_back(*it);
        commonAt.push_back(j);
    }
    if (!ordered) {
        const std::vector<char> keep = longestIncreasing(common);
        qsizetype moved = 0;
        for (size_t k = 0; k < common.size(); ++k)
            if (!keep[k]) {
                from[size_t(commonAt[k])] = -1;   // taken out at its old row, put in at its new one
                ++moved;
            }
        if (moved > kMaxMovedItems || moved * 2 > qsizetype(common.size()))
            return resetTo(now.size());
    }
    std::vector<char> kept(size_t(old.size()), 0);
    std::vector<qsizetype> inserted;
    for (qsizetype j = 0; j < now.size(); ++j) {
        if (from[size_t(j)] < 0)
            inserted.push_back(j);
        else
            kept[size_t(from[size_t(j)])] = 1;
    }
    std::vector<qsizetype> removed;
    for (qsizetype i = 0; i < old.size(); ++i)
        if (!kept[size_t(i)])
            removed.push_back(i);
    c.removed = rangesOf(removed);
    c.inserted = rangesOf(inserted);
    return c;
}
