/*
 * Keeps the tree of folders behind the columns and loads it on demand. A node asks the manager for
 * its children the first time they are needed; the manager gets the items from its delegate and
 * wraps them in a ZKNSBRows, which makes a node for a row when that row is asked for. The manager
 * remembers the nodes whose children were requested, so that setList() can give them new rows and
 * reload their columns. A delayed pass then drops those the delegate no longer shows. Nodes reach
 * the manager through a shared proxy, and clearDelegate() must be called before the manager is
 * destroyed.
 */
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
    // One counter for the nodes of all managers, starting at 1. The ids are the keys of
    // m_activeNodes and what the delegate reports as shown.
    static std::atomic<quint64> counter{0};
    return ++counter;
}

// The identity of the node's item: its device and inode.
ZKNodeID nodeIDOfItem(const ZKFileServerItemPtr &item)
{
    // A missing item or description gives an invalid id, which callers must test before they
    // compare.
    return item && item->desc() ? item->desc()->nodeID() : ZKNodeID();
}
} // namespace

// ---- ZKNSBRows ----

ZKNSBRows::ZKNSBRows(std::shared_ptr<ZKNSBNodeMgrProxy> mgr, int columnIndex, ZKFileServerItemList items)
    : m_mgr(std::move(mgr)), m_columnIndex(columnIndex), m_items(std::move(items))
{
}

const std::shared_ptr<const ZKNSBRows> &ZKNSBRows::empty()
{
    static const std::shared_ptr<const ZKNSBRows> none = std::make_shared<const ZKNSBRows>();
    return none;
}

bool ZKNSBRows::isGroupRow(qsizetype row) const
{
    const ZKFileServerItemPtr item = itemAt(row);
    return item && item->isGroupHeader();
}

ZKNSBNodePtr ZKNSBRows::at(qsizetype row) const
{
    if (row < 0 || row >= m_items.size())
        return nullptr;
    // The node is kept, so a row gives the same object for as long as these rows live. Group
    // headings depend on it, as they are recognised by their address.
    ZKNSBNodePtr &node = m_nodes[row];
    if (!node)
        node = ZKNSBNode::nodeWithMgr(m_mgr, m_columnIndex, row, m_items[row]);
    return node;
}

qsizetype ZKNSBRows::rowWithNodeID(const ZKNodeID &id) const
{
    // An invalid id would match each item that is gone from the disk, so it finds nothing.
    if (!id.isValid())
        return -1;
    // The first match wins: two hard links to one file in the same folder share an id, and the
    // lower row is returned.
    for (qsizetype row = 0; row < m_items.size(); ++row)
        if (const ZKFileServerItemPtr &item = m_items[row]; item && !item->isGroupHeader() && nodeIDOfItem(item) == id)
            return row;
    return -1;
}

QList<qsizetype> ZKNSBRows::rowsOfNodes(const ZKNSBNodeList &nodes) const
{
    QList<const ZKNSBNode *> plain;
    plain.reserve(nodes.size());
    for (const ZKNSBNodePtr &node : nodes)
        plain << node.get();
    return rowsOfNodes(plain);
}

QList<qsizetype> ZKNSBRows::rowsOfNodes(const QList<const ZKNSBNode *> &nodes) const
{
    // The result runs parallel to the input, with -1 where nothing was found. For rows A, B, C and
    // the nodes B, X, B it is 1, -1, 1. Multi-hashes are used because the same file may be asked
    // for more than once. The items are then walked a single time, instead of once per node.
    QList<qsizetype> out(nodes.size(), -1);
    // What is looked for: by device and inode, by path for files gone from the disk; a group
    // heading only as the very node made for one of these rows.
    QMultiHash<ZKNodeID, qsizetype> byID;
    QMultiHash<QByteArray, qsizetype> byPath;
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const ZKNSBNode *node = nodes[i];
        if (!node || !node->item())
            continue;
        if (node->isGroupRow()) {
            for (auto it = m_nodes.cbegin(); it != m_nodes.cend(); ++it)
                if (it.value().get() == node)
                    out[i] = it.key();
            continue;
        }
        if (const ZKNodeID id = nodeIDOfItem(node->item()); id.isValid())
            byID.insert(id, i);
        else if (node->item()->desc())
            byPath.insert(node->item()->desc()->nativePath(), i);
    }
    // Counts the requests still without a row, so the walk ends as soon as the last one is placed.
    // Headings and null nodes are not in it.
    qsizetype left = byID.size() + byPath.size();
    for (qsizetype row = 0; row < m_items.size() && left > 0; ++row) {
        const ZKFileServerItemPtr &item = m_items[row];
        if (!item || item->isGroupHeader())
            continue;
        const ZKNodeID id = nodeIDOfItem(item);
        const auto place = [&](auto range) {
            // A request keeps its first row. Without this test a second item with the same id
            // would lower `left` again and end the walk too early.
            for (auto it = range.first; it != range.second; ++it)
                if (out[*it] < 0) {
                    out[*it] = row;
                    --left;
                }
        };
        if (id.isValid())
            place(byID.equal_range(id));
        else if (!byPath.isEmpty() && item->desc())
            place(byPath.equal_range(item->desc()->nativePath()));
    }
    return out;
}

