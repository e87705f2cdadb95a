#pragma once
// The item model of the list view: the rows of an outline tree manager (ZKOutlineTreeNodeMgr)
// shown in the columns of ZKFileOutlineBaseModel.
//
// The model holds no rows of its own. An index points at the node of its parent row (null at the
// top level) and its row number picks the node among that parent's children, so index(), parent()
// and nodeForIndex() cost no search, and a row costs nothing beyond its tree node. A folder's
// children are fetched when the view asks to fetch them (canFetchMore / fetchMore), never for a
// collapsed folder.
//
// The owner, as the manager's delegate, passes on the manager's change notices: willChangeChildren
// and didChangeChildren around every change of a node's children (null: the top level, a reset),
// the insert, remove and rearrange notices of rows changed in place (row ranges, or one layout
// change whose persistent indexes follow their nodes), and reloadNode for a redisplay. Notices
// about nodes that are no longer shown are ignored.
// Main thread only.

#include "ZKFileOutlineBaseModel.h"
#include "ZKOutlineTreeNodeMgr.h"

class ListOutlineModel : public ZKFileOutlineBaseModel {
    Q_OBJECT
public:
    explicit ListOutlineModel(QObject *parent = nullptr);
    ~ListOutlineModel() override;

    // The manager whose rows are shown (not owned; set it again or to null before it goes).
    void setNodeMgr(ZKOutlineTreeNodeMgr *mgr);
    ZKOutlineTreeNodeMgr *nodeMgr() const { return m_mgr; }

    ZKOutlineTreeNode *nodeForIndex(const QModelIndex &index) const;
    // The index of a shown node (invalid for a node that is not shown).
    QModelIndex indexForNode(const ZKOutlineTreeNode *node, int column = 0) const;
    const ZKFileServerItemPtr &itemForIndex(const QModelIndex &index) const override;
    // Kept in the row's node once final (see ZKOutlineTreeNode::keptItemKind).
    RowKind rowKindForIndex(const QModelIndex &index) const override;

    // ---- From the manager's delegate ----
    void willChangeChildren(ZKOutlineTreeNode *node);
    void didChangeChildren(ZKOutlineTreeNode *node);
    void willInsertChildren(ZKOutlineTreeNode *node, int first, int last);
    void didInsertChildren(ZKOutlineTreeNode *node);
    void willRemoveChildren(ZKOutlineTreeNode *node, int first, int last);
    void didRemoveChildren(ZKOutlineTreeNode *node);
    void willRearrangeChildren(ZKOutlineTreeNode *node);
    void didRearrangeChildren(ZKOutlineTreeNode *node);
    // Null: every row. With `reloadChildren`, the node's children as well.
    void reloadNode(ZKOutlineTreeNode *node, bool reloadChildren);

    // ---- QAbstractItemModel ----
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex &idx) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    // The children shown under a node (null: the top level), without fetching.
    const std::vector<ZKOutlineTreeNodePtr> *shownChildren(const ZKOutlineTreeNode *node) const;
    QModelIndex parentIndexOf(ZKOutlineTreeNode *node) const;

    ZKOutlineTreeNodeMgr *m_mgr = nullptr;
    // While a node's children change, it shows none: the removal of the old rows has been
    // announced, the insertion of the new ones not yet.
    const ZKOutlineTreeNode *m_changing = nullptr;
    bool m_resetting = false;
    // Rows being inserted or removed under a shown node (the begin call was made).
    bool m_rowsBegun = false;
    // A rearrangement under way: the persistent indexes under the node, each with its own node and
    // its ancestor among the node's children.
    struct Kept {
        QPersistentModelIndex index;
        const ZKOutlineTreeNode *own;
        const ZKOutlineTreeNode *child;
    };
    QList<Kept> m_rearranging;
    bool m_rearrangeBegun = false;
};
