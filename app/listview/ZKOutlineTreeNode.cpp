#include "ZKOutlineTreeNode.h"

#include "ZKBigArrayAllocator.h"
#include "ZKDefaultDirectory.h"
#include "ZKOutlineTreeNodeMgr.h"
#include "ZKShutdown.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <semaphore>
#include <thread>
#include <utility>
#include <sys/mman.h>

namespace {
// Memory for many nodes at once. A big folder's nodes are megabytes of fresh memory, and touching
// it page by page costs a fault per page in the turn that makes them: a block that large is
// aligned for, and asks for, huge pages, which take a few faults instead.
constexpr size_t kNodeHugePage = ZKBigArrays::kHugePage;
// The least of the memory made ahead that is kept for the next block once a block has taken its part.
constexpr size_t kNodeTailKept = 64 * 1024;

size_t roundedNodeBytes(size_t bytes)
{
    return (bytes + kNodeHugePage - 1) & ~(kNodeHugePage - 1);
}

// Whole huge pages (`rounded` is a multiple of one), released with std::free.
void *allocateBigNodeMemory(size_t rounded)
{
    return ZKBigArrays::allocate(rounded, alignof(ZKOutlineTreeNode));
}

// Memory made and touched ahead of a big merge (see prepareMemory). Raw memory and empty handles
// only: no node is ever made or released here, so the worker may let go of what it replaces.
//
// The node memory is one region handed out from its start: a block that takes it and leaves a good
// part unused (a batch coming before the rest of its folder, for which the region was sized) leaves
// that part for the next block, which shares the region (each block holds it; it is freed with the
// last). Otherwise the part a block did not use would stay with it for as long as its rows are shown.
//
// The memory is made on a thread of its own, asked through a semaphore and a few numbers: the
// main thread never waits for it. The thread is started with the first ask and stopped and joined
// at quit (ZKShutdown); no ask is made after that. Its merge only ever tries the lock; asking takes no
// lock at all. (Asked through a thread pool, the main thread waited in the pool's lock, or while
// the pool made a new thread, for up to several milliseconds of the merge's turn.)
struct NodeMemoryAhead {
    std::mutex mutex;   // over what is made; the main thread only tries it
    std::shared_ptr<void> region;   // the node memory, freed with its last holder
    char *nodes = nullptr;          // its part not handed out yet, nodeBytes long
    size_t nodeBytes = 0;
    std::shared_ptr<std::vector<ZKOutlineTreeNodePtr>> rows;
    // What was asked last (the worker makes the newest ask only), and how many asks were made and
    // answered.
    std::atomic<size_t> askedNodeBytes{0};
    std::atomic<qsizetype> askedRows{0};
    std::atomic<quint64> asks{0};
    std::atomic<quint64> answered{0};
    std::counting_semaphore<> wake{0};
    std::atomic<bool> stopping{false};
    std::thread worker;   // started once, joined at quit
};

// Made on first use and never released: what a block took of it may outlive the quit.
NodeMemoryAhead &nodeMemoryAhead()
{
    static NodeMemoryAhead *memory = new NodeMemoryAhead;
    return *memory;
}

// Taken when the asked size is at least a quarter of the prepared one (a much smaller block would
// hold on to memory it never uses). Each batch of a folder read in several is followed by memory
// made again for the rest.
bool fitsNodeMemoryAhead(size_t asked, size_t preparedSize)
{
    return asked <= preparedSize && asked * 4 >= preparedSize;
}

// The thread making the memory: makes what was asked last unless what is there already fits it.
// It runs as batch work: never favoured when woken (by the main thread, in the turn of a merge),
// yet with its fair share of the processors.
void makeMemoryAhead(NodeMemoryAhead &p)
{
    pthread_setname_np(pthread_self(), ZKOutlineTreeNode::kMemoryThreadName);
    sched_param param{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &param);   // needs no privilege
    for (;;) {
        p.wake.acquire();
        if (p.stopping.load())
            return;
        const quint64 upTo = p.asks.load();
        const qsizetype rowCount = p.askedRows.load();
        const size_t asked = p.askedNodeBytes.load();
        // Node memory is made for a block of a huge page or more; what is there already (a region
        // made earlier, or what a block left of it) is kept when the asked block would take it.
        const size_t rounded = asked >= kNodeHugePage ? roundedNodeBytes(asked) : 0;
        bool nodesFit, rowsFit;
        {
            std::lock_guard lock(p.mutex);
            nodesFit = p.nodes ? fitsNodeMemoryAhead(asked, p.nodeBytes) : rounded == 0;
            rowsFit = p.rows && qsizetype(p.rows->capacity()) >= rowCount && qsizetype(p.rows->capacity()) <= rowCount * 2;
        }
        if (!nodesFit || !rowsFit) {
            void *nodes = nullptr;
            std::shared_ptr<std::vector<ZKOutlineTreeNodePtr>> rows;
            try {
                if (!nodesFit && rounded)
                    nodes = allocateBigNodeMemory(rounded);
                if (!rowsFit) {
                    rows = std::make_shared<std::vector<ZKOutlineTreeNodePtr>>();
                    rows->resize(size_t(rowCount));   // touches the array's pages; the capacity stays
                    rows->clear();
                }
            } catch (const std::bad_alloc &) {
                std::free(nodes);
                nodes = nullptr;
                rows.reset();
            }
            std::shared_ptr<void> region;
            if (nodes) {
                std::memset(nodes, 0, rounded);   // the first touch, here rather than in the merge
                region = std::shared_ptr<void>(nodes, [](void *m) { std::free(m); });
            }
            std::shared_ptr<void> oldRegion;   // let go of outside the lock
            std::shared_ptr<std::vector<ZKOutlineTreeNodePtr>> oldRows;
            {
                std::lock_guard lock(p.mutex);
                if (!nodesFit) {
                    oldRegion = std::exchange(p.region, std::move(region));
                    p.nodes = static_cast<char *>(nodes);
                    p.nodeBytes = nodes ? rounded : 0;
                }
                if (!rowsFit)
                    oldRows = std::exchange(p.rows, std::move(rows));
            }
        }
        if (p.answered.load() < upTo) {
            p.answered.store(upTo);
            p.answered.notify_all();
        }
    }
}

// Memory for `count` nodes: from the memory made ahead when it fits (`region` then holds it), else
// from the allocator.
ZKOutlineTreeNode *allocateNodes(qsizetype count, std::shared_ptr<void> &region)
{
    const size_t bytes = size_t(count) * sizeof(ZKOutlineTreeNode);
    {
        NodeMemoryAhead &p = nodeMemoryAhead();
        std::unique_lock lock(p.mutex, std::try_to_lock);
        if (lock.owns_lock() && p.nodes && fitsNodeMemoryAhead(bytes, p.nodeBytes)) {
            region = p.region;
            auto *nodes = reinterpret_cast<ZKOutlineTreeNode *>(p.nodes);
            p.nodes += bytes;
            p.nodeBytes -= bytes;
            // A few nodes' worth left is not kept: blocks that small come cheaply from the
            // allocator, and it would keep the whole region after its blocks have gone.
            if (p.nodeBytes < kNodeTailKept) {
                p.nodes = nullptr;
                p.nodeBytes = 0;
                p.region.reset();   // the blocks hold it now
            }
            return nodes;
        }
    }
    if (bytes < kNodeHugePage)
        return std::allocator<ZKOutlineTreeNode>().allocate(size_t(count));
    return static_cast<ZKOutlineTreeNode *>(allocateBigNodeMemory(roundedNodeBytes(bytes)));
}

void deallocateNodes(ZKOutlineTreeNode *nodes, qsizetype count)
{
    if (size_t(count) * sizeof(ZKOutlineTreeNode) < kNodeHugePage)
        std::allocator<ZKOutlineTreeNode>().deallocate(nodes, size_t(count));
    else
        std::free(nodes);
}

const ZKOutlineTreeNodeArray &emptyArray()
{
    static const ZKOutlineTreeNodeArray empty = std::make_shared<const std::vector<ZKOutlineTreeNodePtr>>();
    return empty;
}
} // namespace

