#include "ZKListingNodeIndex.h"

#include "ZKCPUs.h"
#include "ZKDirectoryReader.h"
#include "ZKFileAttrs.h"
#include "ZKFileAttrsPass.h"
#include "ZKFolderListing.h"

#include <atomic>

namespace {
quint64 mixAddress(quintptr p)
{
    return quint64(p >> 4) * 0x9E3779B97F4A7C15ull;
}

quint64 mixNode(const ZKNodeID &node)
{
    return (node.ino * 0x9E3779B97F4A7C15ull) ^ (node.dev * 0xC2B2AE3D27D4EB4Full);
}

// A slot for a hash among `slots` (any count, not only powers of two): the hash's high bits scaled.
size_t slotFor(quint64 hash, size_t slots)
{
    return size_t((unsigned __int128)hash * slots >> 64);
}

size_t nextSlot(size_t s, size_t slots)
{
    return ++s == slots ? 0 : s;
}

quint32 tagOf(quint64 hash)
{
    return quint32(hash);   // the low bits: the slot came from the high ones
}

// Whether two indexed items (their attributes known, without error) have the same node.
bool sameNode(const ZKFileServerItem &a, const ZKFileServerItem &b)
{
    const ZKFileAttrsPass pass;
    const ZKFileAttrs *x = a.desc()->attrsIfLoaded(pass);
    const ZKFileAttrs *y = b.desc()->attrsIfLoaded(pass);
    return x && y && x->error == 0 && y->error == 0 && x->node == y->node;
}

// Listings from this size read their nodes on several threads.
constexpr size_t kParallelFrom = 20000;
} // namespace

ZKListingNodeIndexPtr ZKListingNodeIndex::build(std::span<const ZKListingEntry> entries)
{
    auto index = std::make_shared<ZKListingNodeIndex>();
    index->m_stamp = ZKFileDesc::nodeChangeStamp();   // before any node is read
    const size_t n = entries.size();
    index->m_items.resize(n);
    index->m_nodeTags.assign(n, 0);
    // Two thirds full at most: linear probes stay short, and the slots cost six bytes an entry
    // per table where rounding up to a power of two cost up to sixteen.
    const size_t slots = n + n / 2 + 16;
    index->m_slotEntry.assign(slots, kNone);
    index->m_nodeSlots.assign(slots, kNone);
    // Each entry's node is three dependent loads away (item, descriptor, attributes); reading
    // them a few entries ahead overlaps the cache misses. The attributes are read bare inside a
    // pass (the snapshot holds the items): a counted handle per entry wrote to every block. A big
    // listing's nodes are read on several threads, each into its own stretch of `hashes`; the
    // tables are then filled on this thread from the items and hashes alone.
    Array<quint64> hashes(n);
    Array<quint8> hasNode(n);
    std::atomic<bool> unknown{false};
    const auto readNodes = [&](size_t from, size_t to) {
        constexpr size_t kAhead = 16;
        const ZKFileAttrsPass pass;
        auto descAt = [&](size_t i) { return entries[i].item->desc().get(); };
        for (size_t i = from; i < to; ++i) {
            if (i + 3 * kAhead < to)
                __builtin_prefetch(entries[i + 3 * kAhead].item.get());
            if (i + 2 * kAhead < to)
                if (const ZKFileDesc *d = descAt(i + 2 * kAhead))
                    __builtin_prefetch(d);
            if (i + kAhead < to)
                if (const ZKFileDesc *d = descAt(i + kAhead))
                    __builtin_prefetch(d->attrsIfLoaded(pass));
            const ZKFileServerItem *item = entries[i].item.get();
            index->m_items[i] = item;
            const ZKFileAttrs *a = item->desc() ? item->desc()->attrsIfLoaded(pass) : nullptr;
            if (!a) {
                unknown.store(true, std::memory_order_relaxed);
                return;
            }
            if (a->error != 0)
                continue;
            hashes[i] = mixNode(a->node);
            hasNode[i] = 1;
        }
    };
    const int threads = n >= kParallelFrom ? ZKDirectoryReader::defaultThreads() : 1;
    if (threads < 2) {
        readNodes(0, n);
    } else {
        std::atomic<int> nextSlice{0};
        ZKCPUs::runOnThreads(threads, [&] {
            for (int t; (t = nextSlice.fetch_add(1)) < threads;)
                readNodes(n * size_t(t) / size_t(threads), n * size_t(t + 1) / size_t(threads));
        });
    }
    if (unknown.load())
        return nullptr;
    for (size_t i = 0; i < n; ++i) {
        const ZKFileServerItem *item = index->m_items[i];
        for (size_t s = slotFor(mixAddress(quintptr(item)), slots);; s = nextSlot(s, slots)) {
            const quint32 e = index->m_slotEntry[s];
            if (e == kNone) {
                index->m_slotEntry[s] = quint32(i);
                break;
            }
            if (index->m_items[e] == item)
                break;
        }
        if (!hasNode[i])
            continue;
        const quint32 tag = tagOf(hashes[i]);
        index->m_nodeTags[i] = tag;
        // The slot of the node: an entry there with the same tag is read to tell (hard links).
        size_t s = slotFor(hashes[i], slots);
        for (;; s = nextSlot(s, slots)) {
            const quint32 e = index->m_nodeSlots[s];
            if (e == kNone || (index->m_nodeTags[e] == tag && sameNode(*index->m_items[e], *item)))
                break;
        }
        if (index->m_nodeSlots[s] != kNone)
            index->m_nextWithNode.emplace(quint32(i), index->m_nodeSlots[s]);
        index->m_nodeSlots[s] = quint32(i);
    }
    return index;
}

