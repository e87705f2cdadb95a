// The outline tree of the list view controller: the controller is the delegate of its tree
// manager (ZKOutlineTreeNodeMgr), which turns the listings of the shown folder and of its expanded
// sub-folders into rows and re-applies the stored expansions; the controller lists folders for it
// through the data manager, shows its rows through the list's model and view, and records the
// expansions the person makes, saved per folder and browser in batches.

#include "ListViewController.h"

#include "ListView.h"
#include "ZKFolderListing.h"
#include "ZKListIconBaseViewDataMgr.h"

#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <functional>

ZKOutlineTreeNodeMgr *ListViewController::nodeMgr()
{
    if (!m_nodeMgr)
        m_nodeMgr = ZKOutlineTreeNodeMgr::nodeMgr(this, browserID());
    return m_nodeMgr.get();
}

bool ListViewController::restoringExpandedNodes() const
{
    return m_nodeMgr && m_nodeMgr->restoringExpandedNodes();
}

void ListViewController::enableExpandChildrenMode()
{
    nodeMgr()->setEnableExpandChildrenMode(true);
}

// ---- Listings -----------------------------------------------------------------------------------

namespace {
// How often a read that has not seen all its names yet is looked at again (see below): often at
// first, when a folder's names mostly come, then seldom (a read that slow is on a slow disk or mount).
constexpr int kReadProgressPollMs = 5;
constexpr int kReadProgressSlowPollMs = 50;
constexpr int kReadProgressFastPolls = 40;

// Rows of a big folder still being read: the memory for the rest of its rows is made ready while
// it is read (the turn that merges them then takes no page faults): nodes for the rows not shown
// yet and a row array for all of them. They are sized from how far the read has got now, not from
// the count the batch was made with: the folder's size once the read has seen all its names. A
// read still finding names is looked at again every few milliseconds until it has them all (names
// are read well ahead of the rest, so this is soon); one that takes long is given a quarter more
// than the names seen so far meanwhile. The complete list of a folder whose names were cached often
// comes right after the first batch, and memory sized at that batch (a third of a big folder or
// less) made it take its node block and row array fresh in its turn.
void prepareMemoryForTheRest(ListViewController *controller, const ZKFileServerRequestPtr &request, qsizetype shown,
                             int looks = 0)
{
    const ZKFileDescPtr &dir = request->directory();
    const auto listing = dir ? ZKFolderListing::existingListingFor(dir) : nullptr;
    const ZKListingSnapshotPtr snap = listing ? listing->snapshot() : nullptr;
    if (!snap || snap->complete)
        return;
    const ZKFolderListing::ReadProgress now = listing->readProgress();
    const bool exact = now.allNames && now.names >= snap->namesSeen;
    const qsizetype seen = qsizetype(std::max(snap->namesSeen, now.names));
    // Not knowing the size yet, the read is looked at again first: asked for at a guess only after
    // many looks (a guess that the folder's size then replaces is made twice).
    if (seen > shown && (exact || looks == kReadProgressFastPolls)) {
        if (exact)
            ZKOutlineTreeNode::prepareMemory(seen - shown, seen);
        else
            ZKOutlineTreeNode::prepareMemory((seen - shown) + (seen - shown) / 4, seen + seen / 4);
    }
    if (exact || !controller)
        return;
    // Looked at again while the same batch is shown: a later batch asks for itself.
    QTimer::singleShot(looks < kReadProgressFastPolls ? kReadProgressPollMs : kReadProgressSlowPollMs, controller,
                       [controller, request, shown, looks, weak = std::weak_ptr<ZKFolderListing>(listing),
                        batch = std::weak_ptr<const ZKListingSnapshot>(snap)] {
        const auto listing = weak.lock();
        if (!listing || listing->snapshot() != batch.lock())
            return;
        const ZKFileServerRequestPtr &root = controller->nodeMgr()->rootRequest();
        if (!root || !root->isLocationEqual(request))
            return;
        prepareMemoryForTheRest(controller, request, shown, looks + 1);
    });
}
} // namespace

