/*
 * Presents the manager's node tree to Qt's views without copying the rows. An index carries its
 * parent node and a row number, and shownChildren supplies the list that the row number picks
 * from. The same function hides children during a reset or a change, so that row counts agree with
 * what the views have been told. Change notices come in pairs: the will call decides whether a
 * change is announced and notes it in a member, and the did call finishes only what was begun.
 */
#include "ListOutlineModel.h"

#include "ZKFileAttrs.h"

ListOutlineModel::ListOutlineModel(QObject *parent) : ZKFileOutlineBaseModel(parent) {}

ListOutlineModel::~ListOutlineModel() = default;

// Indexes hold raw pointers to nodes of the old tree, so a new manager needs a full reset.
void ListOutlineModel::setNodeMgr(ZKOutlineTreeNodeMgr *mgr)
{
    if (mgr == m_mgr)
        return;
    beginResetModel();
    m_mgr = mgr;
    endResetModel();
}

const std::vector<ZKOutlineTreeNodePtr> *ListOutlineModel::shownChildren(const ZKOutlineTreeNode *node) const
{
    // Null means no rows to show, whether they are hidden or not fetched yet. The test of node
    // before the comparison matters: the top level is null, and so is m_changing when nothing
    // changes, so without it the top level would always be hidden.
    if (!m_mgr || m_resetting || (node && node == m_changing))
        return nullptr;
    const ZKOutlineTreeNodeArray &children = node ? node->fetchedChildren() : m_mgr->rootChildren();
    return children.get();
}

// The row is checked against the present children, but the parent node is used as it stands and
// must still exist.
ZKOutlineTreeNode *ListOutlineModel::nodeForIndex(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    const auto *children = shownChildren(static_cast<const ZKOutlineTreeNode *>(index.internalPointer()));
    if (!children || index.row() < 0 || size_t(index.row()) >= children->size())
        return nullptr;
    return (*children)[size_t(index.row())].get();
}

QModelIndex ListOutlineModel::indexForNode(const ZKOutlineTreeNode *node, int column) const
{
    // Membership is tested before the node is asked for its row and parent.
    if (!node || !m_mgr || column < 0 || column >= columnCount() || !m_mgr->isNodeInTree(node))
        return {};
    return createIndex(node->indexInParent(), column, node->parent());
}

const ZKFileServerItemPtr &ListOutlineModel::itemForIndex(const QModelIndex &index) const
{
    const ZKOutlineTreeNode *node = nodeForIndex(index);
    return node ? node->item() : noItem();
}

ZKFileOutlineBaseModel::RowKind ListOutlineModel::rowKindForIndex(const QModelIndex &index) const
{
    const ZKOutlineTreeNode *node = nodeForIndex(index);
    if (!node)
        return RowKind::None;
    // Zero means that no kind has been kept yet.
    if (const quint8 kept = node->keptItemKind())
        return RowKind(kept);
    const ZKFileServerItem *item = node->item().get();
    const RowKind kind = rowKindOfItem(item);
    // A folder is known for one at once; an item answers that it is none until its attributes are
    // read (or read again after an error), so that answer is kept only then.
    bool final = kind != RowKind::None;
    if (kind == RowKind::Leaf && item->desc()) {
        const auto attrs = item->desc()->attrsIfLoaded();
        final = attrs && attrs->error == 0;
    }
    if (final)
        node->keepItemKind(quint8(kind));
    return kind;
}

QModelIndex ListOutlineModel::parentIndexOf(ZKOutlineTreeNode *node) const
{
    return node ? indexForNode(node) : QModelIndex();
}

// ---- Changes --------------------------------------------------------------------------------------

void ListOutlineModel::willChangeChildren(ZKOutlineTreeNode *node)
{
    if (!m_mgr)
        return;
    if (!node) {
        beginResetModel();
        // From here until didChangeChildren the model shows no rows at any level.
        m_resetting = true;
        return;
    }
    // One node changes at a time. A second change begun meanwhile is ignored, and so is its did
    // call, whose node does not match m_changing.
    if (m_changing || !m_mgr->isNodeInTree(node))
        return;
    const auto *old = shownChildren(node);
    const int count = old ? int(old->size()) : 0;
    if (count > 0) {
        beginRemoveRows(parentIndexOf(node), 0, count - 1);
        // Set between the two calls: at beginRemoveRows the views must still find the old rows, at
        // endRemoveRows they must find none.
        m_changing = node;
        endRemoveRows();
    }
    // Needed for a node that had no rows too, or didChangeChildren would not recognise it and the
    // new rows would go unannounced.
    m_changing = node;
}

