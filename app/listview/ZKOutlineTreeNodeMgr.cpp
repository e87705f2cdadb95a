#include "ZKOutlineTreeNodeMgr.h"

#include "ZKDirectoryAttributesStore.h"
#include "ZKException.h"
#include "ZKPerform.h"

#include <QHash>
#include <QSet>

std::unique_ptr<ZKOutlineTreeNodeMgr> ZKOutlineTreeNodeMgr::nodeMgr(ZKOutlineTreeNodeMgrDelegateProtocol *delegate,
                                                                    quint16 browserID)
{
    return std::make_unique<ZKOutlineTreeNodeMgr>(Private{}, delegate, browserID);
}

ZKOutlineTreeNodeMgr::ZKOutlineTreeNodeMgr(Private, ZKOutlineTreeNodeMgrDelegateProtocol *delegate, quint16 browserID)
    : m_delegate(delegate),
      m_rootChildren(std::make_shared<const std::vector<ZKOutlineTreeNodePtr>>()),
      m_browserID(browserID)
{
}

ZKOutlineTreeNodeMgr::~ZKOutlineTreeNodeMgr()
{
    ZKRequireDelegateCleared(m_delegate, "ZKOutlineTreeNodeMgr");
    if (m_nodeMgrProxy)
        m_nodeMgrProxy->invalidate();
}

const ZKOutlineTreeNodeMgrProxy &ZKOutlineTreeNodeMgr::nodeMgrProxy()
{
    if (!m_nodeMgrProxy)
        m_nodeMgrProxy = ZKProxy<ZKOutlineTreeNodeMgr>::proxy(this);
    return m_nodeMgrProxy;
}

void ZKOutlineTreeNodeMgr::releaseLater(ZKOutlineTreeNodeArray nodes)
{
    if (nodes && !nodes->empty())
        ZKPerform::nextTurn(nullptr, [nodes = std::move(nodes)] {});
}

// ---- Building -----------------------------------------------------------------------------------

ZKOutlineTreeNodeArray ZKOutlineTreeNodeMgr::itemsToNodes(const ZKFileServerItemList &items, ZKOutlineTreeNode *parent)
{
    return ZKOutlineTreeNode::nodesWithMgr(nodeMgrProxy(), items, parent ? parent->selfProxy() : nullptr);
}

void ZKOutlineTreeNodeMgr::replaceRootList(const ZKFileServerItemList &items, const ZKFileServerRequestPtr &request)
{
    const QList<ZKFileRep> stored = itemsToExpandInDirectory(request ? request->directory() : nullptr);
    const ZKOutlineTreeNodeArray nodes = itemsToNodes(items, nullptr);
    m_rootRequest = request;
    willChangeChildren(nullptr);
    ZKOutlineTreeNodeArray old = std::exchange(m_rootChildren, nodes);
    m_nodesWithChildren.clear();
    didChangeChildren(nullptr);
    releaseLater(std::move(old));
    reloadNode(nullptr, true);
    expandNodes(nodes, stored);
}

void ZKOutlineTreeNodeMgr::setRootList(const ZKFileServerItemList &items, const ZKFileServerRequestPtr &request)
{
    replaceRootList(items, request);
}

void ZKOutlineTreeNodeMgr::setList(const ZKFileServerItemList &items, const ZKFileServerRequestPtr &request)
{
    if (!request)
        return;
    if (request->isLocationEqual(m_rootRequest)) {
        replaceRootList(items, request);
        return;
    }
    for (const ZKOutlineTreeNodeProxy &proxy : liveNodesWithChildren()) {
        // An earlier node's new children may have replaced this one.
        ZKOutlineTreeNode *node = proxy->object();
        if (!node || !isNodeInTree(node))
            continue;
        const ZKFileServerRequestPtr children = node->item() ? node->item()->serverRequestForChildren() : nullptr;
        if (!children || !children->isLocationEqual(request))
            continue;
        const ZKOutlineTreeNodeArray nodes = itemsToNodes(items, node);
        node->setChildren(nodes);
        if (proxy->object() != node)
            continue;
        reloadNode(node, true);
        expandNodes(nodes, itemsToExpandInDirectory(node->item()->desc()));
    }
}

void ZKOutlineTreeNodeMgr::reloadNodesWithItems(const ZKFileServerItemList &items, const ZKFileServerRequestPtr &request)
{
    if (!request || items.isEmpty())
        return;
    QSet<const ZKFileServerItem *> changed;
    changed.reserve(items.size());
    for (const ZKFileServerItemPtr &item : items)
        changed.insert(item.get());
    QList<ZKOutlineTreeNodePtr> toReload;
    auto collect = [&](const ZKOutlineTreeNodeArray &nodes) {
        if (!nodes)
            return;
        for (const ZKOutlineTreeNodePtr &n : *nodes)
            if (changed.contains(n->item().get()))
                toReload.append(n);
    };
    for (const ZKOutlineTreeNodeProxy &proxy : liveNodesWithChildren()) {
        const ZKOutlineTreeNode *node = proxy->object();
        const ZKFileServerRequestPtr children = node->item() ? node->item()->serverRequestForChildren() : nullptr;
        if (children && children->isLocationEqual(request))
            collect(node->fetchedChildren());
    }
    if (request->isLocationEqual(m_rootRequest))
        collect(m_rootChildren);
    for (const ZKOutlineTreeNodePtr &n : std::as_const(toReload))
        n->reload(false);
}