void ListViewController::reloadViewForRequest(const ZKFileServerRequestPtr &request, bool isRootRequest,
                                              bool rootIsNewLocation)
{
    if (!request)
        return;
    // The folder's rows are rebuilt and their expansions come from the store: what the person
    // expanded in it (or below it) a moment ago must be there already.
    if (m_expansions.isPending() && m_expansions.touchesFolder(request->directory()))
        m_expansions.saveNow();
    ZKOutlineTreeNodeMgr *mgr = nodeMgr();
    const ZKFileServerItemList items = dataMgr()->listForRequest(request);
    const ZKFileServerRequestPtr &root = mgr->rootRequest();
    if (isRootRequest && (rootIsNewLocation || !root || !root->isLocationEqual(request))) {
        mgr->setRootList(items, request);
        prepareMemoryForTheRest(this, request, items.size());
        return;
    }
    // Rows inserted or removed in place keep the view's selection and expansions; the rows on
    // screen stay where they are, whatever arrives above them. A view at its top stays there (the
    // first rows of a folder read in batches are not its beginning).
    const bool atTop = m_view && m_view->verticalScrollBar()->value() == m_view->verticalScrollBar()->minimum();
    const QModelIndex top = m_view && !atTop ? m_view->indexAt(QPoint(1, 1)) : QModelIndex();
    const ZKOutlineTreeNode *anchor = m_model->nodeForIndex(top);
    const int anchorTop = anchor ? m_view->visualRect(top).top() : 0;
    const qint64 selected = m_view ? m_view->numberOfSelectedRows() : 0;
    const ZKListChanges changes = dataMgr()->changesForRequest(request);
    std::vector<ZKOutlineTreeNodePtr> setAside;
    if (isRootRequest && !changes.reset)
        setAside = setSelectionAside(changes.firstChangedRow());
    m_rowsKeptInPlace = mgr->setList(items, request, changes);
    selectSetAside(std::move(setAside));
    if (isRootRequest)
        prepareMemoryForTheRest(this, request, items.size());   // an earlier batch may have used it
    if (!m_rowsKeptInPlace || !m_view)
        return;
    m_selectionLostRows = m_view->numberOfSelectedRows() < selected;
    if (anchor && mgr->isNodeInTree(anchor)) {
        const int moved = m_view->visualRect(m_model->indexForNode(anchor)).top() - anchorTop;
        if (moved != 0)
            m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->value() + moved);
    }
}

namespace {
// Fewer selected runs cost the item model little to move; a run of many rows would be many nodes.
constexpr qsizetype kFewRuns = qsizetype(ZKFileOutlineView::kManyRootRuns);

// Whether a change from `firstChangedRow` on moves many of the selected `runs` of the root's rows.
bool movesManyRuns(const std::vector<std::pair<qint64, qint64>> &runs, qsizetype firstChangedRow)
{
    if (qsizetype(runs.size()) < kFewRuns)
        return false;
    const qsizetype moved = std::count_if(runs.cbegin(), runs.cend(), [firstChangedRow](const auto &run) {
        return run.second >= firstChangedRow;
    });
    return moved >= kFewRuns;
}
} // namespace

bool ListViewController::dataMgr_prepareForRootChanges(const ZKFileServerRequestPtr &request,
                                                       const ZKListChanges &changes)
{
    // A change that moves many selected runs of the root's rows sets them aside
    // (setSelectionAside()): the selection model's records of them are freed here, a turn ahead of
    // the change, which then finds them gone.
    if (!m_view || changes.reset || m_view->rootIndex().isValid() || !m_view->showsRootRowsOnly())
        return false;
    const ZKFileServerRequestPtr &root = nodeMgr()->rootRequest();
    if (!root || !root->isLocationEqual(request) || !movesManyRuns(m_view->selectedRuns(), changes.firstChangedRow()))
        return false;
    return m_view->emptySelectionModelAhead();
}

