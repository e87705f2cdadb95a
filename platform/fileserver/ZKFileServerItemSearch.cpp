#include "ZKFileServerItemSearch.h"

#include "ZKFileAttrs.h"
#include "ZKFileAttrsPass.h"

std::shared_ptr<ZKFileServerItemSearch> ZKFileServerItemSearch::search(const ZKFileServerItemList &items, bool compareNames)
{
    return std::make_shared<ZKFileServerItemSearch>(items, compareNames);
}

std::shared_ptr<ZKFileServerItemSearch> ZKFileServerItemSearch::search(const ZKFileServerItemList &items, bool compareNames,
                                                                      ZKListingNodeIndexPtr listingNodes)
{
    auto s = std::make_shared<ZKFileServerItemSearch>(items, compareNames);
    s->m_listingNodes = std::move(listingNodes);
    return s;
}

ZKFileServerItemSearch::ZKFileServerItemSearch(const ZKFileServerItemList &items, bool compareNames)
    : m_items(items), m_compareNames(compareNames)
{
}

void ZKFileServerItemSearch::buildNodes() const
{
    if (m_nodesBuilt)
        return;
    m_nodesBuilt = true;
    const ZKFileServerItemList &items = m_items;
    // Each item's node is three dependent loads away (item, descriptor, attributes), each
    // mostly a cache miss in a big listing. Fetching a few items ahead, one step at a time,
    // overlaps the misses instead of waiting for each in turn.
    constexpr qsizetype kAhead = 8;
    const qsizetype n = items.size();
    const ZKFileServerItemPtr *item = items.constData();
    // Inside a pass the blocks are read through bare pointers, which the look-ahead can fetch.
    const ZKFileAttrsPass pass;
    const ZKFileAttrs *attrs[kAhead] = {};
    auto descOf = [&](qsizetype i) -> const ZKFileDesc * {
        const ZKFileServerItem *it = item[i].get();
        return it->desc() && !it->isGroupHeader() ? it->desc().get() : nullptr;
    };
    auto loadAttrs = [&](qsizetype i) {
        const ZKFileDesc *d = descOf(i);
        attrs[i % kAhead] = d ? d->attrsIfLoaded(pass) : nullptr;
        if (const ZKFileAttrs *a = attrs[i % kAhead])
            __builtin_prefetch(a);
    };
    for (qsizetype i = 0; i < std::min(n, kAhead); ++i)
        loadAttrs(i);
    m_byNode.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        if (i + 3 * kAhead < n)
            __builtin_prefetch(item[i + 3 * kAhead].get());
        if (i + 2 * kAhead < n)
            if (const ZKFileDesc *d = descOf(i + 2 * kAhead))
                __builtin_prefetch(d);
        const ZKFileAttrs *a = attrs[i % kAhead];
        if (i + kAhead < n)
            loadAttrs(i + kAhead);
        if (a && a->error == 0 && !m_byNode.contains(a->node))
            m_byNode.insert(a->node, i);   // the first one wins
    }
}

void ZKFileServerItemSearch::buildPaths() const
{
    if (m_pathsBuilt)
        return;
    m_pathsBuilt = true;
    m_byPath.reserve(m_items.size());
    for (qsizetype i = 0; i < m_items.size(); ++i)
        if (m_items[i]->desc() && !m_items[i]->isGroupHeader())
            m_byPath.insert(m_items[i]->desc()->nativePath(), i);   // paths are unique in a list
}

void ZKFileServerItemSearch::buildNames() const
{
    if (m_namesBuilt)
        return;
    m_namesBuilt = true;
    m_byName.reserve(m_items.size());
    for (qsizetype i = m_items.size() - 1; i >= 0; --i)   // backwards, so the first one wins
        if (m_items[i]->desc() && !m_items[i]->isGroupHeader())
            m_byName.insert(m_items[i]->desc()->displayName(), i);
}

