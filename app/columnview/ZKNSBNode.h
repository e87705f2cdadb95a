#pragma once
// The node tree of the column view. A ZKNSBNode is one listed item (or, for the root, the root
// listing request) with its place (column and row) and, once asked for, its children: the rows of
// its folder (ZKNSBRows). ZKNSBNodeMgr keeps the active nodes (the root and every node whose
// children were asked for), gives them new rows when a new listing of their folder arrives, asks
// its delegate to reload the columns concerned and, 5 seconds after a listing update, drops the
// active nodes that no shown column needs.
//
// Rows. A folder's rows are its listed items as the file server delivered them (the list is
// shared, not copied); the node of a row is made only when something asks for it (a selected
// row, a painted row, the folder of the next column) and is then kept with the rows. A folder of
// 100,000 items thus costs no object per row, and a new listing costs one rows object, however
// long the folder.
//
// Two nodes are equal when they show the same file-system node (device and inode, ZKNodeID); two
// roots when their requests list the same folder; a group heading only to itself.
// The tree knows nothing of views. Main thread only.

#include "ZKFileServerItem.h"
#include "ZKFileServerRequest.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <functional>
#include <map>
#include <memory>

class ZKNSBNode;
class ZKNSBNodeMgr;
using ZKNSBNodePtr = std::shared_ptr<ZKNSBNode>;
using ZKNSBNodeList = QList<ZKNSBNodePtr>;
struct ZKNSBNodeMgrProxy;

// The rows of one folder: its items and the nodes made so far for them. A snapshot: a new
// listing makes new rows, and whoever holds these keeps them as they were.
class ZKNSBRows {
public:
    ZKNSBRows() = default;
    ZKNSBRows(std::shared_ptr<ZKNSBNodeMgrProxy> mgr, int columnIndex, ZKFileServerItemList items);
    // No rows.
    static const std::shared_ptr<const ZKNSBRows> &empty();

    qsizetype size() const { return m_items.size(); }
    bool isEmpty() const { return m_items.isEmpty(); }
    const ZKFileServerItemList &items() const { return m_items; }
    // Null out of range.
    ZKFileServerItemPtr itemAt(qsizetype row) const { return row >= 0 && row < m_items.size() ? m_items[row] : nullptr; }
    bool isGroupRow(qsizetype row) const;
    // The row's node, made the first time it is asked for and kept with the rows; null out of range.
    ZKNSBNodePtr at(qsizetype row) const;
    ZKNSBNodePtr operator[](qsizetype row) const { return at(row); }
    ZKNSBNodePtr first() const { return at(0); }
    // The rows of the same file-system nodes as `nodes`, in their order (-1 for one not listed
    // here), found in one pass over the items.
    QList<qsizetype> rowsOfNodes(const QList<const ZKNSBNode *> &nodes) const;
    QList<qsizetype> rowsOfNodes(const ZKNSBNodeList &nodes) const;
    qsizetype rowOfNode(const ZKNSBNode &node) const { return rowsOfNodes(QList<const ZKNSBNode *>{&node}).first(); }
    // The first row (not a heading) of the item with that device and inode; -1 for none.
    qsizetype rowWithNodeID(const ZKNodeID &id) const;
    // How many nodes were made so far (the rows asked for).
    qsizetype numberOfNodesMade() const { return m_nodes.size(); }

private:
    std::shared_ptr<ZKNSBNodeMgrProxy> m_mgr;
    int m_columnIndex = 0;
    ZKFileServerItemList m_items;
    mutable QHash<qsizetype, ZKNSBNodePtr> m_nodes;
};
using ZKNSBRowsPtr = std::shared_ptr<const ZKNSBRows>;

class ZKNSBNodeMgrDelegateProtocol {
public:
    virtual ~ZKNSBNodeMgrDelegateProtocol() = default;
    // The current items of the node's listing, in display order.
    virtual ZKFileServerItemList nsbNodeMgr_listForNode(ZKNSBNodeMgr *mgr, const ZKNSBNode &node) = 0;
    // The nodes that are now the parents of shown columns, by unique identifier.
    virtual QSet<quint64> nsbNodeMgr_nodesForColumns(ZKNSBNodeMgr *mgr) = 0;
    // Redisplay; columns out of range are the delegate's to ignore.
    virtual void nsbNodeMgr_reloadColumn(ZKNSBNodeMgr *mgr, int column) = 0;
    virtual void nsbNodeMgr_reloadNodeIndexes(ZKNSBNodeMgr *mgr, const QList<qsizetype> &rows, int column) = 0;
    // After a clean-up that removed nodes: the nodes still active.
    virtual void nsbNodeMgr_updatedActiveNodes(ZKNSBNodeMgr *mgr, const ZKNSBNodeList &nodes) = 0;
};

// A non-owning holder of the manager; emptied when the manager goes.
struct ZKNSBNodeMgrProxy {
    ZKNSBNodeMgr *mgr = nullptr;
};

class ZKNSBNode : public std::enable_shared_from_this<ZKNSBNode> {
    struct Private {
        explicit Private() = default;
    };

public:
    // Made by the factories below only (one allocation with its count).
    explicit ZKNSBNode(Private) {}
    static ZKNSBNodePtr nodeWithMgr(const std::shared_ptr<ZKNSBNodeMgrProxy> &mgr, int columnIndex, qsizetype rowIndex,
                                    ZKFileServerItemPtr item, ZKFileServerRequestPtr rootRequest = nullptr);
    static ZKNSBNodePtr rootNodeWithMgr(const std::shared_ptr<ZKNSBNodeMgrProxy> &mgr, ZKFileServerRequestPtr rootRequest);