void ListOutlineModel::didChangeChildren(ZKOutlineTreeNode *node)
{
    if (!m_mgr)
        return;
    if (!node) {
        if (m_resetting) {
            m_resetting = false;
            endResetModel();
        }
        return;
    }
    if (node != m_changing)
        return;
    const ZKOutlineTreeNodeArray &children = node->fetchedChildren();
    const int count = children ? int(children->size()) : 0;
    if (count > 0) {
        beginInsertRows(parentIndexOf(node), 0, count - 1);
        // Cleared before endInsertRows, because the views ask for the new rows during that call.
        // With five children, rows 0 to 4 are announced and can be read from here on.
        m_changing = nullptr;
        endInsertRows();
    }
    m_changing = nullptr;
}

void ListOutlineModel::willInsertChildren(ZKOutlineTreeNode *node, int first, int last)
{
    // The outcome is kept so that the did call matches the begin call even if the conditions have
    // changed in between. There is one flag for insertions and removals, so these notices must not
    // be nested.
    m_rowsBegun = m_mgr && !m_resetting && !m_changing && (!node || m_mgr->isNodeInTree(node));
    if (m_rowsBegun)
        beginInsertRows(parentIndexOf(node), first, last);
}

void ListOutlineModel::didInsertChildren(ZKOutlineTreeNode *)
{
    if (std::exchange(m_rowsBegun, false))
        endInsertRows();
}

void ListOutlineModel::willRemoveChildren(ZKOutlineTreeNode *node, int first, int last)
{
    m_rowsBegun = m_mgr && !m_resetting && !m_changing && (!node || m_mgr->isNodeInTree(node));
    if (m_rowsBegun)
        beginRemoveRows(parentIndexOf(node), first, last);
}

void ListOutlineModel::didRemoveChildren(ZKOutlineTreeNode *)
{
    if (std::exchange(m_rowsBegun, false))
        endRemoveRows();
}

