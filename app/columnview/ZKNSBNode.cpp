#include "ZKNSBNode.h"

#include "ZKFileDesc.h"
#include "ZKLog.h"

#include <QMap>
#include <QTimer>
#include <algorithm>
#include <atomic>

namespace {
quint64 nextUniqueID()
{
    static std::atomic<quint64> counter{0};
    return ++counter;
}

// The identity of the node's item: its device and inode.
ZKNodeID nodeIDOfItem(const ZKFileServerItemPtr &item)
{
    return item && item->desc() ? item->desc()->nodeID() : ZKNodeID();
}
} // namespace

// ---- ZKNSBNode ----

ZKNSBNodePtr ZKNSBNode::nodeWithMgr(const std::shared_ptr<ZKNSBNodeMgrProxy> &mgr, int columnIndex, qsizetype rowIndex,
                                    ZKFileServerItemPtr item, ZKFileServerRequestPtr rootRequest)
{
    ZKNSBNodePtr node = std::make_shared<ZKNSBNode>(Private{});
    node->m_mgr = mgr;
    node->m_columnIndex = columnIndex;
    node->m_rowIndex = rowIndex;
    node->m_item = std::move(item);
    node->m_rootRequest = std::move(rootRequest);
    node->m_uniqueID = nextUniqueID();
    return node;
}

ZKNSBNodePtr ZKNSBNode::rootNodeWithMgr(const std::shared_ptr<ZKNSBNodeMgrProxy> &mgr, ZKFileServerRequestPtr rootRequest)
{
    return nodeWithMgr(mgr, -1, 0, nullptr, std::move(rootRequest));
}

const ZKNSBNodeList &ZKNSBNode::children()
{
    if (!m_childrenLoaded) {
        if (ZKNSBNodeMgr *mgr = nodeMgr())
            m_children = mgr->childrenForNode(*this);
        m_childrenLoaded = true;
        m_childrenAsItemsValid = false;
    }
    return m_children;
}

const ZKFileServerItemList &ZKNSBNode::childrenAsItems()
{
    if (!m_childrenAsItemsValid) {
        m_childrenAsItems.clear();
        for (const ZKNSBNodePtr &child : children())
            m_childrenAsItems.append(child->item());
        m_childrenAsItemsValid = true;
    }
    return m_childrenAsItems;
}

qsizetype ZKNSBNode::numberOfChildrenIgnoringGroups(bool ignoreGroups)
{
    const ZKNSBNodeList &all = children();
    if (!ignoreGroups)
        return all.size();
    return std::count_if(all.begin(), all.end(), [](const ZKNSBNodePtr &n) { return !n->isGroupRow(); });
}

ZKFileDescPtr ZKNSBNode::desc() const
{
    if (m_item)
        return m_item->desc();
    return m_rootRequest ? m_rootRequest->directory() : nullptr;
}

ZKFileDescPtr ZKNSBNode::resolvedDesc() const
{
    if (m_item)
        return m_item->resolvedDesc();
    return m_rootRequest ? m_rootRequest->directory() : nullptr;
}

ZKFileServerRequestPtr ZKNSBNode::serverRequest() const
{
    if (m_item)
        return m_item->serverRequestForChildren();
    return m_rootRequest;
}

QString ZKNSBNode::displayName() const
{
    if (m_displayName.isNull()) {
        if (m_item && m_item->desc())
            m_displayName = m_item->desc()->displayName();
        else if (m_rootRequest)
            m_displayName = m_rootRequest->displayName();
        if (m_displayName.isNull())
            m_displayName = QLatin1String("");
    }
    return m_displayName;
}

QString ZKNSBNode::description() const
{
    if (m_item && m_item->desc())
        return m_item->desc()->path();
    if (m_rootRequest && m_rootRequest->directory())
        return m_rootRequest->directory()->path();
    return QStringLiteral("invalid ZKNSBNode");
}

void ZKNSBNode::reload()
{
    if (ZKNSBNodeMgr *mgr = nodeMgr())
        mgr->reloadNodeIndexes({m_rowIndex}, m_columnIndex);
}