std::vector<ZKOutlineTreeNodePtr> ListViewController::setSelectionAside(qsizetype firstChangedRow)
{
    std::vector<ZKOutlineTreeNodePtr> nodes;
    if (!m_view)
        return nodes;
    if (!m_view->rootIndex().isValid() && m_view->showsRootRowsOnly()) {
        // The view's selected runs are the root's rows, and known already: the selection model
        // would ask the model for the parent of every range, twice. (They are the selection
        // while the selection model waits for them; setting them aside drops that wait.)
        const auto &runs = m_view->selectedRuns();
        const ZKOutlineTreeNodeArray &siblings = nodeMgr()->rootChildren();
        if (!movesManyRuns(runs, firstChangedRow) || !siblings)
            return nodes;
        for (const auto &[first, last] : runs)
            for (qint64 r = qMax<qint64>(0, first); r <= last && size_t(r) < siblings->size(); ++r)
                nodes.push_back((*siblings)[size_t(r)]);
        if (!nodes.empty())
            m_view->replaceSelectionQuietly({});
        return nodes;
    }
    const QItemSelectionModel *selectionModel = m_view->selectionModel();
    if (!selectionModel || !selectionModel->hasSelection())
        return nodes;
    const QItemSelection selection = selectionModel->selection();
    if (selection.size() < kFewRuns)
        return nodes;
    // The runs the change moves: those at or below its first row, and (counted alike) those in
    // expanded folders.
    qsizetype moved = 0;
    for (const QItemSelectionRange &range : selection)
        if (range.parent().isValid() || range.bottom() >= firstChangedRow)
            ++moved;
    if (moved < kFewRuns)
        return nodes;
    for (const QItemSelectionRange &range : selection) {
        const QModelIndex parentIndex = range.parent();
        const ZKOutlineTreeNode *parent = m_model->nodeForIndex(parentIndex);
        if (parentIndex.isValid() && !parent)
            continue;
        const ZKOutlineTreeNodeArray &siblings = parent ? parent->fetchedChildren() : nodeMgr()->rootChildren();
        if (!siblings)
            continue;
        for (int r = qMax(0, range.top()); r <= range.bottom() && size_t(r) < siblings->size(); ++r)
            nodes.push_back((*siblings)[size_t(r)]);
    }
    if (!nodes.empty())
        m_view->replaceSelectionQuietly({});
    return nodes;
}

void ListViewController::selectSetAside(std::vector<ZKOutlineTreeNodePtr> nodes)
{
    if (nodes.empty() || !m_view)
        return;
    const size_t before = nodes.size();
    const ZKOutlineTreeNodeMgr *mgr = nodeMgr();
    std::erase_if(nodes, [mgr](const ZKOutlineTreeNodePtr &n) { return !mgr->isNodeInTree(n.get()); });
    std::sort(nodes.begin(), nodes.end(), [](const ZKOutlineTreeNodePtr &a, const ZKOutlineTreeNodePtr &b) {
        return a->parent() != b->parent() ? std::less<>()(a->parent(), b->parent())
                                          : a->indexInParent() < b->indexInParent();
    });
    // The runs of nodes under one parent (first node, one past the last).
    std::vector<std::pair<size_t, size_t>> runs;
    bool allAtRoot = true;
    for (size_t k = 0; k < nodes.size();) {
        size_t end = k + 1;
        while (end < nodes.size() && nodes[end]->parent() == nodes[k]->parent()
               && nodes[end]->indexInParent() == nodes[end - 1]->indexInParent() + 1)
            ++end;
        runs.emplace_back(k, end);
        allAtRoot = allAtRoot && !m_model->indexForNode(nodes[k].get()).parent().isValid();
        k = end;
    }
    if (allAtRoot) {
        // As the root's rows; the view keeps many of them apart from the selection model until
        // the next turn.
        std::vector<std::pair<qint64, qint64>> rootRuns;
        rootRuns.reserve(runs.size());
        for (const auto &[k, end] : runs)
            rootRuns.emplace_back(nodes[k]->indexInParent(), nodes[end - 1]->indexInParent());
        m_view->replaceSelectionWithRootRunsQuietly(std::move(rootRuns));
    } else {
        const int lastColumn = qMax(0, m_model->columnCount() - 1);
        QItemSelection selection;
        selection.reserve(qsizetype(runs.size()));
        for (const auto &[k, end] : runs)
            selection.append(QItemSelectionRange(m_model->indexForNode(nodes[k].get()),
                                                 m_model->indexForNode(nodes[end - 1].get(), lastColumn)));
        m_view->replaceSelectionQuietly(selection);
    }
    if (nodes.size() < before)
        tableHelper_sendSelectionChangedNotification();
}