// ---- ZKNSBNode ----

ZKNSBNodePtr ZKNSBNode::nodeWithMgr(const std::shared_ptr<ZKNSBNodeMgrProxy> &mgr, int columnIndex, qsizetype rowIndex,
                                    ZKFileServerItemPtr item, ZKFileServerRequestPtr rootRequest)
{
    // Nodes have to be owned by a shared_ptr, since childrenForNode() calls shared_from_this() on
    // them.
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
    // The root stands in column -1, so that its children, one column further, land in column 0. It
    // has a request in place of an item.
    return nodeWithMgr(mgr, -1, 0, nullptr, std::move(rootRequest));
}

const ZKNSBRowsPtr &ZKNSBNode::childRows()
{
    // A separate flag tells an empty folder from one not loaded yet, so an empty folder is not
    // asked for again. With the manager gone the node counts as loaded and empty.
    if (!m_childrenLoaded) {
        ZKNSBNodeMgr *mgr = nodeMgr();
        m_children = mgr ? mgr->childrenForNode(*this) : ZKNSBRows::empty();
        m_childrenLoaded = true;
    }
    // private_updateChildren() may have stored null; callers get an empty list in its place and
    // need no check.
    if (!m_children)
        m_children = ZKNSBRows::empty();
    return m_children;
}

qsizetype ZKNSBNode::numberOfChildrenIgnoringGroups(bool ignoreGroups)
{
    // Loads the children if necessary. Two headings and five files count as 7, or as 5 when groups
    // are ignored.
    const ZKFileServerItemList &all = children().items();
    if (!ignoreGroups)
        return all.size();
    return std::count_if(all.begin(), all.end(), [](const ZKFileServerItemPtr &i) { return i && !i->isGroupHeader(); });
}

ZKFileDescPtr ZKNSBNode::desc() const
{
    // A node has either an item or, as a root, a request; the accessors below make the same
    // choice.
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
    // Null means that the name has not been looked up. If no name is found, a non-null one is
    // stored below, so that the search is not repeated at each call.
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
    // Two nodes with the very same item are equal unless it is a heading, which equals just its
    // own node. An item node and a root are never equal.
    if (m_item && other.m_item)
        return m_item == other.m_item ? !isGroupRow() : isSameItem(m_item, other.m_item);
    if (!m_item && !other.m_item && m_rootRequest && other.m_rootRequest)
        return m_rootRequest->isLocationEqual(other.m_rootRequest);
    return false;
}

bool ZKNSBNode::isSameItem(const ZKFileServerItemPtr &a, const ZKFileServerItemPtr &b)
{
    if (!a || !b || a->isGroupHeader() || b->isGroupHeader())
        return false;
    const ZKNodeID x = nodeIDOfItem(a), y = nodeIDOfItem(b);
    // When one of the two ids is valid and the other is not, the comparison fails: a file on disk
    // is not the same as one that is gone.
    if (x.isValid() || y.isValid())
        return x == y;
    // Neither exists on disk any more: the same path is the same node.
    return a->desc() && b->desc() && a->desc()->nativePath() == b->desc()->nativePath();
}

size_t ZKNSBNode::hash() const
{
    // Follows the rules of isEqual(), so that equal item nodes get equal hashes: the address for
    // headings, then device and inode, then the path. A change to one of the two methods needs the
    // same change in the other.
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
    // Back to the unloaded state: the next childRows() asks the manager again, which also makes
    // the node active again.
    m_children.reset();
    m_childrenLoaded = false;
}

void ZKNSBNode::private_updateChildren(ZKNSBRowsPtr children)
{
    m_children = std::move(children);
    m_childrenLoaded = true;
}

void ZKNSBNode::private_reloadAfterUpdate()
{
    // The children are shown one column after the node's own.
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
        // Runs from the event loop of the current thread; 0.25 seconds become 250 ms.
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
    // Nodes held elsewhere can outlive the manager. Through the shared proxy they now find null
    // and give empty rows.
    m_selfProxy->mgr = nullptr;
    m_selfProxy.reset();
    m_activeNodes.clear();
}

