#include "ZKOutlineTreeNodeMgr.h"

#include "ZKBigArrayAllocator.h"
#include "ZKDirectoryAttributesStore.h"
#include "ZKException.h"
#include "ZKPerform.h"

#include <QHash>
#include <QSet>
#include <QThreadPool>
#include <algorithm>

std::unique_ptr<ZKOutlineTreeNodeMgr> ZKOutlineTreeNodeMgr::nodeMgr(ZKOutlineTreeNodeMgrDelegateProtocol *delegate,
                                                                    quint16 browserID)
{
    return std::make_unique<ZKOutlineTreeNodeMgr>(Private{}, delegate, browserID);
}

ZKOutlineTreeNodeMgr::ZKOutlineTreeNodeMgr(Private, ZKOutlineTreeNodeMgrDelegateProtocol *delegate, quint16 browserID)
    : m_delegate(delegate),
      m_rootChildren(std::make_shared<std::vector<ZKOutlineTreeNodePtr>>()),
      m_browserID(browserID)
{
}

ZKOutlineTreeNodeMgr::~ZKOutlineTreeNodeMgr()
{
    ZKRequireDelegateCleared(m_delegate, "ZKOutlineTreeNodeMgr");
    if (m_nodeMgrProxy)
        m_nodeMgrProxy->invalidate();
}

const ZKOutlineTreeNodeMgrProxy &ZKOutlineTreeNodeMgr::nodeMgrProxy()
{
    if (!m_nodeMgrProxy)
        m_nodeMgrProxy = ZKProxy<ZKOutlineTreeNodeMgr>::proxy(this);
    return m_nodeMgrProxy;
}

void ZKOutlineTreeNodeMgr::releaseLater(ZKOutlineTreeNodeArray nodes)
{
    if (nodes && !nodes->empty())
        ZKPerform::nextTurn(nullptr, [nodes = std::move(nodes)] {});
}

// ---- Building -----------------------------------------------------------------------------------

ZKOutlineTreeNodeArray ZKOutlineTreeNodeMgr::itemsToNodes(const ZKFileServerItemList &items, ZKOutlineTreeNode *parent)
{
    return ZKOutlineTreeNode::nodesWithMgr(nodeMgrProxy(), items, parent ? parent->selfProxy() : nullptr);
}

void ZKOutlineTreeNodeMgr::replaceRootList(const ZKFileServerItemList &items, const ZKFileServerRequestPtr &request)
{
    const QList<ZKFileRep> stored = itemsToExpandInDirectory(request ? request->directory() : nullptr);
    const ZKOutlineTreeNodeArray nodes = itemsToNodes(items, nullptr);
    m_rootRequest = request;
    willChangeChildren(nullptr);
    ZKOutlineTreeNodeArray old = std::exchange(m_rootChildren, nodes);
    m_rootIndex = {};
    m_rootIndexValid = false;
    ++m_rootGeneration;
    m_nodesWithChildren.clear();
    didChangeChildren(nullptr);
    releaseLater(std::move(old));
    reloadNode(nullptr, true);
    expandNodes(nodes, stored);
}

void ZKOutlineTreeNodeMgr::setRootList(const ZKFileServerItemList &items, const ZKFileServerRequestPtr &request)
{
    replaceRootList(items, request);
}

bool ZKOutlineTreeNodeMgr::setList(const ZKFileServerItemList &items, const ZKFileServerRequestPtr &request,
                                   const ZKListChanges &changes)
{
    if (!request)
        return false;
    if (request->isLocationEqual(m_rootRequest)) {
        const bool expansionsStored = !itemsToExpandInDirectory(request->directory()).isEmpty();
        if (const auto added = applyChanges(nullptr, items, changes, expansionsStored)) {
            m_rootRequest = request;
            if (changes.isEmpty())
                reloadNode(nullptr, true);   // the same rows, a new look
            expandNodes(added, itemsToExpandInDirectory(request->directory()));
            return true;
        }
        replaceRootList(items, request);
        return false;
    }
    bool inPlace = true;
    for (const ZKOutlineTreeNodeProxy &proxy : liveNodesWithChildren()) {
        // An earlier node's new children may have replaced this one.
        ZKOutlineTreeNode *node = proxy->object();
        if (!node || !isNodeInTree(node))
            continue;
        const ZKFileServerRequestPtr children = node->item() ? node->item()->serverRequestForChildren() : nullptr;
        if (!children || !children->isLocationEqual(request))
            continue;
        const bool expansionsStored = !itemsToExpandInDirectory(node->item()->desc()).isEmpty();
        if (const auto added = applyChanges(node, items, changes, expansionsStored)) {
            if (changes.isEmpty())
                reloadNode(node, true);
            expandNodes(added, itemsToExpandInDirectory(node->item()->desc()));
            continue;
        }
        inPlace = false;
        const ZKOutlineTreeNodeArray nodes = itemsToNodes(items, node);
        node->setChildren(nodes);
        if (proxy->object() != node)
            continue;
        reloadNode(node, true);
        expandNodes(nodes, itemsToExpandInDirectory(node->item()->desc()));
    }
    return inPlace;
}

