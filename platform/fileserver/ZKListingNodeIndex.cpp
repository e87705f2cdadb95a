#include "ZKListingNodeIndex.h"

#include "ZKFileAttrs.h"
#include "ZKFolderListing.h"

namespace {
size_t slotOf(quintptr p, quintptr mask)
{
    return size_t(((p >> 4) * 0x9E3779B97F4A7C15ull) >> 20) & mask;
}
} // namespace

ZKListingNodeIndexPtr ZKListingNodeIndex::build(const std::vector<ZKListingEntry> &entries)
{
    auto index = std::make_shared<ZKListingNodeIndex>();
    index->m_stamp = ZKFileDesc::nodeChangeStamp();   // before any node is read
    const size_t n = entries.size();
    index->m_items.resize(n);
    index->m_nextWithNode.assign(n, kNone);
    index->m_firstByNode.reserve(qsizetype(n));
    size_t slots = 16;
    while (slots < 2 * n)
        slots *= 2;
    index->m_slots.assign(slots, 0);
    index->m_slotEntry.assign(slots, kNone);
    index->m_mask = slots - 1;
    for (size_t i = 0; i < n; ++i) {
        const ZKFileServerItem *item = entries[i].item.get();
        index->m_items[i] = item;
        for (size_t s = slotOf(quintptr(item), index->m_mask);; s = (s + 1) & index->m_mask) {
            if (index->m_slots[s] == quintptr(item))
                break;
            if (index->m_slots[s] == 0) {
                index->m_slots[s] = quintptr(item);
                index->m_slotEntry[s] = quint32(i);
                break;
            }
        }
        const auto a = item->desc() ? item->desc()->attrsIfLoaded() : nullptr;
        if (!a)
            return nullptr;
        if (a->error != 0)
            continue;
        auto it = index->m_firstByNode.find(a->node);
        if (it == index->m_firstByNode.end()) {
            index->m_firstByNode.insert(a->node, quint32(i));
        } else {
            index->m_nextWithNode[i] = *it;
            *it = quint32(i);
        }
    }
    return index;
}

const ZKFileServerItem *ZKListingNodeIndex::first(const ZKNodeID &node, quint32 *cursor) const
{
    const auto it = m_firstByNode.constFind(node);
    *cursor = it == m_firstByNode.cend() ? kNone : *it;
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
    for (size_t s = slotOf(quintptr(item), m_mask);; s = (s + 1) & m_mask) {
        if (m_slots[s] == quintptr(item))
            return m_slotEntry[s];
        if (m_slots[s] == 0)
            return kNone;
    }
}
