#include "ZKFileServerItemSearch.h"

#include "ZKFileAttrs.h"

std::shared_ptr<ZKFileServerItemSearch> ZKFileServerItemSearch::search(const ZKFileServerItemList &items, bool compareNames)
{
    return std::make_shared<ZKFileServerItemSearch>(items, compareNames);
}

ZKFileServerItemSearch::ZKFileServerItemSearch(const ZKFileServerItemList &items, bool compareNames)
    : m_items(items), m_compareNames(compareNames)
{
    m_byNode.reserve(items.size());
    m_byPath.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const ZKFileDescPtr &d = items[i]->desc();
        if (!d || items[i]->isGroupHeader())
            continue;
        m_byPath.insert(d->nativePath(), i);   // insert keeps the last; paths are unique in a list
        if (const auto a = d->attrsIfLoaded(); a && a->error == 0 && !m_byNode.contains(a->node))
            m_byNode.insert(a->node, i);
    }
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
    if (auto it = m_byPath.constFind(desc->nativePath()); it != m_byPath.constEnd())
        return *it;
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