// Rows are changed in one of two ways. A few ranges: the children array is edited in place (copied
// first when someone else holds it) and each range is announced on its own, rows numbered as they
// are at that moment. Many ranges (a batch merged into a big list): a new array is built in one
// pass and announced as one rearrangement. Either way nodes that stay are the same objects, and
// every node's row is right once the change is over; while ranges are being announced, only the
// rows of nodes with children are kept right at each step (the item model asks those nodes for
// their rows when it moves its persistent indexes).
std::shared_ptr<std::vector<ZKOutlineTreeNodePtr>> ZKOutlineTreeNodeMgr::applyChanges(ZKOutlineTreeNode *node,
    const ZKFileServerItemList &items, const ZKListChanges &changes, bool wantAdded)
{
    ZKOutlineTreeNodeArray &slot = node ? node->m_children : m_rootChildren;
    if (changes.reset || !slot || qsizetype(slot->size()) != changes.oldCount || items.size() != changes.newCount)
        return nullptr;
    // Ranges that are not ascending, that overlap or that do not add up make a rebuild instead;
    // checked before anything changes.
    qsizetype removedCount = 0, previous = -1;
    for (const ZKRowRange &r : changes.removed) {
        if (r.first <= previous || r.last >= changes.oldCount || r.first > r.last)
            return nullptr;
        previous = r.last;
        removedCount += r.count();
    }
    // New nodes for the inserted items, made together. The list is sized once: a batch merged
    // into a big list is a thousand ranges or more.
    qsizetype insertedCount = 0;
    previous = -1;
    for (const ZKRowRange &r : changes.inserted) {
        if (r.first <= previous || r.last >= items.size() || r.first > r.last)
            return nullptr;
        previous = r.last;
        insertedCount += r.count();
    }
    if (changes.oldCount - removedCount + insertedCount != changes.newCount)
        return nullptr;
    // When much of the list is new (a folder's later batches merged into what it showed, whether
    // most rows are new or a third of them), the new nodes share the whole list rather than a copy
    // of their items: gathering them touched every new item once more, in the turn. A few new items
    // are copied, so that the block does not hold a whole list for them. Merged into a new array,
    // the new nodes go straight from their block into it.
    const bool mostlyNew = insertedCount * 2 >= items.size();
    const bool rearranged = changes.removed.size() + changes.inserted.size() > kMaxRangesAnnounced;
    const bool sharesList = mostlyNew || insertedCount * kSharedListShare >= items.size();
    ZKOutlineTreeNodeArray made;
    std::shared_ptr<ZKOutlineTreeNodeBlock> madeBlock;
    if (sharesList && rearranged) {
        madeBlock = ZKOutlineTreeNode::blockAtRows(nodeMgrProxy(), items, changes.inserted,
                                                   node ? node->selfProxy() : nullptr);
        made = std::make_shared<std::vector<ZKOutlineTreeNodePtr>>();   // filled below when asked
    } else if (mostlyNew) {
        made = ZKOutlineTreeNode::nodesAtRows(nodeMgrProxy(), items, changes.inserted, node ? node->selfProxy() : nullptr);
    } else {
        ZKFileServerItemList insertedItems;
        insertedItems.reserve(insertedCount);
        for (const ZKRowRange &r : changes.inserted)
            for (qsizetype i = r.first; i <= r.last; ++i)
                insertedItems.append(items.at(i));
        made = itemsToNodes(insertedItems, node);
    }
    // The new array is this call's alone: handed out as it is, not copied.
    auto added = std::const_pointer_cast<std::vector<ZKOutlineTreeNodePtr>>(made);
    if (changes.removed.isEmpty() && changes.inserted.isEmpty())
        return added;

    auto renumberFrom = [](std::vector<ZKOutlineTreeNodePtr> &v, size_t from) {
        for (size_t i = from; i < v.size(); ++i)
            v[i]->m_row = int(i);
    };
    std::vector<ZKOutlineTreeNodePtr> gone;   // kept alive until this event has finished
    if (rearranged) {
        // Announced first: the item model reads the rows as they are to note where its persistent
        // indexes were.
        willRearrangeChildren(node);
        auto next = ZKOutlineTreeNode::takePreparedRows(changes.newCount);
        if (!next) {
            next = std::make_shared<std::vector<ZKOutlineTreeNodePtr>>();
            next->reserve(size_t(changes.newCount));
            // Fresh memory: its pages made ready in one call, not a fault each as it is filled.
            ZKBigArrays::prepareForWriting(next->data(), next->capacity() * sizeof(ZKOutlineTreeNodePtr));
        }
        // An array nobody else holds gives its nodes up (moved: no count to change for each of
        // 100,000 nodes); any other is copied from.
        std::shared_ptr<std::vector<ZKOutlineTreeNodePtr>> own;
        if (slot.use_count() == 1)
            own = std::const_pointer_cast<std::vector<ZKOutlineTreeNodePtr>>(slot);
        const std::vector<ZKOutlineTreeNodePtr> &old = *slot;
        const auto take = [&](qsizetype at) { return own ? std::move((*own)[size_t(at)]) : old[size_t(at)]; };
        qsizetype o = 0, removedAt = 0, insertedAt = 0, madeAt = 0;
        while (qsizetype(next->size()) < changes.newCount) {
            const qsizetype row = qsizetype(next->size());
            if (insertedAt < changes.inserted.size() && changes.inserted[insertedAt].first == row) {
                for (qsizetype k = 0; k < changes.inserted[insertedAt].count(); ++k, ++madeAt)
                    next->push_back(madeBlock ? ZKOutlineTreeNodePtr(madeBlock, madeBlock->nodes + madeAt)
                                              : (*made)[size_t(madeAt)]);
                ++insertedAt;
                continue;
            }
            while (removedAt < changes.removed.size() && changes.removed[removedAt].first == o) {
                for (qsizetype k = 0; k < changes.removed[removedAt].count(); ++k)
                    gone.push_back(take(o++));
                ++removedAt;
            }
            Q_ASSERT(o < qsizetype(old.size()));   // the ranges were checked above
            next->push_back(take(o++));
        }
        for (; o < qsizetype(old.size()); ++o)
            gone.push_back(take(o));
        renumberFrom(*next, 0);
        // The new nodes are handed out only to those who need them: stored expansions to re-apply,
        // or a look-up to be edited (one that a change this big drops needs none of them).
        if (madeBlock && (wantAdded || (!node && rootIndexEditedThrough(qsizetype(gone.size()) + madeBlock->nodeCount)))) {
            added->reserve(size_t(madeBlock->nodeCount));
            for (qsizetype k = 0; k < madeBlock->nodeCount; ++k)
                added->emplace_back(madeBlock, madeBlock->nodes + k);
        }
        ZKOutlineTreeNodeArray previous = std::exchange(slot, std::move(next));
        didRearrangeChildren(node);
        releaseLater(std::move(previous));
    } else {
        // Every array the tree makes is a mutable vector shared as const; one nobody else holds may
        // be edited, any other is copied first.
        if (slot.use_count() > 1)
            slot = std::make_shared<std::vector<ZKOutlineTreeNodePtr>>(*slot);
        auto &rows = const_cast<std::vector<ZKOutlineTreeNodePtr> &>(*slot);
        // Rows with children, whose numbers must stay right at every step: only nodes that asked for
        // their children have any, and the manager holds those.
        std::vector<ZKOutlineTreeNode *> parents;
        for (const ZKOutlineTreeNodeProxy &proxy : std::as_const(m_nodesWithChildren))
            if (ZKOutlineTreeNode *n = proxy->object(); n && n->parent() == node && n->m_children)
                parents.push_back(n);
        std::sort(parents.begin(), parents.end());
        parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
        for (qsizetype k = changes.removed.size() - 1; k >= 0; --k) {
            const ZKRowRange r = changes.removed[k];
            willRemoveChildren(node, int(r.first), int(r.last));
            const auto begin = rows.begin() + r.first, end = rows.begin() + r.last + 1;
            std::move(begin, end, std::back_inserter(gone));
            rows.erase(begin, end);
            for (ZKOutlineTreeNode *p : parents)
                if (p->m_row > r.last)
                    p->m_row -= int(r.count());
            didRemoveChildren(node);
        }
        qsizetype madeAt = 0;
        for (const ZKRowRange &r : changes.inserted) {
            willInsertChildren(node, int(r.first), int(r.last));
            rows.insert(rows.begin() + r.first, made->begin() + madeAt, made->begin() + madeAt + r.count());
            madeAt += r.count();
            for (ZKOutlineTreeNode *p : parents)
                if (p->m_row >= r.first)
                    p->m_row += int(r.count());
            for (qsizetype i = r.first; i <= r.last; ++i)
                rows[size_t(i)]->m_row = int(i);
            didInsertChildren(node);
        }
        const qsizetype firstChanged = std::min(changes.removed.isEmpty() ? changes.newCount : changes.removed.first().first,
                                                changes.inserted.isEmpty() ? changes.newCount : changes.inserted.first().first);
        renumberFrom(rows, size_t(firstChanged));
    }
    if (!node)
        updateRootIndex(gone, madeBlock ? madeBlock->nodeCount : qsizetype(added->size()), *added);
    releaseLater(std::make_shared<const std::vector<ZKOutlineTreeNodePtr>>(std::move(gone)));
    return added;
}