// The views keep their selection, current row and expanded rows as persistent indexes: each is
// moved to its node's new row, or dropped with the node (or an ancestor) that went.
void ListOutlineModel::willRearrangeChildren(ZKOutlineTreeNode *node)
{
    m_rearranging.clear();
    m_rearrangeBegun = m_mgr && !m_resetting && !m_changing && (!node || m_mgr->isNodeInTree(node));
    if (!m_rearrangeBegun)
        return;
    const QModelIndex parent = parentIndexOf(node);
    // Sent before the persistent indexes are collected, since views may create more of them in
    // answer to this signal.
    Q_EMIT layoutAboutToBeChanged({QPersistentModelIndex(parent)}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList persistent = persistentIndexList();
    m_rearranging.reserve(persistent.size());
    for (const QModelIndex &i : persistent) {
        const ZKOutlineTreeNode *own = nodeForIndex(i);
        const ZKOutlineTreeNode *child = own;
        // Climbs to the ancestor directly under the rearranged node. When A's children are
        // rearranged and A holds B, which holds C, an index on C keeps C as own and B as child. An
        // index outside A climbs to null and is left out.
        while (child && child->parent() != node)
            child = child->parent();
        if (child)
            m_rearranging.append(Kept{QPersistentModelIndex(i), own, child});
    }
}

void ListOutlineModel::didRearrangeChildren(ZKOutlineTreeNode *node)
{
    if (!std::exchange(m_rearrangeBegun, false))
        return;
    QModelIndexList from, to;
    from.reserve(m_rearranging.size());
    to.reserve(m_rearranging.size());
    for (const Kept &k : std::as_const(m_rearranging)) {
        if (!k.index.isValid())
            continue;
        const bool stays = m_mgr->isNodeInTree(k.child);
        // A direct child gets its new row, or an invalid index if it went. An index further down
        // names its parent node and its row there, which a move higher up does not alter, so it is
        // touched only when its ancestor went.
        if (k.own == k.child) {
            from.append(k.index);
            to.append(stays ? indexForNode(k.own, k.index.column()) : QModelIndex());
        } else if (!stays) {
            from.append(k.index);   // below a row that went
            to.append(QModelIndex());
        }
    }
    m_rearranging.clear();
    // Done before layoutChanged, because the views read their persistent indexes when that signal
    // arrives.
    changePersistentIndexList(from, to);
    Q_EMIT layoutChanged({QPersistentModelIndex(parentIndexOf(node))}, QAbstractItemModel::VerticalSortHint);
}

void ListOutlineModel::reloadNode(ZKOutlineTreeNode *node, bool reloadChildren)
{
    const int lastColumn = columnCount() - 1;
    if (lastColumn < 0)
        return;
    if (!node) {
        if (const int rows = rowCount(); rows > 0)
            Q_EMIT dataChanged(index(0, 0), index(rows - 1, lastColumn));
        return;
    }
    const QModelIndex first = indexForNode(node);
    if (!first.isValid())
        return;
    Q_EMIT dataChanged(first, first.siblingAtColumn(lastColumn));
    // Goes one level down. Children not fetched count as no rows, so nothing is fetched or
    // announced for them.
    if (reloadChildren)
        if (const int rows = rowCount(first); rows > 0)
            Q_EMIT dataChanged(index(0, 0, first), index(rows - 1, lastColumn, first));
}

// ---- QAbstractItemModel ---------------------------------------------------------------------------

QModelIndex ListOutlineModel::index(int row, int column, const QModelIndex &parent) const
{
    // Only column 0 carries children, as Qt's tree views expect.
    if (row < 0 || column < 0 || column >= columnCount() || (parent.isValid() && parent.column() != 0))
        return {};
    const ZKOutlineTreeNode *p = nullptr;
    if (parent.isValid() && !(p = nodeForIndex(parent)))
        return {};
    const auto *children = shownChildren(p);
    if (!children || size_t(row) >= children->size())
        return {};
    return createIndex(row, column, p);
}

QModelIndex ListOutlineModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    const auto *p = static_cast<const ZKOutlineTreeNode *>(child.internalPointer());
    if (!p)
        return {};
    // The stored pointer is the parent itself, so its index needs its own row and its own parent.
    // For C under B under A, the pointer is B and the result is B's row with A as pointer.
    return createIndex(p->indexInParent(), 0, p->parent());
}

// Siblings share the stored parent node, so this avoids the way through parent() and index() that
// the base class takes.
QModelIndex ListOutlineModel::sibling(int row, int column, const QModelIndex &idx) const
{
    if (!idx.isValid() || row < 0 || column < 0 || column >= columnCount())
        return {};
    const auto *p = static_cast<const ZKOutlineTreeNode *>(idx.internalPointer());
    const auto *children = shownChildren(p);
    if (!children || size_t(row) >= children->size())
        return {};
    return createIndex(row, column, p);
}

// Counts fetched children only; a folder not fetched yet answers 0, although hasChildren may be
// true for it.
int ListOutlineModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const ZKOutlineTreeNode *p = nullptr;
    if (parent.isValid() && !(p = nodeForIndex(parent)))
        return 0;
    const auto *children = shownChildren(p);
    return children ? int(children->size()) : 0;
}

bool ListOutlineModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return rowCount() > 0;
    if (parent.column() != 0)
        return false;
    // A folder shows its disclosure before it is listed, until it is known to be empty: its
    // listing came with no rows, or its entries were counted and there were none.
    const ZKOutlineTreeNode *n = nodeForIndex(parent);
    if (!n || !mayExpandItem(n->item().get()))
        return false;
    if (n->childrenListed() && n->fetchedChildren() && n->fetchedChildren()->empty())
        return false;
    return !n->item()->isKnownEmptyFolder();
}

bool ListOutlineModel::canFetchMore(const QModelIndex &parent) const
{
    if (!parent.isValid() || parent.column() != 0)
        return false;
    // An empty folder that was fetched has an empty list, not a null one, so it is not fetched
    // again.
    const ZKOutlineTreeNode *n = nodeForIndex(parent);
    return n && !n->fetchedChildren() && mayExpandItem(n->item().get());
}

void ListOutlineModel::fetchMore(const QModelIndex &parent)
{
    // Also guards the use of nodeForIndex below, which answers null for an index without a node.
    if (!canFetchMore(parent))
        return;
    // The manager announces the new rows (willChangeChildren / didChangeChildren).
    nodeForIndex(parent)->children();
}