void ZKOutlineTreeNode::prepareMemory(qsizetype count, qsizetype rowCount)
{
    count = std::max<qsizetype>(count, 0);
    rowCount = std::max(rowCount, count);
    // A folder too small for its nodes to fill a huge page is not worth it. Nodes are made ahead
    // only for a block that big (smaller ones come from the allocator); the row array for any
    // folder that big, however few rows are still to come.
    if (size_t(rowCount) * sizeof(ZKOutlineTreeNode) < kNodeHugePage)
        return;
    const size_t bytes = size_t(count) * sizeof(ZKOutlineTreeNode);
    const size_t asked = bytes;
    NodeMemoryAhead &p = nodeMemoryAhead();
    if (p.asks.load() > 0 && p.askedRows.load() == rowCount && p.askedNodeBytes.load() == asked
        && p.answered.load() < p.asks.load())
        return;   // being made
    if (ZKShutdown::isShuttingDown())
        return;
    static const bool started = [&p] {
        p.worker = std::thread([&p] { makeMemoryAhead(p); });
        // The worker only makes and touches memory, so it ends as soon as it is told.
        ZKShutdown::addHook([&p](ZKShutdown::Deadline) {
            p.stopping.store(true);
            p.wake.release();
            if (p.worker.joinable())
                p.worker.join();
            return true;
        });
        return true;
    }();
    Q_UNUSED(started);
    p.askedRows.store(rowCount);
    p.askedNodeBytes.store(asked);
    p.asks.fetch_add(1);
    p.wake.release();
}

