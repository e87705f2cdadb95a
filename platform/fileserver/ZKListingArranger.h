#pragma once
// Turns a listing snapshot into what one request shows: filtered (hidden items, the item filter,
// items taken off the display), sorted by the settings' sort attribute (names in natural order),
// kinds of items first under smart sort, and grouped with a header item before each group when
// the settings arrange by an attribute. Worker threads; big listings are sorted on several.
//
// The order is total and never depends on the algorithm: equal values fall back to the name, then
// to the raw name bytes, then to the node identity.

#include "ZKFileServerItem.h"
#include "ZKFileServerSettings.h"
#include "ZKFolderListing.h"
#include "ZKListChanges.h"

#include <QSet>
#include <functional>

// Decides whether an item is shown; called on worker threads, so it must not touch the main
// thread's objects.
using ZKItemFilter = std::function<bool(const ZKFileServerItem &)>;

namespace ZKListingArranger {
struct Input {
    ZKListingSnapshotPtr snapshot;
    ZKFileServerSettingsPtr settings;   // a copy the caller no longer changes
    ZKItemFilter filter;
    QSet<const ZKFileServerItem *> removed;
    QDateTime now;                     // for date groups
};
ZKFileServerItemList arrange(const Input &in);

// An arrangement by name alone of a snapshot of a read still going on, kept by the caller: the
// next snapshot of that read (whose entries begin with this one's) is arranged by sorting only
// its new entries and merging them into this one's order, and its rows come as insertions.
struct Sorted;
using SortedPtr = std::shared_ptr<const Sorted>;
struct Arranged {
    ZKFileServerItemList items;
    SortedPtr sorted;       // for the read's next snapshot; null for a complete one
    bool merged = false;    // `insertions` lead from the previous arrangement's list to `items`
    ZKListChanges insertions;
};
// As arrange(); `previous`, the arrangement of an earlier snapshot of the same read under the same
// settings and filter, is merged into when it still fits (else everything is sorted).
Arranged arrangeAfter(const Input &in, const SortedPtr &previous);
// Whether `sorted` is the arrangement that made `list` (the very list, not an equal one).
bool madeList(const SortedPtr &sorted, const ZKFileServerItemList &list);
// The title of the group an item falls in, and its order among groups.
struct Group { qint64 rank = 0; QByteArray key; QString title; };
Group groupFor(const ZKListingEntry &e, ZKAttributeID attribute, const QDateTime &now);
// Listings above this size are sorted on several threads.
constexpr size_t kParallelSortThreshold = 20000;
}
