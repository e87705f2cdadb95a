#pragma once
// One row of a list view's outline tree: a listed item (ZKFileServerItem), where the row sits
// (its parent row and its position among its siblings) and, once asked for, its children.
//
// Children are fetched the first time children() is asked (from the tree manager, which asks its
// delegate for the folder's current items); a folder whose listing has not come yet has none.
// A listing update of the folder either hands the node new children (setChildren()) or, when the
// update says which rows changed, inserts and removes rows in place (the manager does that), so
// the nodes of items that stay are kept.
//
// Handles. A node holds its manager and its parent through proxies (ZKProxy), not owning them:
// nodes of a released manager see no manager, and children of a released node see no parent.
// Child arrays are shared (ZKOutlineTreeNodeArray): whoever walks one keeps it and its nodes
// alive while the tree moves on.
//
// Storage. The children of one folder are made together (nodesWithMgr): one allocation holds all
// the nodes, the folder's item list and the proxies they share, and each node's handle shares the
// ownership of that block. A folder of 100,000 items thus costs one allocation and touches no
// item, and keeping any one node keeps its siblings. A node keeps its place in its block when
// its row moves (rows inserted or removed above it), so the nodes of one folder may come from
// several blocks. A block may also share a whole listing of which its nodes show only some rows
// (nodesAtRows): most of a big listing arriving at once then costs no copy of its items.
//
// Expand-with-children cascade. The user's expand-with-all-children action switches the manager's
// enableExpandChildrenMode on; the first node whose children are then asked for gets counter 1.
// When children are set on a node whose counter m is not 0, the node is expanded with all loaded
// descendants, and its first sub-folders are started (their counter m + n, n being the number of
// its sub-folders) while a running count from m stays within kExpandChildrenBudget. The counter
// grows at every level, so the cascade dies out after a few levels in wide trees and after ten in a
// chain of single folders. Main thread only.

#include "ZKFileServerItem.h"
#include "ZKListChanges.h"
#include "ZKProxy.h"

#include <memory>
#include <vector>

class ZKOutlineTreeNode;
class ZKOutlineTreeNodeMgr;
using ZKOutlineTreeNodePtr = std::shared_ptr<ZKOutlineTreeNode>;
using ZKOutlineTreeNodeArray = std::shared_ptr<const std::vector<ZKOutlineTreeNodePtr>>;
using ZKOutlineTreeNodeProxy = std::shared_ptr<ZKProxy<ZKOutlineTreeNode>>;
using ZKOutlineTreeNodeMgrProxy = std::shared_ptr<ZKProxy<ZKOutlineTreeNodeMgr>>;

struct ZKOutlineTreeNodeBlock;

class ZKOutlineTreeNode {
    struct Private {};
    friend struct ZKOutlineTreeNodeBlock;
    friend class ZKOutlineTreeNodeMgr;   // renumbers rows and changes children in place

public:
    // The running count of a cascade step may reach this before it stops starting sub-folders.
    static constexpr unsigned kExpandChildrenBudget = 10;

    // One node for each of `items`, numbered from 0 (their positions among their siblings), in one
    // block (see Storage above). `parent` is the parent's selfProxy(), null at the top level.
    static ZKOutlineTreeNodeArray nodesWithMgr(ZKOutlineTreeNodeMgrProxy nodeMgr, const ZKFileServerItemList &items,
                                               ZKOutlineTreeNodeProxy parent);
    // One node for each item of `items` in `ranges` (ascending, within the list), numbered by their
    // positions. The block shares `items` (no item is touched); meant for when most of the list is
    // new.
    static ZKOutlineTreeNodeArray nodesAtRows(ZKOutlineTreeNodeMgrProxy nodeMgr, const ZKFileServerItemList &items,
                                              const QList<ZKRowRange> &ranges, ZKOutlineTreeNodeProxy parent);
    // The same nodes in their block alone, for a caller that places them itself (each node's
    // handle: ZKOutlineTreeNodePtr(block, block->nodes + i)).
    static std::shared_ptr<ZKOutlineTreeNodeBlock> blockAtRows(ZKOutlineTreeNodeMgrProxy nodeMgr,
                                                               const ZKFileServerItemList &items,
                                                               const QList<ZKRowRange> &ranges, ZKOutlineTreeNodeProxy parent);
    // A big folder's first rows arrive long before the rest: memory for `count` nodes and a row
    // array of capacity `rowCount` (at least `count`) is made and touched on a thread of its own,
    // so that the turn merging the rest finds it ready instead of taking a page fault per fresh
    // page. The next block of nodes (or row array) that fits takes it: no bigger than it and at
    // least a quarter of it; one still being made, or of another size, is not waited for. Asking
    // never waits either. A block that leaves much of the node memory unused leaves it for the
    // next block that fits (both then share it), and asking for that much again keeps it.
    // The thread is started with the first ask and stopped and joined at quit (ZKShutdown); no
    // memory is made ahead after that.
    static void prepareMemory(qsizetype count, qsizetype rowCount = 0);
    // The name of that thread (as the system lists it).
    static constexpr const char *kMemoryThreadName = "row-memory";
    // Waits until the memory asked for so far is made (for callers that must know; the merge never
    // waits).
    static void waitForPreparedMemory();
    // An empty row array of capacity `count` or more, touched ahead, or null.
    static std::shared_ptr<std::vector<ZKOutlineTreeNodePtr>> takePreparedRows(qsizetype count);
    ZKOutlineTreeNode(Private, const ZKOutlineTreeNodeBlock *block, int index);
    ~ZKOutlineTreeNode();
    ZKOutlineTreeNode(const ZKOutlineTreeNode &) = delete;
    ZKOutlineTreeNode &operator=(const ZKOutlineTreeNode &) = delete;