void ListViewController::dataMgr_didUpdateRequest(const ZKFileServerRequestPtr &request, bool isRootRequest,
                                                  bool rootIsNewLocation, const ZKSavedState &savedState)
{
    ZKBrowserViewController::dataMgr_didUpdateRequest(request, isRootRequest, rootIsNewLocation, savedState);
    m_rowsKeptInPlace = false;
    m_selectionLostRows = false;
}

void ListViewController::dataMgr_itemsNeedRefresh(const ZKFileServerItemList &items, const ZKFileServerRequestPtr &request)
{
    nodeMgr()->reloadNodesWithItems(items, request);
}

ZKFileServerItemList ListViewController::nodeMgr_listForNode(ZKOutlineTreeNodeMgr *mgr, ZKOutlineTreeNode *node)
{
    const ZKFileServerRequestPtr request = node && node->item() ? node->item()->serverRequestForChildren() : nullptr;
    if (!request || !dataMgr())
        return {};
    const bool held = dataMgr()->hasServerRequest(request);
    const ZKFileServerItemList items = dataMgr()->listForRequest(request);
    // The tree counts on the folder's listing coming as an update. A new request brings one; a held
    // one does not, so it is replayed, except while stored expansions are re-applied, which walk
    // the items answered here.
    if (held && !mgr->restoringExpandedNodes())
        scheduleListUpdate(request);
    return items;
}

void ListViewController::scheduleListUpdate(const ZKFileServerRequestPtr &request)
{
    for (const ZKFileServerRequestPtr &r : std::as_const(m_pendingListUpdates))
        if (r->isLocationEqual(request))
            return;
    m_pendingListUpdates.append(request);
    ZKPerform::nextTurn(this, [this, request] {
        m_pendingListUpdates.removeOne(request);
        if (dataMgr() && dataMgr()->hasServerRequest(request))
            dataMgr()->delayedSimulatedListUpdate(request);
    });
}

// ---- Rows ---------------------------------------------------------------------------------------

void ListViewController::nodeMgr_willChangeChildren(ZKOutlineTreeNodeMgr *, ZKOutlineTreeNode *node)
{
    m_model->willChangeChildren(node);
}

void ListViewController::nodeMgr_didChangeChildren(ZKOutlineTreeNodeMgr *, ZKOutlineTreeNode *node)
{
    m_model->didChangeChildren(node);
}

void ListViewController::nodeMgr_willInsertChildren(ZKOutlineTreeNodeMgr *, ZKOutlineTreeNode *node, int first, int last)
{
    m_model->willInsertChildren(node, first, last);
}

void ListViewController::nodeMgr_didInsertChildren(ZKOutlineTreeNodeMgr *, ZKOutlineTreeNode *node)
{
    m_model->didInsertChildren(node);
}

void ListViewController::nodeMgr_willRemoveChildren(ZKOutlineTreeNodeMgr *, ZKOutlineTreeNode *node, int first, int last)
{
    m_model->willRemoveChildren(node, first, last);
}

void ListViewController::nodeMgr_didRemoveChildren(ZKOutlineTreeNodeMgr *, ZKOutlineTreeNode *node)
{
    m_model->didRemoveChildren(node);
}

void ListViewController::nodeMgr_willRearrangeChildren(ZKOutlineTreeNodeMgr *, ZKOutlineTreeNode *node)
{
    m_model->willRearrangeChildren(node);
}

void ListViewController::nodeMgr_didRearrangeChildren(ZKOutlineTreeNodeMgr *, ZKOutlineTreeNode *node)
{
    m_model->didRearrangeChildren(node);
}