void ZKOutlineTreeNodeMgr::reloadNodesWithItems(const ZKFileServerItemList &items, const ZKFileServerRequestPtr &request)
{
    if (!request || items.isEmpty())
        return;
    QSet<const ZKFileServerItem *> changed;
    changed.reserve(items.size());
    for (const ZKFileServerItemPtr &item : items)
        changed.insert(item.get());
    QList<ZKOutlineTreeNodePtr> toReload;
    auto collect = [&](const ZKOutlineTreeNodeArray &nodes) {
        if (!nodes)
            return;
        for (const ZKOutlineTreeNodePtr &n : *nodes)
            if (changed.contains(n->item().get()))
                toReload.append(n);
    };
    for (const ZKOutlineTreeNodeProxy &proxy : liveNodesWithChildren()) {
        const ZKOutlineTreeNode *node = proxy->object();
        const ZKFileServerRequestPtr children = node->item() ? node->item()->serverRequestForChildren() : nullptr;
        if (children && children->isLocationEqual(request))
            collect(node->fetchedChildren());
    }
    if (request->isLocationEqual(m_rootRequest) && m_rootChildren) {
        // Only a few of many rows change at a time (details read for the rows being painted):
        // they are looked up, not searched for. A big folder's index is made on a worker; until
        // it is there, the rows are searched in one pass, which costs far less than making it.
        if (m_rootIndexValid || m_rootChildren->size() <= kRootIndexMadeAtOnce) {
            for (const ZKFileServerItemPtr &item : items)
                if (const ZKOutlineTreeNode *n = rootNodeForItem(item.get()))
                    toReload.append((*m_rootChildren)[size_t(n->indexInParent())]);
        } else {
            makeRootIndexInBackground();
            collect(m_rootChildren);
        }
    }
    for (const ZKOutlineTreeNodePtr &n : std::as_const(toReload))
        n->reload(false);
}

