#pragma once
// The items of one listing snapshot by address and by node identity, indexed on the worker that made the
// snapshot, so finding a few thousand items of a big folder by node on the main thread looks up
// only those items instead of reading every listed item's attributes.
//
// It stays true while ZKFileDesc::nodeChangeStamp() keeps the value taken before it was built:
// the listing gives an entry whose node changed a new item, and any other change of a node in
// place moves the stamp. Any thread may read it.

#include "ZKBigArrayAllocator.h"
#include "ZKFileServerItem.h"
#include "ZKNodeID.h"

#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

struct ZKListingEntry;

class ZKListingNodeIndex {
public:
    static constexpr quint32 kNone = ~0u;

    // Null when some entry's attributes are not known (its node could not be indexed).
    static std::shared_ptr<const ZKListingNodeIndex> build(std::span<const ZKListingEntry> entries);

    bool isCurrent() const { return m_stamp == ZKFileDesc::nodeChangeStamp(); }
    // The items with this node (hard links give several), through first() and next().
    const ZKFileServerItem *first(const ZKNodeID &node, quint32 *cursor) const;
    const ZKFileServerItem *next(quint32 *cursor) const;
    // Whether the item is one of the snapshot's; its place among the snapshot's entries.
    bool contains(const ZKFileServerItem *item) const { return entryOf(item) != kNone; }
    quint32 entryOf(const ZKFileServerItem *item) const;

private:
    template <class T>
    using Array = std::vector<T, ZKBigArrayAllocator<T>>;
    quint64 m_stamp = 0;
    Array<const ZKFileServerItem *> m_items;   // entry order
    // A hash of each entry's node (entry order): a probe compares it before it reads the node from
    // the item's attributes, so the index keeps four bytes per entry for the node, not sixteen.
    Array<quint32> m_nodeTags;
    // The entry before each entry that shares its node with an earlier one (hard links): few
    // folders have any, so no room per entry.
    std::unordered_map<quint32, quint32> m_nextWithNode;
    // Open addressing, half again as many slots as items: the entries by their items' addresses
    // (the address is read from m_items, so a slot costs four bytes), and the nodes of entries
    // whose attributes hold no error (each slot holds the last such entry with its node;
    // m_nextWithNode leads to the others).
    Array<quint32> m_slotEntry;
    Array<quint32> m_nodeSlots;
    quint32 nodeSlot(const ZKNodeID &node, quint32 tag) const;
    bool entryHasNode(quint32 entry, const ZKNodeID &node, quint32 tag) const;
};
using ZKListingNodeIndexPtr = std::shared_ptr<const ZKListingNodeIndex>;