void ListViewController::nodeMgr_reloadNode(ZKOutlineTreeNodeMgr *, ZKOutlineTreeNode *node, bool reloadChildren)
{
    if (!node) {
        m_model->reloadNode(nullptr, true);
        return;
    }
    const QModelIndex index = m_model->indexForNode(node);
    if (!index.isValid())
        return;
    m_model->reloadNode(node, reloadChildren && m_view && m_view->isExpanded(index));
    // A folder's disclosure may come or go with what is known of it (an empty folder); it lies in
    // the indentation, outside the cells the model's change redraws.
    if (m_view && node->item() && node->item()->hasChildren())
        if (const QRect row = m_view->visualRect(index); row.isValid())
            m_view->viewport()->update(QRect(0, row.top(), m_view->viewport()->width(), row.height()));
}

void ListViewController::nodeMgr_expandNode(ZKOutlineTreeNodeMgr *, ZKOutlineTreeNode *node, bool expandChildren)
{
    const QModelIndex index = m_model->indexForNode(node);
    if (!m_view || !index.isValid() || !m_model->hasChildren(index))
        return;
    const bool was = std::exchange(m_silentExpansion, true);
    if (expandChildren)
        expandLoadedRows(index, 0);
    else
        expandIndex(index);
    m_silentExpansion = was;
}

void ListViewController::expandIndex(const QModelIndex &index)
{
    // An expanded folder's children are asked for now, as the view would when it lays the rows
    // out (which a hidden view never does).
    if (m_model->canFetchMore(index))
        m_model->fetchMore(index);
    m_view->expand(index);
}

void ListViewController::expandLoadedRows(const QModelIndex &index, int level)
{
    if (level > kMaxExpandDepth)
        return;
    expandIndex(index);
    const ZKOutlineTreeNode *node = m_model->nodeForIndex(index);
    if (!node || !node->fetchedChildren())
        return;
    // Held: expanding may fetch, and a fetch may change what the node holds.
    const ZKOutlineTreeNodeArray children = node->fetchedChildren();
    for (const ZKOutlineTreeNodePtr &child : *children) {
        if (!child->fetchedChildren())
            continue;
        const QModelIndex i = m_model->indexForNode(child.get());
        if (i.isValid() && m_model->hasChildren(i))
            expandLoadedRows(i, level + 1);
    }
}

void ListViewController::expandRow(qint64 row, bool expandChildren, bool userEvent)
{
    const QModelIndex index = m_view->indexAtRow(row);
    ZKOutlineTreeNode *node = m_model->nodeForIndex(index);
    if (!node || !m_model->hasChildren(index))
        return;
    const bool listed = bool(node->fetchedChildren());
    if (expandChildren && userEvent)
        enableExpandChildrenMode();
    const bool was = std::exchange(m_silentExpansion, !userEvent);
    if (expandChildren)
        expandLoadedRows(index, 0);
    else
        expandIndex(index);
    m_silentExpansion = was;
    if (!(expandChildren && userEvent))
        return;
    // The first children asked for take the cascade's counter (here, unless the view asked
    // already). A folder listed before will not be listed again: its cascade starts now.
    const ZKOutlineTreeNodeArray children = node->children();
    nodeMgr()->setEnableExpandChildrenMode(false);
    if (listed)
        node->expandChildren(children);
}

void ListViewController::collapseRow(qint64 row, bool userEvent)
{
    const QModelIndex index = m_view->indexAtRow(row);
    if (!index.isValid() || !m_view->isExpanded(index))
        return;
    const bool was = std::exchange(m_silentExpansion, !userEvent);
    m_view->collapse(index);
    m_silentExpansion = was;
}

// ---- Recording expansions -----------------------------------------------------------------------

void ListViewController::viewExpansionChanged(const QModelIndex &index, bool expanded)
{
    // Only what the person asked for is remembered: not the replay, not the cascade.
    if (m_silentExpansion)
        return;
    const ZKOutlineTreeNode *node = m_model->nodeForIndex(index);
    if (node && node->item())
        saveDirectoryViewState(node->item()->desc(), node->parentDesc(), expanded);
}

void ListViewController::saveDirectoryViewState(const ZKFileDescPtr &item, const ZKFileDescPtr &parentDirectory,
                                                bool expand)
{
    if (!restoringExpandedNodes())
        m_expansions.record(item, parentDirectory, expand);
}