ZKOutlineTreeNode *ZKOutlineTreeNodeMgr::rootNodeForItem(const ZKFileServerItem *item)
{
    if (!m_rootIndexValid) {
        m_rootIndex.clear();
        m_rootIndex.reserve(qsizetype(m_rootChildren->size()));
        for (const ZKOutlineTreeNodePtr &n : *m_rootChildren)
            m_rootIndex.insert(n->item().get(), n.get());
        m_rootIndexValid = true;
    }
    ZKOutlineTreeNode *node = m_rootIndex.value(item);
    const int row = node ? node->indexInParent() : -1;
    const bool shown = row >= 0 && size_t(row) < m_rootChildren->size() && (*m_rootChildren)[size_t(row)].get() == node;
    Q_ASSERT(!node || shown);
    return shown ? node : nullptr;
}

void ZKOutlineTreeNodeMgr::makeRootIndexInBackground()
{
    if (m_rootIndexValid || m_rootIndexMaking == m_rootGeneration)
        return;
    m_rootIndexMaking = m_rootGeneration;
    // The worker reads only what never changes after a node is made (its block and its item), and
    // hands the rows back to the main thread with the index, so that no node is released there.
    QThreadPool::globalInstance()->start([rows = m_rootChildren, generation = m_rootGeneration,
                                          proxy = nodeMgrProxy()]() mutable {
        QHash<const ZKFileServerItem *, ZKOutlineTreeNode *> index;
        index.reserve(qsizetype(rows->size()));
        for (const ZKOutlineTreeNodePtr &n : *rows)
            index.insert(n->item().get(), n.get());
        ZKPerform::onMainThread([rows = std::move(rows), generation, proxy = std::move(proxy),
                                 index = std::move(index)]() mutable {
            if (ZKOutlineTreeNodeMgr *mgr = proxy->object())
                mgr->takeRootIndex(generation, std::move(index));
        });
    });
}