void ZKOutlineTreeNode::waitForPreparedMemory()
{
    NodeMemoryAhead &p = nodeMemoryAhead();
    const quint64 asked = p.asks.load();
    for (quint64 seen = p.answered.load(); seen < asked; seen = p.answered.load())
        p.answered.wait(seen);
}

std::shared_ptr<std::vector<ZKOutlineTreeNodePtr>> ZKOutlineTreeNode::takePreparedRows(qsizetype count)
{
    NodeMemoryAhead &p = nodeMemoryAhead();
    std::unique_lock lock(p.mutex, std::try_to_lock);
    if (!lock.owns_lock() || !p.rows || !fitsNodeMemoryAhead(size_t(count), p.rows->capacity()))
        return nullptr;
    return std::exchange(p.rows, nullptr);
}

ZKOutlineTreeNodeBlock::ZKOutlineTreeNodeBlock(ZKOutlineTreeNodeMgrProxy mgr, ZKOutlineTreeNodeProxy parentProxy,
                                               ZKFileServerItemList list)
    : nodeMgr(std::move(mgr)), parent(std::move(parentProxy)), items(std::move(list))
{
    const qsizetype n = items.size();
    if (n == 0)
        return;
    nodes = allocateNodes(n, memory);
    nodeCount = n;
    for (qsizetype i = 0; i < n; ++i)
        new (nodes + i) ZKOutlineTreeNode(ZKOutlineTreeNode::Private{}, this, int(i));
}

ZKOutlineTreeNodeBlock::ZKOutlineTreeNodeBlock(ZKOutlineTreeNodeMgrProxy mgr, ZKOutlineTreeNodeProxy parentProxy,
                                               ZKFileServerItemList list, const QList<ZKRowRange> &ranges)
    : nodeMgr(std::move(mgr)), parent(std::move(parentProxy)), items(std::move(list))
{
    qsizetype n = 0;
    for (const ZKRowRange &r : ranges) {
        Q_ASSERT(r.first >= 0 && r.first <= r.last && r.last < items.size());
        n += r.count();
    }
    if (n == 0)
        return;
    nodes = allocateNodes(n, memory);
    for (const ZKRowRange &r : ranges)
        for (qsizetype i = r.first; i <= r.last; ++i)
            new (nodes + nodeCount++) ZKOutlineTreeNode(ZKOutlineTreeNode::Private{}, this, int(i));
}

ZKOutlineTreeNodeBlock::~ZKOutlineTreeNodeBlock()
{
    if (!nodes)
        return;
    for (qsizetype i = 0; i < nodeCount; ++i)
        nodes[i].~ZKOutlineTreeNode();
    if (!memory)
        deallocateNodes(nodes, nodeCount);   // else freed with the region's last holder
}

ZKOutlineTreeNodeArray ZKOutlineTreeNode::nodesWithMgr(ZKOutlineTreeNodeMgrProxy nodeMgr,
                                                       const ZKFileServerItemList &items, ZKOutlineTreeNodeProxy parent)
{
    auto nodes = std::make_shared<std::vector<ZKOutlineTreeNodePtr>>();
    if (items.isEmpty())
        return nodes;
    auto block = std::make_shared<ZKOutlineTreeNodeBlock>(std::move(nodeMgr), std::move(parent), items);
    const qsizetype n = items.size();
    nodes->reserve(size_t(n));
    for (qsizetype i = 0; i < n; ++i)
        nodes->emplace_back(block, block->nodes + i);
    return nodes;
}

ZKOutlineTreeNodeArray ZKOutlineTreeNode::nodesAtRows(ZKOutlineTreeNodeMgrProxy nodeMgr, const ZKFileServerItemList &items,
                                                      const QList<ZKRowRange> &ranges, ZKOutlineTreeNodeProxy parent)
{
    auto nodes = std::make_shared<std::vector<ZKOutlineTreeNodePtr>>();
    if (ranges.isEmpty())
        return nodes;
    const auto block = blockAtRows(std::move(nodeMgr), items, ranges, std::move(parent));
    nodes->reserve(size_t(block->nodeCount));
    for (qsizetype i = 0; i < block->nodeCount; ++i)
        nodes->emplace_back(block, block->nodes + i);
    return nodes;
}

std::shared_ptr<ZKOutlineTreeNodeBlock> ZKOutlineTreeNode::blockAtRows(ZKOutlineTreeNodeMgrProxy nodeMgr,
                                                                     const ZKFileServerItemList &items,
                                                                     const QList<ZKRowRange> &ranges,
                                                                     ZKOutlineTreeNodeProxy parent)
{
    return std::make_shared<ZKOutlineTreeNodeBlock>(std::move(nodeMgr), std::move(parent), items, ranges);
}