bool ZKNSBNode::isEqual(const ZKNSBNode &other) const
{
    if (this == &other)
        return true;
    if (m_item && other.m_item) {
        if (isGroupRow() || other.isGroupRow())
            return false;
        const ZKNodeID a = nodeIDOfItem(m_item), b = nodeIDOfItem(other.m_item);
        if (a.isValid() || b.isValid())
            return a == b;
        // Neither exists on disk any more: the same path is the same node.
        return m_item->desc() && other.m_item->desc() && m_item->desc()->nativePath() == other.m_item->desc()->nativePath();
    }
    if (!m_item && !other.m_item && m_rootRequest && other.m_rootRequest)
        return m_rootRequest->isLocationEqual(other.m_rootRequest);
    return false;
}

size_t ZKNSBNode::hash() const
{
    if (isGroupRow())
        return qHash(quintptr(this));
    const ZKFileDescPtr d = m_item ? m_item->desc() : (m_rootRequest ? m_rootRequest->directory() : nullptr);
    if (!d)
        return 0;
    const ZKNodeID id = d->nodeID();
    return id.isValid() ? qHash(id) : qHash(d->nativePath());
}

void ZKNSBNode::private_clearChildren()
{
    m_children.clear();
    m_childrenLoaded = false;
    m_childrenAsItems.clear();
    m_childrenAsItemsValid = false;
}

void ZKNSBNode::private_updateChildren(ZKNSBNodeList children)
{
    m_children = std::move(children);
    m_childrenLoaded = true;
    m_childrenAsItems.clear();
    m_childrenAsItemsValid = false;
}

void ZKNSBNode::private_reloadAfterUpdate()
{
    if (ZKNSBNodeMgr *mgr = nodeMgr())
        mgr->reloadColumn(m_columnIndex + 1);
}

// ---- ZKNSBNodeMgr ----

std::unique_ptr<ZKNSBNodeMgr> ZKNSBNodeMgr::nodeMgr(ZKNSBNodeMgrDelegateProtocol *delegate)
{
    return std::unique_ptr<ZKNSBNodeMgr>(new ZKNSBNodeMgr(delegate));
}

ZKNSBNodeMgr::ZKNSBNodeMgr(ZKNSBNodeMgrDelegateProtocol *delegate)
    : m_delegate(delegate), m_selfProxy(std::make_shared<ZKNSBNodeMgrProxy>())
{
    m_selfProxy->mgr = this;
    m_scheduler = [](double seconds, std::function<void()> work) {
        QTimer::singleShot(int(seconds * 1000), std::move(work));
    };
}

ZKNSBNodeMgr::~ZKNSBNodeMgr()
{
    if (m_delegate) {
        // The owner forgot clearDelegate(): a programming error, but never one to throw from here.
        ZKLog("ZKNSBNodeMgr", "dealloc", QStringLiteral("must call clearDelegate (class: ZKNSBNodeMgr)"));
        Q_ASSERT_X(false, "ZKNSBNodeMgr", "must call clearDelegate");
    }
    *m_alive = false;
    m_selfProxy->mgr = nullptr;
    m_selfProxy.reset();
    m_activeNodes.clear();
}

ZKNSBNodePtr ZKNSBNodeMgr::nodeWithRequest(const ZKFileServerRequestPtr &request)
{
    ZKNSBNodePtr node = ZKNSBNode::rootNodeWithMgr(m_selfProxy, request);
    m_activeNodes[node->uniqueID()] = node;
    return node;
}

ZKNSBNodeList ZKNSBNodeMgr::itemsToNodes(const ZKFileServerItemList &items, const ZKNSBNode &parent) const
{
    ZKNSBNodeList nodes;
    nodes.reserve(items.size());
    for (qsizetype row = 0; row < items.size(); ++row)
        nodes.append(ZKNSBNode::nodeWithMgr(m_selfProxy, parent.columnIndex() + 1, row, items[row]));
    return nodes;
}