void ZKOutlineTreeNodeMgr::takeRootIndex(quint64 generation, QHash<const ZKFileServerItem *, ZKOutlineTreeNode *> index)
{
    if (m_rootIndexMaking == generation)
        m_rootIndexMaking = ~quint64(0);
    if (generation != m_rootGeneration || m_rootIndexValid)
        return;
    m_rootIndex = std::move(index);
    m_rootIndexValid = true;
}

void ZKOutlineTreeNodeMgr::updateRootIndex(const std::vector<ZKOutlineTreeNodePtr> &gone, qsizetype addedCount,
                                           const std::vector<ZKOutlineTreeNodePtr> &added)
{
    ++m_rootGeneration;
    if (!m_rootIndexValid)
        return;
    // Many rows changed (a folder's later batches merged into what it showed): the index is made
    // again when it is next asked (on a worker for a big folder) rather than edited entry by entry
    // now; tens of thousands of edits took several milliseconds of the turn.
    if (!rootIndexEditedThrough(qsizetype(gone.size()) + addedCount)) {
        m_rootIndex = {};
        m_rootIndexValid = false;
        return;
    }
    for (const ZKOutlineTreeNodePtr &n : gone)
        if (const auto it = m_rootIndex.constFind(n->item().get()); it != m_rootIndex.cend() && it.value() == n.get())
            m_rootIndex.erase(it);
    for (const ZKOutlineTreeNodePtr &n : added)
        m_rootIndex.insert(n->item().get(), n.get());
}

ZKOutlineTreeNodeArray ZKOutlineTreeNodeMgr::childrenForNode(ZKOutlineTreeNode *node)
{
    if (!node)
        return nullptr;
    m_nodesWithChildren.append(node->selfProxy());
    const ZKFileServerItemList items = m_delegate ? m_delegate->nodeMgr_listForNode(this, node) : ZKFileServerItemList();
    return itemsToNodes(items, node);
}

QList<ZKOutlineTreeNodeProxy> ZKOutlineTreeNodeMgr::liveNodesWithChildren()
{
    // A node whose row was replaced by a later listing is no longer shown: updates of its folder
    // would only build rows nobody sees (and start listings for them), so it is dropped here.
    QList<ZKOutlineTreeNodeProxy> out;
    out.reserve(m_nodesWithChildren.size());
    QSet<const ZKOutlineTreeNode *> seen;
    for (qsizetype i = 0; i < m_nodesWithChildren.size();) {
        ZKOutlineTreeNode *node = m_nodesWithChildren[i]->object();
        if (!node || !isNodeInTree(node) || seen.contains(node)) {
            m_nodesWithChildren.removeAt(i);
            continue;
        }
        seen.insert(node);
        out.append(m_nodesWithChildren[i]);
        ++i;
    }
    return out;
}

bool ZKOutlineTreeNodeMgr::isNodeInTree(const ZKOutlineTreeNode *node) const
{
    while (node) {
        if (node->nodeMgr() != this)
            return false;
        const ZKOutlineTreeNode *parent = node->parent();
        const ZKOutlineTreeNodeArray &siblings = parent ? parent->fetchedChildren() : m_rootChildren;
        const int i = node->indexInParent();
        if (!siblings || i < 0 || size_t(i) >= siblings->size() || (*siblings)[size_t(i)].get() != node)
            return false;
        node = parent;
    }
    return true;
}

// ---- Passed on to the delegate ------------------------------------------------------------------

void ZKOutlineTreeNodeMgr::expandNode(ZKOutlineTreeNode *node, bool expandChildren)
{
    if (m_delegate)
        m_delegate->nodeMgr_expandNode(this, node, expandChildren);
}

void ZKOutlineTreeNodeMgr::reloadNode(ZKOutlineTreeNode *node, bool reloadChildren)
{
    if (m_delegate)
        m_delegate->nodeMgr_reloadNode(this, node, reloadChildren);
}

void ZKOutlineTreeNodeMgr::willChangeChildren(ZKOutlineTreeNode *node)
{
    if (m_delegate)
        m_delegate->nodeMgr_willChangeChildren(this, node);
}