qsizetype ZKFileServerItemSearch::indexWithDesc(const ZKFileDescPtr &desc) const
{
    if (!desc)
        return kNotFound;
    buildPaths();
    if (auto it = m_byPath.constFind(desc->nativePath()); it != m_byPath.constEnd())
        return *it;
    buildNodes();
    if (const auto a = desc->attrsIfLoaded(); a && a->error == 0)
        if (auto it = m_byNode.constFind(a->node); it != m_byNode.constEnd())
            return *it;
    if (m_compareNames)
        return indexWithDisplayName(desc->displayName());
    return kNotFound;
}

qsizetype ZKFileServerItemSearch::indexWithFileRep(const ZKFileRep &rep, bool *matchedByName) const
{
    if (matchedByName)
        *matchedByName = false;
    buildNodes();
    if (rep.nodeID().isValid())
        if (auto it = m_byNode.constFind(rep.nodeID()); it != m_byNode.constEnd())
            return *it;
    const qsizetype i = indexWithDisplayName(rep.displayName());
    if (i != kNotFound && matchedByName)
        *matchedByName = true;
    return i;
}

qsizetype ZKFileServerItemSearch::indexWithDisplayName(const QString &name) const
{
    buildNames();
    return m_byName.value(name, kNotFound);
}

QList<qsizetype> ZKFileServerItemSearch::indexesWithNodes(const QList<ZKNodeID> &nodes) const
{
    QList<qsizetype> out;
    if (indexesFromListing(nodes, out))
        return out;
    buildNodes();
    out.resize(nodes.size());
    for (qsizetype k = 0; k < nodes.size(); ++k)
        out[k] = nodes[k].isValid() ? m_byNode.value(nodes[k], kNotFound) : kNotFound;
    return out;
}

// The listing knows which of its items have the asked nodes; one pass over the item addresses
// finds where those items are. An item the listing does not hold (a group heading, another
// folder's item, an item of an older snapshot) is read as before, since it may have an asked
// node too. False when the index no longer holds.
bool ZKFileServerItemSearch::indexesFromListing(const QList<ZKNodeID> &nodes, QList<qsizetype> &out) const
{
    if (!m_listingNodes || !m_listingNodes->isCurrent())
        return false;
    const ZKListingNodeIndex &index = *m_listingNodes;
    QHash<ZKNodeID, quint32> slotOfNode;             // each asked node once
    QHash<const ZKFileServerItem *, quint32> wanted;  // the listing's items with an asked node
    slotOfNode.reserve(nodes.size());
    wanted.reserve(nodes.size());
    std::vector<quint32> slotOf(size_t(nodes.size()), ZKListingNodeIndex::kNone);
    quint32 slots = 0;
    for (qsizetype k = 0; k < nodes.size(); ++k) {
        if (!nodes[k].isValid())
            continue;
        if (const auto it = slotOfNode.constFind(nodes[k]); it != slotOfNode.cend()) {
            slotOf[size_t(k)] = *it;
            continue;
        }
        slotOfNode.insert(nodes[k], slots);
        slotOf[size_t(k)] = slots;
        quint32 cursor;
        for (const ZKFileServerItem *i = index.first(nodes[k], &cursor); i; i = index.next(&cursor))
            wanted.insert(i, slots);
        ++slots;
    }
    std::vector<qsizetype> first(slots, kNotFound);
    const ZKFileAttrsPass pass;
    const ZKFileServerItemPtr *item = m_items.constData();
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const ZKFileServerItem *it = item[i].get();
        if (const auto w = wanted.constFind(it); w != wanted.cend()) {
            if (first[*w] == kNotFound)
                first[*w] = i;
            continue;
        }
        if (index.contains(it) || !it || !it->desc() || it->isGroupHeader())
            continue;
        const ZKFileAttrs *a = it->desc()->attrsIfLoaded(pass);
        if (!a || a->error != 0)
            continue;
        if (const auto s = slotOfNode.constFind(a->node); s != slotOfNode.cend() && first[*s] == kNotFound)
            first[*s] = i;
    }
    out.resize(nodes.size());
    for (qsizetype k = 0; k < nodes.size(); ++k)
        out[k] = slotOf[size_t(k)] == ZKListingNodeIndex::kNone ? kNotFound : first[slotOf[size_t(k)]];
    return true;
}
