/*
 * Keeps the outline's items as a tree of nodes and answers Qt's questions about rows and parents
 * from it. An index carries a pointer to the parent node plus the child's row, so nodeFor() is the
 * one place where an index becomes a node, and the invisible root stands for the invalid index.
 * Items come in through setRootItems(), setChildren() or the provider that fetchMore() asks, and
 * each path ends in fill(). A changed child list is announced to the views by a model reset or by
 * row removal and insertion.
 */
#include "ZKFileOutlineModel.h"

ZKFileOutlineModel::ZKFileOutlineModel(QObject *parent) : ZKFileOutlineBaseModel(parent)
{
    m_root.childrenKnown = true;
}

ZKFileOutlineModel::~ZKFileOutlineModel() = default;

// ---- Items --------------------------------------------------------------------------------------

void ZKFileOutlineModel::fill(Node *node, const ZKFileServerItemList &items)
{
    // Replaces the child list without telling the views, so callers bracket the call with a reset
    // or an insertion. Each child records its position, which parent() and indexForItem() use
    // instead of searching; the rows stay right because lists are replaced whole.
    node->children.clear();
    node->children.reserve(size_t(items.size()));
    int row = 0;
    for (const ZKFileServerItemPtr &item : items) {
        auto child = std::make_unique<Node>();
        child->item = item;
        child->parent = node;
        child->row = row++;
        node->children.push_back(std::move(child));
    }
    node->childrenKnown = true;
}

void ZKFileOutlineModel::setRootItems(const ZKFileServerItemList &items)
{
    beginResetModel();
    fill(&m_root, items);
    endResetModel();
}

void ZKFileOutlineModel::setChildren(const QModelIndex &parent, const ZKFileServerItemList &items)
{
    Node *node = nodeFor(parent);
    if (!node)
        return;
    // Row changes must be announced under the column 0 index, since other columns have no
    // children. Old rows are removed and new ones inserted as two separate changes; an empty list
    // skips the insertion, because Qt has no range for zero rows, and just marks the children
    // known.
    const QModelIndex p = parent.isValid() ? parent.sibling(parent.row(), 0) : QModelIndex();
    if (!node->children.empty()) {
        beginRemoveRows(p, 0, int(node->children.size()) - 1);
        node->children.clear();
        endRemoveRows();
    }
    if (items.isEmpty()) {
        node->childrenKnown = true;
        return;
    }
    beginInsertRows(p, 0, int(items.size()) - 1);
    fill(node, items);
    endInsertRows();
}

ZKFileOutlineModel::Node *ZKFileOutlineModel::nodeFor(const QModelIndex &index) const
{
    if (!index.isValid())
        return const_cast<Node *>(&m_root);
    if (index.model() != this)
        return nullptr;
    Node *parent = static_cast<Node *>(index.internalPointer());
    if (!parent || index.row() < 0 || size_t(index.row()) >= parent->children.size())
        return nullptr;
    return parent->children[size_t(index.row())].get();
}

const ZKFileServerItemPtr &ZKFileOutlineModel::itemForIndex(const QModelIndex &index) const
{
    // The invalid index answers noItem() here, whereas nodeFor() would turn it into the root.
    const Node *n = index.isValid() ? nodeFor(index) : nullptr;
    return n ? n->item : noItem();
}

QModelIndex ZKFileOutlineModel::indexForItem(const ZKFileServerItemPtr &item, const QModelIndex &parent) const
{
    const Node *node = nodeFor(parent);
    if (!node || !item)
        return {};
    for (const auto &c : node->children)
        if (c->item == item)
            return createIndex(c->row, 0, const_cast<Node *>(node));
    return {};
}

bool ZKFileOutlineModel::childrenKnown(const QModelIndex &index) const
{
    const Node *n = nodeFor(index);
    return n && n->childrenKnown;
}

// ---- QAbstractItemModel -------------------------------------------------------------------------

QModelIndex ZKFileOutlineModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column < 0 || column >= columnCount() || (parent.isValid() && parent.column() != 0))
        return {};
    const Node *p = nodeFor(parent);
    if (!p || row < 0 || size_t(row) >= p->children.size())
        return {};
    // An index points at its parent node: the row picks the child, so no lookup is needed.
    return createIndex(row, column, const_cast<Node *>(p));
}

QModelIndex ZKFileOutlineModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    const Node *p = static_cast<const Node *>(child.internalPointer());
    if (!p || p == &m_root)
        return {};
    // For a child of folder B, itself row 1 of the top level, the pointer is B, so the answer is
    // row 1 with B's own parent as pointer.
    return createIndex(p->row, 0, p->parent);
}

QModelIndex ZKFileOutlineModel::sibling(int row, int column, const QModelIndex &idx) const
{
    if (!idx.isValid() || column < 0 || column >= columnCount())
        return {};
    const Node *p = static_cast<const Node *>(idx.internalPointer());
    if (row < 0 || size_t(row) >= p->children.size())
        return {};
    return createIndex(row, column, const_cast<Node *>(p));
}

int ZKFileOutlineModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const Node *n = nodeFor(parent);
    return n ? int(n->children.size()) : 0;
}

bool ZKFileOutlineModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return !m_root.children.empty();
    if (parent.column() != 0)
        return false;
    const Node *n = nodeFor(parent);
    if (!n || !mayExpandItem(n->item.get()))
        return false;
    // Unknown children count as present, so a folder shows its triangle before the provider is
    // asked; if none arrive, it disappears.
    return n->childrenKnown ? !n->children.empty() : true;
}

bool ZKFileOutlineModel::canFetchMore(const QModelIndex &parent) const
{
    if (!parent.isValid() || parent.column() != 0 || !m_provider)
        return false;
    const Node *n = nodeFor(parent);
    return n && !n->childrenKnown && !n->fetching && mayExpandItem(n->item.get());
}

void ZKFileOutlineModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    Node *n = nodeFor(parent);
    // Set before the provider runs, so a view asking again meanwhile is turned away by
    // canFetchMore().
    n->fetching = true;
    const ZKFileServerItemList children = m_provider(n->item);
    setChildren(parent, children);
    n->fetching = false;
    n->childrenKnown = true;
}
