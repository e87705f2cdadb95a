// The outline tree of the list view controller: folders listed when they are first expanded, the
// expansions a person made remembered per folder and browser and replayed when the folder is
// shown again, and the expand-with-children cascade with its budget.

#include "ListViewController.h"

#include "ZKDirectoryAttributesStore.h"
#include "ZKFileOutlineModel.h"
#include "ListView.h"
#include "ZKPerform.h"

ListViewController::RepSet ListViewController::storedExpansions(const ZKFileDescPtr &folder) const
{
    if (!folder)
        return {};
    return ZKDirectoryAttributesStore::sharedInstance().listViewExpandedFileReps(folder->dictionaryKey(), browserID());
}

ZKFileDescPtr ListViewController::folderListing(const QModelIndex &index) const
{
    const QModelIndex parent = index.parent();
    if (parent.isValid())
        if (const auto item = m_model->itemForIndex(parent))
            return item->desc();
    const ZKFileServerRequestPtr root = serverRequest();
    if (root && root->directory())
        return root->directory();
    const auto item = m_model->itemForIndex(index);
    return item && item->desc() ? item->desc()->parentDesc() : nullptr;
}

void ListViewController::expandStoredNodes(const QModelIndex &parent, RepSet stored, QList<ZKFileDescPtr> aliases,
                                           int depth)
{
    if (stored.isEmpty() || depth > kMaxExpandDepth)
        return;
    const bool was = m_restoringExpandedNodes;
    m_restoringExpandedNodes = true;
    // Each stored item expands at most one row of this level.
    QList<QModelIndex> marked;
    const int rows = m_model->rowCount(parent);
    for (int r = 0; r < rows && !stored.isEmpty(); ++r) {
        const QModelIndex index = m_model->index(r, 0, parent);
        const auto item = m_model->itemForIndex(index);
        if (!item || !item->desc() || !item->hasChildren())
            continue;
        for (auto it = stored.begin(); it != stored.end(); ++it) {
            if (it->matchesNodeID(item->desc())) {
                stored.erase(it);
                marked << index;
                break;
            }
        }
    }
    for (const QPersistentModelIndex index : marked) {
        if (!index.isValid())
            continue;
        const auto item = m_model->itemForIndex(index);
        if (m_model->canFetchMore(index))
            m_model->fetchMore(index);
        m_view->expand(index);
        if (item->desc()->isAlias())
            aliases << item->desc();
        const RepSet inner = storedExpansions(item->desc());
        // An alias that leads back up would walk for ever: stop where the stored items name an
        // alias this walk has expanded already.
        bool loop = false;
        for (const ZKFileRep &rep : inner)
            for (const ZKFileDescPtr &alias : std::as_const(aliases))
                loop = loop || rep.matchesNodeID(alias);
        if (!loop && !inner.isEmpty() && m_model->childrenKnown(index))
            expandStoredNodes(index, inner, aliases, depth + 1);
    }
    m_restoringExpandedNodes = was;
}

void ListViewController::childrenArrived(const QModelIndex &folder)
{
    const auto item = m_model->itemForIndex(folder);
    if (!item)
        return;
    // The stored expansions of the folder apply to its new rows (a walk that begins afresh).
    int depth = 0;
    for (QModelIndex p = folder; p.isValid(); p = p.parent())
        ++depth;
    expandStoredNodes(folder, storedExpansions(item->desc()), {}, depth);
    if (const int counter = m_cascade.take(item.get()))
        runExpandChildrenCascade(folder, counter);
}

void ListViewController::runExpandChildrenCascade(const QModelIndex &folder, int counter)
{
    {
        const bool was = m_silentExpansion;
        m_silentExpansion = true;
        m_view->expand(folder);
        m_silentExpansion = was;
    }
    if (!m_model->childrenKnown(folder) || m_model->rowCount(folder) == 0) {
        // Still being listed (or empty so far): the cascade goes on when the listing arrives.
        if (const auto item = m_model->itemForIndex(folder))
            m_cascade.insert(item.get(), counter);
        return;
    }
    const bool was = m_silentExpansion;
    m_silentExpansion = true;
    QList<QPersistentModelIndex> subfolders;
    for (int r = 0; r < m_model->rowCount(folder); ++r) {
        const QModelIndex child = m_model->index(r, 0, folder);
        if (const auto item = m_model->itemForIndex(child); item && item->hasChildren() && !item->isGroupHeader())
            subfolders << child;
    }
    const int n = int(subfolders.size());
    int c = counter;
    for (const QPersistentModelIndex &child : std::as_const(subfolders)) {
        if (c > kExpandChildrenBudget)
            break;
        ++c;
        if (!child.isValid())
            continue;
        if (m_model->canFetchMore(child))
            m_model->fetchMore(child);
        runExpandChildrenCascade(child, counter + n);
    }
    m_silentExpansion = was;
}

void ListViewController::expandRow(qint64 row, bool expandChildren, bool userEvent)
{
    const QModelIndex index = m_view->indexAtRow(row);
    const auto item = m_model->itemForIndex(index);
    if (!item || !item->hasChildren() || item->isGroupHeader())
        return;
    if (m_model->canFetchMore(index))
        m_model->fetchMore(index);
    const bool was = m_silentExpansion;
    m_silentExpansion = !userEvent;
    m_view->expand(index);
    m_silentExpansion = was;
    if (expandChildren)
        runExpandChildrenCascade(index, 1);
}

void ListViewController::collapseRow(qint64 row, bool userEvent)
{
    const QModelIndex index = m_view->indexAtRow(row);
    if (!index.isValid() || !m_view->isExpanded(index))
        return;
    const bool was = m_silentExpansion;
    m_silentExpansion = !userEvent;
    m_view->collapse(index);
    m_silentExpansion = was;
}

void ListViewController::viewExpansionChanged(const QModelIndex &index, bool expanded)
{
    // Only what the person asked for is remembered: not the replay, not the cascade.
    if (!m_silentExpansion)
        recordExpansion(index, expanded);
}

void ListViewController::recordExpansion(const QModelIndex &index, bool expanded)
{
    if (m_restoringExpandedNodes)
        return;
    const auto item = m_model->itemForIndex(index);
    const ZKFileDescPtr folder = folderListing(index);
    if (!item || !item->desc() || !folder)
        return;
    // Expansions and collapses of one batch are written additions first, so a folder expanded
    // and collapsed again before the save ends up not expanded.
    (expanded ? m_expandAdd : m_expandRemove)[folder->dictionaryKey()].append(ZKFileRep::rep(item->desc()));
    if (!m_expansionSavePending) {
        m_expansionSavePending = true;
        ZKPerform::afterDelay(this, kExpansionSaveDelay, [this] { saveExpansionBatch(); });
    }
}

void ListViewController::saveExpansionBatch()
{
    auto &store = ZKDirectoryAttributesStore::sharedInstance();
    for (auto it = m_expandAdd.cbegin(); it != m_expandAdd.cend(); ++it)
        store.addListViewExpandedFileReps(it.value(), it.key(), browserID());
    for (auto it = m_expandRemove.cbegin(); it != m_expandRemove.cend(); ++it)
        store.removeListViewExpandedFileReps(it.value(), it.key(), browserID());
    m_expandAdd.clear();
    m_expandRemove.clear();
    m_expansionSavePending = false;
}