void ZKOutlineTreeNodeMgr::didChangeChildren(ZKOutlineTreeNode *node)
{
    if (m_delegate)
        m_delegate->nodeMgr_didChangeChildren(this, node);
}

void ZKOutlineTreeNodeMgr::willInsertChildren(ZKOutlineTreeNode *node, int first, int last)
{
    if (m_delegate)
        m_delegate->nodeMgr_willInsertChildren(this, node, first, last);
}

void ZKOutlineTreeNodeMgr::didInsertChildren(ZKOutlineTreeNode *node)
{
    if (m_delegate)
        m_delegate->nodeMgr_didInsertChildren(this, node);
}

void ZKOutlineTreeNodeMgr::willRemoveChildren(ZKOutlineTreeNode *node, int first, int last)
{
    if (m_delegate)
        m_delegate->nodeMgr_willRemoveChildren(this, node, first, last);
}

void ZKOutlineTreeNodeMgr::didRemoveChildren(ZKOutlineTreeNode *node)
{
    if (m_delegate)
        m_delegate->nodeMgr_didRemoveChildren(this, node);
}

void ZKOutlineTreeNodeMgr::willRearrangeChildren(ZKOutlineTreeNode *node)
{
    if (m_delegate)
        m_delegate->nodeMgr_willRearrangeChildren(this, node);
}

void ZKOutlineTreeNodeMgr::didRearrangeChildren(ZKOutlineTreeNode *node)
{
    if (m_delegate)
        m_delegate->nodeMgr_didRearrangeChildren(this, node);
}

// ---- Stored expansions --------------------------------------------------------------------------

QList<ZKFileRep> ZKOutlineTreeNodeMgr::itemsToExpandInDirectory(const ZKFileDescPtr &directory) const
{
    if (!directory)
        return {};
    return ZKDirectoryAttributesStore::sharedInstance().listViewExpandedFileReps(directory->dictionaryKey(), m_browserID).values();
}

void ZKOutlineTreeNodeMgr::expandNodes(const ZKOutlineTreeNodeArray &nodes, const QList<ZKFileRep> &itemsToExpand)
{
    const bool was = std::exchange(m_restoringExpandedNodes, true);
    recursiveExpandNodes(nodes, itemsToExpand, nullptr);
    m_restoringExpandedNodes = was;
}

void ZKOutlineTreeNodeMgr::recursiveExpandNodes(const ZKOutlineTreeNodeArray &nodes,
                                                const QList<ZKFileRep> &itemsToExpand, AliasList aliasesExpanded)
{
    if (itemsToExpand.isEmpty() || !nodes || nodes->empty())
        return;
    // Each stored item expands at most one node of this level; matched items are taken out. Only
    // items of existing nodes can match, and those are found by their identity at once.
    QHash<ZKNodeID, int> remaining;
    for (const ZKFileRep &rep : itemsToExpand)
        if (rep.nodeID().isValid())
            ++remaining[rep.nodeID()];
    QList<ZKOutlineTreeNode *> marked;
    for (const ZKOutlineTreeNodePtr &node : *nodes) {
        if (remaining.isEmpty())
            break;
        // A row without children of its own expands nothing (and stored items are folders).
        if (node->leaf() || !node->item()->desc())
            continue;
        const auto it = remaining.find(node->item()->desc()->nodeID());
        if (it == remaining.end())
            continue;
        if (--it.value() == 0)
            remaining.erase(it);
        marked.append(node.get());
    }
    // `nodes` keeps the marked nodes alive while the delegate and deeper walks run.
    for (ZKOutlineTreeNode *node : std::as_const(marked)) {
        expandNode(node, false);
        const ZKFileDescPtr desc = node->item()->desc();
        if (desc->isAlias()) {
            if (!aliasesExpanded)
                aliasesExpanded = std::make_shared<QList<ZKFileDescPtr>>();
            aliasesExpanded->append(desc);
        }
        const QList<ZKFileRep> inner = itemsToExpandInDirectory(desc);
        if (inner.isEmpty())
            continue;
        // An alias that leads back up would be walked for ever: stop below a node whose stored
        // items name an alias this walk has expanded already.
        bool loop = false;
        if (aliasesExpanded)
            for (const ZKFileRep &rep : inner)
                for (const ZKFileDescPtr &alias : std::as_const(*aliasesExpanded))
                    loop = loop || rep.matchesNodeID(alias);
        if (!loop)
            recursiveExpandNodes(node->children(), inner, aliasesExpanded);
    }
}
