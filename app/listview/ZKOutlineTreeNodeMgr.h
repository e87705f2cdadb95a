#pragma once
// The outline tree of one list view: builds and keeps the rows (ZKOutlineTreeNode) from the flat
// listings the file server delivers per folder.
//
// The top level is the listing of the shown folder (setRootList); a sub-folder's children are
// fetched only when its row asks for them, and the sub-folder's listing then comes later as an
// update of its request (setList), which gives new children to every node that asked for them.
//
// Updates in place. When an update says which rows changed (ZKListChanges) and the folder's rows
// are the list it changed from, the rows are removed and inserted in place: the nodes of items
// that stay are kept (with their children, expansions and selection), new items get new nodes, and
// the delegate hears of each range (a few ranges) or of one rearrangement (many). Otherwise, as for
// a new folder, the update builds new nodes for the folder it concerns.
//
// Stored expansions. For each folder and browser, ZKDirectoryAttributesStore keeps the sub-folders
// the user expanded. After every update the manager re-applies them to the new nodes
// (expandNodes), level by level as listings arrive, matching by node identity so a renamed folder
// is still found. It follows aliases into their targets but does not walk below a node whose
// stored items name an alias already expanded in the same walk, so an alias that leads back up
// does not expand for ever.
//
// The manager never talks to the view or the data manager itself: everything goes through its
// delegate (not owned), which its owner clears with clearDelegate() before releasing it.
// Main thread only.

#include "ZKFileRep.h"
#include "ZKFileServerRequest.h"
#include "ZKListChanges.h"
#include "ZKOutlineTreeNode.h"

#include <QHash>
#include <QList>

class ZKOutlineTreeNodeMgrDelegateProtocol {
public:
    virtual ~ZKOutlineTreeNodeMgrDelegateProtocol() = default;
    // The items the file server holds now for the folder behind the node (the item's
    // serverRequestForChildren), possibly none; asking makes the folder's listing come later as an
    // update of that request.
    virtual ZKFileServerItemList nodeMgr_listForNode(ZKOutlineTreeNodeMgr *mgr, ZKOutlineTreeNode *node) = 0;
    // Expands the node's row, with all loaded descendants when asked, not as a user action.
    virtual void nodeMgr_expandNode(ZKOutlineTreeNodeMgr *mgr, ZKOutlineTreeNode *node, bool expandChildren) = 0;
    // Redisplays the node (null: everything), its children too when asked.
    virtual void nodeMgr_reloadNode(ZKOutlineTreeNodeMgr *mgr, ZKOutlineTreeNode *node, bool reloadChildren) = 0;
    // Just before and just after the children of a node (null: the top-level rows) are fetched or
    // replaced, for views that keep their own account of the rows.
    virtual void nodeMgr_willChangeChildren(ZKOutlineTreeNodeMgr *mgr, ZKOutlineTreeNode *node) {}
    virtual void nodeMgr_didChangeChildren(ZKOutlineTreeNodeMgr *mgr, ZKOutlineTreeNode *node) {}
    // Rows changed in place under a node (null: the top level). Insertions and removals come one
    // range at a time, rows numbered as they are just before that range changes: removals from the
    // last range to the first, then insertions from the first to the last. A rearrangement replaces
    // the children at once; nodes that stay are the same objects, at new rows.
    virtual void nodeMgr_willInsertChildren(ZKOutlineTreeNodeMgr *mgr, ZKOutlineTreeNode *node, int first, int last) {}
    virtual void nodeMgr_didInsertChildren(ZKOutlineTreeNodeMgr *mgr, ZKOutlineTreeNode *node) {}
    virtual void nodeMgr_willRemoveChildren(ZKOutlineTreeNodeMgr *mgr, ZKOutlineTreeNode *node, int first, int last) {}
    virtual void nodeMgr_didRemoveChildren(ZKOutlineTreeNodeMgr *mgr, ZKOutlineTreeNode *node) {}
    virtual void nodeMgr_willRearrangeChildren(ZKOutlineTreeNodeMgr *mgr, ZKOutlineTreeNode *node) {}
    virtual void nodeMgr_didRearrangeChildren(ZKOutlineTreeNodeMgr *mgr, ZKOutlineTreeNode *node) {}
};