const ZKFileServerItem *ZKListingNodeIndex::first(const ZKNodeID &node, quint32 *cursor) const
{
    *cursor = m_nodeSlots.empty() ? kNone : m_nodeSlots[nodeSlot(node, tagOf(mixNode(node)))];
    return *cursor == kNone ? nullptr : m_items[*cursor];
}

const ZKFileServerItem *ZKListingNodeIndex::next(quint32 *cursor) const
{
    if (*cursor != kNone) {
        const auto it = m_nextWithNode.find(*cursor);
        *cursor = it == m_nextWithNode.end() ? kNone : it->second;
    }
    return *cursor == kNone ? nullptr : m_items[*cursor];
}

quint32 ZKListingNodeIndex::entryOf(const ZKFileServerItem *item) const
{
    if (!item)
        return kNone;
    if (m_slotEntry.empty())
        return kNone;
    const size_t slots = m_slotEntry.size();
    for (size_t s = slotFor(mixAddress(quintptr(item)), slots);; s = nextSlot(s, slots)) {
        const quint32 e = m_slotEntry[s];
        if (e == kNone || m_items[e] == item)
            return e;
    }
}

// Whether the entry, indexed by its node, has this node: the tags first, then the item's own
// attributes (an entry's node stays while the index is current, see the header).
bool ZKListingNodeIndex::entryHasNode(quint32 entry, const ZKNodeID &node, quint32 tag) const
{
    if (m_nodeTags[entry] != tag)
        return false;
    const ZKFileDesc *d = m_items[entry]->desc().get();
    const auto a = d ? d->attrsIfLoaded() : nullptr;
    return a && a->error == 0 && a->node == node;
}

// The slot that holds the node, or the empty slot where it would go.
quint32 ZKListingNodeIndex::nodeSlot(const ZKNodeID &node, quint32 tag) const
{
    const size_t slots = m_nodeSlots.size();
    for (size_t s = slotFor(mixNode(node), slots);; s = nextSlot(s, slots))
        if (m_nodeSlots[s] == kNone || entryHasNode(m_nodeSlots[s], node, tag))
            return quint32(s);
}