ZKOutlineTreeNodeArray ZKOutlineTreeNodeMgr::childrenForNode(ZKOutlineTreeNode *node)
{
    if (!node)
        return nullptr;
    m_nodesWithChildren.append(node->selfProxy());
    const ZKFileServerItemList items = m_delegate ? m_delegate->nodeMgr_listForNode(this, node) : ZKFileServerItemList();
    return itemsToNodes(items, node);
}

QList<ZKOutlineTreeNodeProxy> ZKOutlineTreeNodeMgr::liveNodesWithChildren()
{
    // A node whose row was replaced by a later listing is no longer shown: updates of its folder
    // would only build rows nobody sees (and start listings for them), so it is dropped here.
    QList<ZKOutlineTreeNodeProxy> out;
    out.reserve(m_nodesWithChildren.size());
    QSet<const ZKOutlineTreeNode *> seen;
    for (qsizetype i = 0; i < m_nodesWithChildren.size();) {
        ZKOutlineTreeNode *node = m_nodesWithChildren[i]->object();
        if (!node || !isNodeInTree(node) || seen.contains(node)) {
            m_nodesWithChildren.removeAt(i);
            continue;
        }
        seen.insert(node);
        out.append(m_nodesWithChildren[i]);
        ++i;
    }
    return out;
}

bool ZKOutlineTreeNodeMgr::isNodeInTree(const ZKOutlineTreeNode *node) const
{
    while (node) {
        if (node->nodeMgr() != this)
            return false;
        const ZKOutlineTreeNode *parent = node->parent();
        const ZKOutlineTreeNodeArray &siblings = parent ? parent->fetchedChildren() : m_rootChildren;
        const int i = node->indexInParent();
        if (!siblings || i < 0 || size_t(i) >= siblings->size() || (*siblings)[size_t(i)].get() != node)
            return false;
        node = parent;
    }
    return true;
}

// ---- Passed on to the delegate ------------------------------------------------------------------

void ZKOutlineTreeNodeMgr::expandNode(ZKOutlineTreeNode *node, bool expandChildren)
{
    if (m_delegate)
        m_delegate->nodeMgr_expandNode(this, node, expandChildren);
}

void ZKOutlineTreeNodeMgr::reloadNode(ZKOutlineTreeNode *node, bool reloadChildren)
{
    if (m_delegate)
        m_delegate->nodeMgr_reloadNode(this, node, reloadChildren);
}

void ZKOutlineTreeNodeMgr::willChangeChildren(ZKOutlineTreeNode *node)
{
    if (m_delegate)
        m_delegate->nodeMgr_willChangeChildren(this, node);
}

void ZKOutlineTreeNodeMgr::didChangeChildren(ZKOutlineTreeNode *node)
{
    if (m_delegate)
        m_delegate->nodeMgr_didChangeChildren(this, node);
}

// ---- Stored expansions --------------------------------------------------------------------------

QList<ZKFileRep> ZKOutlineTreeNodeMgr::itemsToExpandInDirectory(const ZKFileDescPtr &directory) const
{
    if (!directory)
        return {};
    return ZKDirectoryAttributesStore::sharedInstance().listViewExpandedFileReps(directory->dictionaryKey(), m_browserID).values();
}

void ZKOutlineTreeNodeMgr::expandNodes(const ZKOutlineTreeNodeArray &nodes, const QList<ZKFileRep> &itemsToExpand)
{
    const bool was = std::exchange(m_restoringExpandedNodes, true);
    recursiveExpandNodes(nodes, itemsToExpand, nullptr);
    m_restoringExpandedNodes = was;
}

void ZKOutlineTreeNodeMgr::recursiveExpandNodes(const ZKOutlineTreeNodeArray &nodes,
                                                const QList<ZKFileRep> &itemsToExpand, AliasList aliasesExpanded)
{
    if (itemsToExpand.isEmpty() || !nodes || nodes->empty())
        return;
    // Each stored item expands at most one node of this level; matched items are taken out. Only
    // items of existing nodes can match, and those are found by their identity at once.
    QHash<ZKNodeID, int> remaining;
    for (const ZKFileRep &rep : itemsToExpand)
        if (rep.nodeID().isValid())
            ++remaining[rep.nodeID()];
    QList<ZKOutlineTreeNode *> marked;
    for (const ZKOutlineTreeNodePtr &node : *nodes) {
        if (remaining.isEmpty())
            break;
        // A row without children of its own expands nothing (and stored items are folders).
        if (node->leaf() || !node->item()->desc())
            continue;
        const auto it = remaining.find(node->item()->desc()->nodeID());
        if (it == remaining.end())
            continue;
        if (--it.value() == 0)
            remaining.erase(it);
        marked.append(node.get());
    }
    // `nodes` keeps the marked nodes alive while the delegate and deeper walks run.
    for (ZKOutlineTreeNode *node : std::as_const(marked)) {
        expandNode(node, false);
        const ZKFileDescPtr desc = node->item()->desc();
        if (desc->isAlias()) {
            if (!aliasesExpanded)
                aliasesExpanded = std::make_shared<QList<ZKFileDescPtr>>();
            aliasesExpanded->append(desc);
        }
        const QList<ZKFileRep> inner = itemsToExpandInDirectory(desc);
        if (inner.isEmpty())
            continue;
        // An alias that leads back up would be walked for ever: stop below a node whose stored
        // items name an alias this walk has expanded already.
        bool loop = false;
        if (aliasesExpanded)
            for (const ZKFileRep &rep : inner)
                for (const ZKFileDescPtr &alias : std::as_const(*aliasesExpanded))
                    loop = loop || rep.matchesNodeID(alias);
        if (!loop)
            recursiveExpandNodes(node->children(), inner, aliasesExpanded);
    }
}