class ZKOutlineTreeNodeMgr {
    struct Private {};

public:
    static std::unique_ptr<ZKOutlineTreeNodeMgr> nodeMgr(ZKOutlineTreeNodeMgrDelegateProtocol *delegate,
                                                         quint16 browserID);
    ZKOutlineTreeNodeMgr(Private, ZKOutlineTreeNodeMgrDelegateProtocol *delegate, quint16 browserID);
    // Releasing a manager whose delegate is still set is a programming error ("must call
    // clearDelegate"), logged.
    ~ZKOutlineTreeNodeMgr();
    ZKOutlineTreeNodeMgr(const ZKOutlineTreeNodeMgr &) = delete;
    ZKOutlineTreeNodeMgr &operator=(const ZKOutlineTreeNodeMgr &) = delete;

    ZKOutlineTreeNodeMgrDelegateProtocol *delegate() const { return m_delegate; }
    void clearDelegate() { m_delegate = nullptr; }
    // The handle given to every node (made on first use).
    const ZKOutlineTreeNodeMgrProxy &nodeMgrProxy();

    // The top-level rows (never null).
    const ZKOutlineTreeNodeArray &rootChildren() const { return m_rootChildren; }
    const ZKFileServerRequestPtr &rootRequest() const { return m_rootRequest; }
    quint16 browserID() const { return m_browserID; }
    // The next children request starts an expand-with-children cascade.
    bool enableExpandChildrenMode() const { return m_enableExpandChildrenMode; }
    void setEnableExpandChildrenMode(bool enable) { m_enableExpandChildrenMode = enable; }
    // On while stored expansions are being re-applied (they are not to be recorded again).
    bool restoringExpandedNodes() const { return m_restoringExpandedNodes; }

    // A new folder at the top level: new rows, everything redisplayed, stored expansions re-applied.
    void setRootList(const ZKFileServerItemList &items, const ZKFileServerRequestPtr &request);
    // A listing update of the top folder (rebuilt as by setRootList) or of a sub-folder (new
    // children for every node that asked for that folder's children). A listing of a folder no
    // shown node asked for changes nothing. With `changes` (from the list delivered before), rows
    // change in place where they can (see above); answers whether every row was kept in place.
    bool setList(const ZKFileServerItemList &items, const ZKFileServerRequestPtr &request,
                 const ZKListChanges &changes = ZKListChanges());
    // Items of that folder changed in place: the rows that hold the very same item objects are
    // redisplayed.
    void reloadNodesWithItems(const ZKFileServerItemList &items, const ZKFileServerRequestPtr &request);
    // First fetch of a node's children (the node's children() calls it).
    ZKOutlineTreeNodeArray childrenForNode(ZKOutlineTreeNode *node);

    void expandNode(ZKOutlineTreeNode *node, bool expandChildren);
    void reloadNode(ZKOutlineTreeNode *node, bool reloadChildren);
    void willChangeChildren(ZKOutlineTreeNode *node);
    void didChangeChildren(ZKOutlineTreeNode *node);
    void willInsertChildren(ZKOutlineTreeNode *node, int first, int last);
    void didInsertChildren(ZKOutlineTreeNode *node);
    void willRemoveChildren(ZKOutlineTreeNode *node, int first, int last);
    void didRemoveChildren(ZKOutlineTreeNode *node);
    void willRearrangeChildren(ZKOutlineTreeNode *node);
    void didRearrangeChildren(ZKOutlineTreeNode *node);
    // Above this many ranges, rows changed in place are announced as one rearrangement: every
    // range costs the view a pass over its rows.
    static constexpr qsizetype kMaxRangesAnnounced = 16;
    // A rearrangement whose new rows are at least this share of the list (1 in n) makes their
    // nodes over the delivered list itself rather than over a copy of their items.
    static constexpr qsizetype kSharedListShare = 8;