    const ZKFileServerItemPtr &item() const;
    ZKOutlineTreeNode *parent() const;
    ZKOutlineTreeNodeMgr *nodeMgr() const;
    // The handle this node gives its children as their parent (made on first use).
    const ZKOutlineTreeNodeProxy &selfProxy();
    // The position among the siblings (the top-level rows for a top-level node).
    int indexInParent() const { return m_row; }

    // The folder that lists this row: the parent's item; at the top level the item's own parent
    // folder, and for a volume there the computer root.
    ZKFileDescPtr parentDesc() const;
    // The item reports no children of its own.
    bool leaf() const;

    // The children, fetched through the manager the first time (possibly none yet). With the
    // manager's expand-children switch on, the switch goes off and this node's counter becomes 1.
    ZKOutlineTreeNodeArray children();
    // The children without fetching: null until fetched or set.
    const ZKOutlineTreeNodeArray &fetchedChildren() const { return m_children; }
    // The same array changes nothing; a new one replaces the old (which stays alive until the
    // current event has finished) and, when not null, continues a cascade (expandChildren).
    // Children set here come from a listing of the folder (see childrenListed).
    void setChildren(ZKOutlineTreeNodeArray children);
    // Whether the children are those of a listing of the folder, not only what was held when they
    // were first asked for: a folder listed with no children is known to be empty.
    bool childrenListed() const { return m_childrenListed; }
    // With the counter set: expands this row with its loaded descendants, starts the sub-folders
    // the budget allows (doExpandChildren) and clears the counter.
    void expandChildren(const ZKOutlineTreeNodeArray &children);
    void doExpandChildren(const ZKOutlineTreeNodeArray &children);
    // A fact about the item its owner (the list's model) keeps here once final, so that asking it
    // for every row reads the nodes, which lie together, rather than the items; 0 until kept.
    quint8 keptItemKind() const { return m_keptItemKind; }
    void keepItemKind(quint8 kind) const { m_keptItemKind = kind; }
    unsigned expandOnSetChildrenMode() const { return m_expandOnSetChildrenMode; }
    void setExpandOnSetChildrenMode(unsigned counter) { m_expandOnSetChildrenMode = counter; }

    // Redisplays the row through the manager, with its children when asked.
    void reload(bool reloadChildren);
    QString description() const;

private:
    const ZKOutlineTreeNodeBlock *m_block;   // owns this node
    ZKOutlineTreeNodeProxy m_selfProxy;
    ZKOutlineTreeNodeArray m_children;
    unsigned m_expandOnSetChildrenMode = 0;
    bool m_childrenListed = false;
    mutable quint8 m_keptItemKind = 0;
    int m_index;   // the item's in the block's list
    int m_row;     // among the siblings
};

// The shared part of nodes made together: their manager, their parent, their items and the
// nodes themselves.
struct ZKOutlineTreeNodeBlock {
    ZKOutlineTreeNodeBlock(ZKOutlineTreeNodeMgrProxy mgr, ZKOutlineTreeNodeProxy parent, ZKFileServerItemList items);
    // Nodes for the items in `ranges` only.
    ZKOutlineTreeNodeBlock(ZKOutlineTreeNodeMgrProxy mgr, ZKOutlineTreeNodeProxy parent, ZKFileServerItemList items,
                           const QList<ZKRowRange> &ranges);
    ~ZKOutlineTreeNodeBlock();
    ZKOutlineTreeNodeBlock(const ZKOutlineTreeNodeBlock &) = delete;
    ZKOutlineTreeNodeBlock &operator=(const ZKOutlineTreeNodeBlock &) = delete;

    ZKOutlineTreeNodeMgrProxy nodeMgr;
    ZKOutlineTreeNodeProxy parent;
    ZKFileServerItemList items;
    ZKOutlineTreeNode *nodes = nullptr;   // nodeCount of them
    qsizetype nodeCount = 0;
    std::shared_ptr<void> memory;         // the memory made ahead the nodes lie in, shared; null: their own
};

inline const ZKFileServerItemPtr &ZKOutlineTreeNode::item() const
{
    return m_block->items.at(m_index);
}

inline ZKOutlineTreeNode *ZKOutlineTreeNode::parent() const
{
    return m_block->parent ? m_block->parent->object() : nullptr;
}

inline ZKOutlineTreeNodeMgr *ZKOutlineTreeNode::nodeMgr() const
{
    return m_block->nodeMgr ? m_block->nodeMgr->object() : nullptr;
}