    const ZKFileServerItemPtr &item() const { return m_item; }
    const ZKFileServerRequestPtr &rootRequest() const { return m_rootRequest; }
    quint64 uniqueID() const { return m_uniqueID; }
    qsizetype rowIndex() const { return m_rowIndex; }
    int columnIndex() const { return m_columnIndex; }
    bool isRoot() const { return !m_item && m_rootRequest; }
    bool isGroupRow() const { return m_item && m_item->isGroupHeader(); }

    // The children, asked of the manager on first use (empty once the manager has gone).
    const ZKNSBRows &children() { return *childRows(); }
    const ZKNSBRowsPtr &childRows();
    bool hasChildrenLoaded() const { return m_childrenLoaded; }
    const ZKFileServerItemList &childrenAsItems() { return children().items(); }
    qsizetype numberOfChildrenIgnoringGroups(bool ignoreGroups);

    bool leaf() const { return m_item ? m_item->leaf() : false; }
    ZKFileDescPtr desc() const;
    ZKFileDescPtr resolvedDesc() const;
    ZKFileServerRequestPtr serverRequest() const;
    QString displayName() const;
    QString description() const;

    bool beingRenamed() const { return m_beingRenamed; }
    void setBeingRenamed(bool v) { m_beingRenamed = v; }
    // Asks the manager to reload this node's own row.
    void reload();
    ZKNSBNodeMgr *nodeMgr() const { return m_mgr ? m_mgr->mgr : nullptr; }

    // Same file-system node (device and inode) or, for roots, same listed folder. A group heading
    // is equal only to itself.
    bool isEqual(const ZKNSBNode &other) const;
    size_t hash() const;
    // The same rule for two listed items: same device and inode (by path once neither exists); a
    // group heading is the same only as itself.
    static bool isSameItem(const ZKFileServerItemPtr &a, const ZKFileServerItemPtr &b);

    // For the manager alone.
    void private_clearChildren();
    void private_updateChildren(ZKNSBRowsPtr children);
    void private_reloadAfterUpdate();

private:

    ZKFileServerItemPtr m_item;
    ZKFileServerRequestPtr m_rootRequest;
    quint64 m_uniqueID = 0;
    qsizetype m_rowIndex = 0;
    int m_columnIndex = -1;
    std::shared_ptr<ZKNSBNodeMgrProxy> m_mgr;
    ZKNSBRowsPtr m_children;
    bool m_childrenLoaded = false;
    mutable QString m_displayName;
    bool m_beingRenamed = false;
};

inline bool operator==(const ZKNSBNode &a, const ZKNSBNode &b) { return a.isEqual(b); }
inline size_t qHash(const ZKNSBNode &n, size_t seed = 0) { return n.hash() ^ seed; }

class ZKNSBNodeMgr {
public:
    // Seconds after a listing update before the nodes of closed columns are dropped.
    static constexpr double kRemoveInactiveNodesDelay = 5.0;
    // Runs `work` `seconds` later on the main loop (tests put their own clock here).
    using Scheduler = std::function<void(double seconds, std::function<void()> work)>;

    static std::unique_ptr<ZKNSBNodeMgr> nodeMgr(ZKNSBNodeMgrDelegateProtocol *delegate);
    ~ZKNSBNodeMgr();
    ZKNSBNodeMgr(const ZKNSBNodeMgr &) = delete;
    ZKNSBNodeMgr &operator=(const ZKNSBNodeMgr &) = delete;

    ZKNSBNodeMgrDelegateProtocol *delegate() const { return m_delegate; }
    // The owner calls this before it lets the manager go.
    void clearDelegate() { m_delegate = nullptr; }
    void setScheduler(Scheduler scheduler) { m_scheduler = std::move(scheduler); }

    ZKNSBNodePtr nodeWithRequest(const ZKFileServerRequestPtr &request);
    ZKNSBRowsPtr childrenForNode(ZKNSBNode &node);
    // A new listing of the request arrived: every active node of that folder gets the new rows,
    // then their columns are reloaded, then a clean-up is scheduled.
    void setList(const ZKFileServerItemList &items, const ZKFileServerRequestPtr &request);
    // Items of the request changed in place: their rows are reloaded.
    void reloadNodesWithItems(const ZKFileServerItemList &items, const ZKFileServerRequestPtr &request);
    void reloadNodeIndexes(const QList<qsizetype> &rows, int column);
    void reloadColumn(int column);
    // Schedules the clean-up (nothing while one is pending).
    void removeInactiveNodes();
    bool removeInactiveNodesPending() const { return m_sentRemoveInactiveNodesAfterDelay; }

    ZKNSBNodeList activeNodes() const;
    ZKNSBNodeList activeNodesForRequest(const ZKFileServerRequestPtr &request) const;

private:
    explicit ZKNSBNodeMgr(ZKNSBNodeMgrDelegateProtocol *delegate);
    ZKNSBRowsPtr itemsToRows(const ZKFileServerItemList &items, const ZKNSBNode &parent) const;
    void removeInactiveNodesAfterDelay();

    ZKNSBNodeMgrDelegateProtocol *m_delegate;
    std::shared_ptr<ZKNSBNodeMgrProxy> m_selfProxy;
    // Ordered by unique identifier, which is the order of creation.
    std::map<quint64, ZKNSBNodePtr> m_activeNodes;
    bool m_sentRemoveInactiveNodesAfterDelay = false;
    Scheduler m_scheduler;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