    // The stored expanded items of the folder for this browser (none for a null folder).
    QList<ZKFileRep> itemsToExpandInDirectory(const ZKFileDescPtr &directory) const;
    // Re-applies stored expansions to the nodes and, as their children come, on down.
    void expandNodes(const ZKOutlineTreeNodeArray &nodes, const QList<ZKFileRep> &itemsToExpand);

    // Whether the node is one of the current rows: its parent (or the top level) still holds it.
    bool isNodeInTree(const ZKOutlineTreeNode *node) const;
    // Keeps replaced nodes alive until the current event has finished.
    static void releaseLater(ZKOutlineTreeNodeArray nodes);

private:
    using AliasList = std::shared_ptr<QList<ZKFileDescPtr>>;
    ZKOutlineTreeNodeArray itemsToNodes(const ZKFileServerItemList &items, ZKOutlineTreeNode *parent);
    void replaceRootList(const ZKFileServerItemList &items, const ZKFileServerRequestPtr &request);
    // Changes the children of `node` (null: the top level) in place; null when they are not the
    // list `changes` start from. Answers the new nodes; when most rows are new and merged at once,
    // only if `wantAdded` (else none, the answer still not null).
    std::shared_ptr<std::vector<ZKOutlineTreeNodePtr>> applyChanges(ZKOutlineTreeNode *node,
                                                                    const ZKFileServerItemList &items,
                                                                    const ZKListChanges &changes, bool wantAdded);
    void recursiveExpandNodes(const ZKOutlineTreeNodeArray &nodes, const QList<ZKFileRep> &itemsToExpand,
                              AliasList aliasesExpanded);
    // The nodes that asked for their children and are still shown; the others are dropped.
    QList<ZKOutlineTreeNodeProxy> liveNodesWithChildren();
    // The top-level node showing the item (null: none), through m_rootIndex.
    ZKOutlineTreeNode *rootNodeForItem(const ZKFileServerItem *item);
    // Keeps m_rootIndex in step with top-level rows changed in place.
    // `added` holds the new nodes unless there are too many to edit the index with.
    void updateRootIndex(const std::vector<ZKOutlineTreeNodePtr> &gone, qsizetype addedCount,
                         const std::vector<ZKOutlineTreeNodePtr> &added);
    // A big index is made on a worker from the rows as they are now; it is taken only if the rows
    // have not changed meanwhile (m_rootGeneration).
    void makeRootIndexInBackground();
    void takeRootIndex(quint64 generation, QHash<const ZKFileServerItem *, ZKOutlineTreeNode *> index);

    ZKOutlineTreeNodeMgrDelegateProtocol *m_delegate;
    ZKOutlineTreeNodeMgrProxy m_nodeMgrProxy;
    ZKOutlineTreeNodeArray m_rootChildren;
    // More top-level rows changed at once than this: the index is dropped.
    static constexpr qsizetype kRootIndexEditLimit = 4096;
    // Whether the look-up is kept up to date, entry by entry, through a change of this many
    // top-level rows (gone and new); otherwise it is dropped.
    bool rootIndexEditedThrough(qsizetype changedRows) const
    {
        return m_rootIndexValid && changedRows <= kRootIndexEditLimit;
    }
    // The top-level node of each item: made when first needed, kept up to date as rows are
    // inserted and removed in place, dropped when the top-level rows are replaced or many of
    // them change at once.
    QHash<const ZKFileServerItem *, ZKOutlineTreeNode *> m_rootIndex;
    bool m_rootIndexValid = false;
    // Up to this many top-level rows the index is made at once when asked; above, on a worker.
    static constexpr size_t kRootIndexMadeAtOnce = 8192;
    // Counts every change of the top-level rows.
    quint64 m_rootGeneration = 0;
    // The generation an index is being made for on a worker (none: ~0).
    quint64 m_rootIndexMaking = ~quint64(0);
    // Every node whose children were asked for since the top-level rows were last replaced, held
    // through their own handles: nodes that have gone, or are no longer shown, are dropped.
    QList<ZKOutlineTreeNodeProxy> m_nodesWithChildren;
    ZKFileServerRequestPtr m_rootRequest;
    quint16 m_browserID;
    bool m_enableExpandChildrenMode = false;
    bool m_restoringExpandedNodes = false;
};
