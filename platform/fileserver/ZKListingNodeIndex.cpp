#include "ZKListingNodeIndex.h"

#include "ZKFileAttrs.h"
#include "ZKFolderListing.h"

namespace {
size_t slotOf(quintptr p, quintptr mask)
{
    return size_t(((p >> 4) * 0x9E3779B97F4A7C15ull) >> 20) & mask;
}

size_t slotOf(const ZKNodeID &node, quintptr mask)
{
    return size_t(((node.ino * 0x9E3779B97F4A7C15ull) ^ (node.dev * 0xC2B2AE3D27D4EB4Full)) >> 20) & mask;
}
} // namespace

ZKListingNodeIndexPtr ZKListingNodeIndex::build(const std::vector<ZKListingEntry> &entries)
{
    auto index = std::make_shared<ZKListingNodeIndex>();
    index->m_stamp = ZKFileDesc::nodeChangeStamp();   // before any node is read
    const size_t n = entries.size();
    index->m_items.resize(n);
    index->m_nextWithNode.assign(n, kNone);
    index->m_nodes.resize(n);
    size_t slots = 16;
    while (slots < 2 * n)
        slots *= 2;
    index->m_slotEntry.assign(slots, kNone);
    index->m_nodeSlots.assign(slots, kNone);
    index->m_mask = slots - 1;
    // Each entry's node is three dependent loads away (item, descriptor, attributes); reading
    // them a few entries ahead overlaps the cache misses.
    constexpr size_t kAhead = 16;
    auto descAt = [&](size_t i) { return entries[i].item->desc().get(); };
    for (size_t i = 0; i < n; ++i) {
        if (i + 2 * kAhead < n)
            __builtin_prefetch(entries[i + 2 * kAhead].item.get());
        if (i + kAhead < n)
            if (const ZKFileDesc *d = descAt(i + kAhead))
                __builtin_prefetch(d);
        const ZKFileServerItem *item = entries[i].item.get();
        index->m_items[i] = item;
        for (size_t s = slotOf(quintptr(item), index->m_mask);; s = (s + 1) & index->m_mask) {
            const quint32 e = index->m_slotEntry[s];
            if (e == kNone) {
                index->m_slotEntry[s] = quint32(i);
                break;
            }
            if (index->m_items[e] == item)
                break;
        }
        const auto a = item->desc() ? item->desc()->attrsIfLoaded() : nullptr;
        if (!a)
            return nullptr;
        if (a->error != 0)
            continue;
        index->m_nodes[i] = a->node;
        const quint32 s = index->nodeSlot(a->node);
        index->m_nextWithNode[i] = index->m_nodeSlots[s];
        index->m_nodeSlots[s] = quint32(i);
    }
    return index;
}

const ZKFileServerItem *ZKListingNodeIndex::first(const ZKNodeID &node, quint32 *cursor) const
{
    *cursor = m_nodeSlots.empty() ? kNone : m_nodeSlots[nodeSlot(node)];
    return *cursor == kNone ? nullptr : m_items[*cursor];
}

const ZKFileServerItem *ZKListingNodeIndex::next(quint32 *cursor) const
{
    if (*cursor != kNone)
        *cursor = m_nextWithNode[*cursor];
    return *cursor == kNone ? nullptr : m_items[*cursor];
}

quint32 ZKListingNodeIndex::entryOf(const ZKFileServerItem *item) const
{
    if (!item)
        return kNone;
    if (m_slotEntry.empty())
        return kNone;
    for (size_t s = slotOf(quintptr(item), m_mask);; s = (s + 1) & m_mask) {
        const quint32 e = m_slotEntry[s];
        if (e == kNone || m_items[e] == item)
            return e;
    }
}

// The slot that holds the node, or the empty slot where it would go.
quint32 ZKListingNodeIndex::nodeSlot(const ZKNodeID &node) const
{
    for (size_t s = slotOf(node, m_mask);; s = (s + 1) & m_mask)
        if (m_nodeSlots[s] == kNone || m_nodes[m_nodeSlots[s]] == node)
            return quint32(s);
}