ZKNSBNodeList ZKNSBNodeMgr::childrenForNode(ZKNSBNode &node)
{
    m_activeNodes[node.uniqueID()] = node.shared_from_this();
    const ZKFileServerItemList items = m_delegate ? m_delegate->nsbNodeMgr_listForNode(this, node) : ZKFileServerItemList();
    return itemsToNodes(items, node);
}

ZKNSBNodeList ZKNSBNodeMgr::activeNodes() const
{
    ZKNSBNodeList out;
    for (const auto &[id, node] : m_activeNodes)
        out.append(node);
    return out;
}

ZKNSBNodeList ZKNSBNodeMgr::activeNodesForRequest(const ZKFileServerRequestPtr &request) const
{
    ZKNSBNodeList out;
    if (!request)
        return out;
    for (const auto &[id, node] : m_activeNodes) {
        const ZKFileServerRequestPtr r = node->serverRequest();
        if (r && r->isLocationEqual(request))
            out.append(node);
    }
    return out;
}

void ZKNSBNodeMgr::setList(const ZKFileServerItemList &items, const ZKFileServerRequestPtr &request)
{
    const ZKNSBNodeList nodes = activeNodesForRequest(request);
    for (const ZKNSBNodePtr &node : nodes)
        node->private_updateChildren(itemsToNodes(items, *node));
    // Every folder's children are new before any column shows them.
    for (const ZKNSBNodePtr &node : nodes)
        node->private_reloadAfterUpdate();
    removeInactiveNodes();
}

void ZKNSBNodeMgr::reloadNodesWithItems(const ZKFileServerItemList &items, const ZKFileServerRequestPtr &request)
{
    QSet<const ZKFileServerItem *> changed;
    for (const ZKFileServerItemPtr &item : items)
        changed.insert(item.get());
    QMap<int, QList<qsizetype>> rowsByColumn;
    for (const ZKNSBNodePtr &node : activeNodesForRequest(request)) {
        if (!node->hasChildrenLoaded())
            continue;
        QList<qsizetype> rows;
        const ZKNSBNodeList &children = node->children();
        for (qsizetype i = 0; i < children.size(); ++i)
            if (changed.contains(children[i]->item().get()))
                rows.append(i);
        rowsByColumn[node->columnIndex() + 1] = rows;
    }
    for (auto it = rowsByColumn.cbegin(); it != rowsByColumn.cend(); ++it)
        if (!it.value().isEmpty())
            reloadNodeIndexes(it.value(), it.key());
}

void ZKNSBNodeMgr::reloadNodeIndexes(const QList<qsizetype> &rows, int column)
{
    if (m_delegate)
        m_delegate->nsbNodeMgr_reloadNodeIndexes(this, rows, column);
}

void ZKNSBNodeMgr::reloadColumn(int column)
{
    if (m_delegate)
        m_delegate->nsbNodeMgr_reloadColumn(this, column);
}

void ZKNSBNodeMgr::removeInactiveNodes()
{
    if (m_sentRemoveInactiveNodesAfterDelay)
        return;
    m_sentRemoveInactiveNodesAfterDelay = true;
    std::weak_ptr<bool> alive = m_alive;
    m_scheduler(kRemoveInactiveNodesDelay, [this, alive] {
        if (const auto a = alive.lock(); a && *a)
            removeInactiveNodesAfterDelay();
    });
}

void ZKNSBNodeMgr::removeInactiveNodesAfterDelay()
{
    m_sentRemoveInactiveNodesAfterDelay = false;
    const QSet<quint64> shown = m_delegate ? m_delegate->nsbNodeMgr_nodesForColumns(this) : QSet<quint64>();
    bool removed = false;
    for (auto it = m_activeNodes.end(); it != m_activeNodes.begin();) {
        --it;
        if (shown.contains(it->first))
            continue;
        it->second->private_clearChildren();
        it = m_activeNodes.erase(it);
        removed = true;
    }
    if (removed && m_delegate)
        m_delegate->nsbNodeMgr_updatedActiveNodes(this, activeNodes());
}