ZKOutlineTreeNode::ZKOutlineTreeNode(Private, const ZKOutlineTreeNodeBlock *block, int index)
    : m_block(block), m_index(index), m_row(index)
{
}

ZKOutlineTreeNode::~ZKOutlineTreeNode()
{
    if (m_selfProxy)
        m_selfProxy->invalidate();
}

const ZKOutlineTreeNodeProxy &ZKOutlineTreeNode::selfProxy()
{
    if (!m_selfProxy)
        m_selfProxy = ZKProxy<ZKOutlineTreeNode>::proxy(this);
    return m_selfProxy;
}

ZKFileDescPtr ZKOutlineTreeNode::parentDesc() const
{
    if (m_block->parent) {
        // A row whose parent has gone is not shown: it is listed by no folder.
        const ZKOutlineTreeNode *p = m_block->parent->object();
        return p && p->item() ? p->item()->desc() : nullptr;
    }
    const ZKFileServerItemPtr &own = item();
    const ZKFileDescPtr desc = own ? own->desc() : nullptr;
    if (!desc)
        return nullptr;
    ZKFileDescPtr folder = desc->parentDesc();
    // Volumes listed at the top level are rows of the computer root, though here their mount
    // points sit in ordinary folders.
    if (desc->isVolume()) {
        const ZKOutlineTreeNodeMgr *mgr = nodeMgr();
        const ZKFileServerRequestPtr root = mgr ? mgr->rootRequest() : nullptr;
        if (!folder || (root && root->directory() && root->directory()->isComputer()))
            folder = ZKDefaultDirectory::computer();
    }
    return folder;
}

bool ZKOutlineTreeNode::leaf() const
{
    const ZKFileServerItem *it = item().get();
    return !it || !it->hasChildren();
}

ZKOutlineTreeNodeArray ZKOutlineTreeNode::children()
{
    ZKOutlineTreeNodeMgr *mgr = nodeMgr();
    if (!mgr)
        return m_children ? m_children : emptyArray();
    if (!m_children) {
        ZKOutlineTreeNodeArray fetched = mgr->childrenForNode(this);
        mgr->willChangeChildren(this);
        m_children = fetched ? std::move(fetched) : emptyArray();
        mgr->didChangeChildren(this);
    }
    if (mgr->enableExpandChildrenMode()) {
        mgr->setEnableExpandChildrenMode(false);
        m_expandOnSetChildrenMode = 1;
    }
    return m_children;
}

void ZKOutlineTreeNode::setChildren(ZKOutlineTreeNodeArray children)
{
    if (children == m_children)
        return;
    ZKOutlineTreeNodeMgr *mgr = nodeMgr();
    if (mgr)
        mgr->willChangeChildren(this);
    ZKOutlineTreeNodeArray old = std::exchange(m_children, children);
    m_childrenListed = children != nullptr;
    if (mgr)
        mgr->didChangeChildren(this);
    ZKOutlineTreeNodeMgr::releaseLater(std::move(old));
    if (children)
        expandChildren(children);
}

void ZKOutlineTreeNode::expandChildren(const ZKOutlineTreeNodeArray &children)
{
    if (m_expandOnSetChildrenMode == 0)
        return;
    if (ZKOutlineTreeNodeMgr *mgr = nodeMgr())
        mgr->expandNode(this, true);
    doExpandChildren(children);
    m_expandOnSetChildrenMode = 0;
}

void ZKOutlineTreeNode::doExpandChildren(const ZKOutlineTreeNodeArray &children)
{
    if (!children)
        return;
    const unsigned m = m_expandOnSetChildrenMode;
    unsigned n = 0;
    for (const ZKOutlineTreeNodePtr &child : *children)
        if (!child->leaf())
            ++n;
    unsigned c = m;
    for (const ZKOutlineTreeNodePtr &child : *children) {
        if (child->leaf())
            continue;
        if (c > kExpandChildrenBudget)
            break;
        ++c;
        child->m_expandOnSetChildrenMode = m + n;
        child->children();   // starts the listing of that sub-folder
    }
}

void ZKOutlineTreeNode::reload(bool reloadChildren)
{
    if (ZKOutlineTreeNodeMgr *mgr = nodeMgr())
        mgr->reloadNode(this, reloadChildren);
}

QString ZKOutlineTreeNode::description() const
{
    const ZKFileServerItemPtr &own = item();
    if (!own)
        return QString();
    if (own->isGroupHeader())
        return own->textForAttributeID(own->groupAttributeID());
    return own->desc() ? own->desc()->path() : QString();
}