ZKNSBNodePtr ZKNSBNodeMgr::nodeWithRequest(const ZKFileServerRequestPtr &request)
{
    ZKNSBNodePtr node = ZKNSBNode::rootNodeWithMgr(m_selfProxy, request);
    // Made active at once, so setList() can fill the root before anyone has asked for its
    // children.
    m_activeNodes[node->uniqueID()] = node;
    return node;
}

ZKNSBRowsPtr ZKNSBNodeMgr::itemsToRows(const ZKFileServerItemList &items, const ZKNSBNode &parent) const
{
    return std::make_shared<const ZKNSBRows>(m_selfProxy, parent.columnIndex() + 1, items);
}

ZKNSBRowsPtr ZKNSBNodeMgr::childrenForNode(ZKNSBNode &node)
{
    // Recorded before the delegate is asked, so that a setList() for this folder finds the node
    // from here on.
    m_activeNodes[node.uniqueID()] = node.shared_from_this();
    const ZKFileServerItemList items = m_delegate ? m_delegate->nsbNodeMgr_listForNode(this, node) : ZKFileServerItemList();
    return itemsToRows(items, node);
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
    // More than one node can stand for the same location, so all matches are returned.
    for (const auto &[id, node] : m_activeNodes) {
        const ZKFileServerRequestPtr r = node->serverRequest();
        if (r && r->isLocationEqual(request))
            out.append(node);
    }
    return out;
}

void ZKNSBNodeMgr::setList(const ZKFileServerItemList &items, const ZKFileServerRequestPtr &request)
{
    // A copy of the list is walked, because the reloads call the delegate, which may change
    // m_activeNodes. It also keeps the nodes alive meanwhile. Each node gets rows of its own, as
    // its column index goes into them.
    const ZKNSBNodeList nodes = activeNodesForRequest(request);
    for (const ZKNSBNodePtr &node : nodes)
        node->private_updateChildren(itemsToRows(items, *node));
    // Every folder's children are new before any column shows them.
    for (const ZKNSBNodePtr &node : nodes)
        node->private_reloadAfterUpdate();
    removeInactiveNodes();
}

void ZKNSBNodeMgr::reloadNodesWithItems(const ZKFileServerItemList &items, const ZKFileServerRequestPtr &request)
{
    // Items are matched by address, so the caller must pass the same objects that the rows hold;
    // an equal item in another object is not found.
    QSet<const ZKFileServerItem *> changed;
    for (const ZKFileServerItemPtr &item : items)
        changed.insert(item.get());
    QMap<int, QList<qsizetype>> rowsByColumn;
    for (const ZKNSBNodePtr &node : activeNodesForRequest(request)) {
        // A folder whose children were never loaded is skipped, since children() would start
        // loading it here.
        if (!node->hasChildrenLoaded())
            continue;
        QList<qsizetype> rows;
        const ZKFileServerItemList &children = node->children().items();
        for (qsizetype i = 0; i < children.size(); ++i)
            if (changed.contains(children[i].get()))
                rows.append(i);
        rowsByColumn[node->columnIndex() + 1] = rows;
    }
    // The delegate is called after the rows have been collected. Changed items in rows 2 and 5 of
    // a folder in column 1 lead to one call for column 2 with both rows; columns without changes
    // get none.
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
    // Several calls within the delay share one pass.
    if (m_sentRemoveInactiveNodesAfterDelay)
        return;
    m_sentRemoveInactiveNodesAfterDelay = true;
    // The timer can fire after the manager is gone. The destructor clears the flag and releases
    // it, so the work checks it before it touches `this`.
    std::weak_ptr<bool> alive = m_alive;
    m_scheduler(kRemoveInactiveNodesDelay, [this, alive] {
        if (const auto a = alive.lock(); a && *a)
            removeInactiveNodesAfterDelay();
    });
}

void ZKNSBNodeMgr::removeInactiveNodesAfterDelay()
{
    // Reset first, so that a request arriving while the delegate is called below schedules a new
    // pass.
    m_sentRemoveInactiveNodesAfterDelay = false;
    // Without a delegate nothing counts as shown and all nodes are dropped.
    const QSet<quint64> shown = m_delegate ? m_delegate->nsbNodeMgr_nodesForColumns(this) : QSet<quint64>();
    bool removed = false;
    // Walks backwards: erase() returns the position after the removed entry, and the decrement at
    // the start of the next round leads to the one before it.
    for (auto it = m_activeNodes.end(); it != m_activeNodes.begin();) {
        --it;
        if (shown.contains(it->first))
            continue;
        // Someone may still hold the node, so its rows are released here and not left to its
        // destructor.
        it->second->private_clearChildren();
        it = m_activeNodes.erase(it);
        removed = true;
    }
    if (removed && m_delegate)
        m_delegate->nsbNodeMgr_updatedActiveNodes(this, activeNodes());
}
