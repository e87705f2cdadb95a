#include "ZKOutlineTreeNode.h"

#include "ZKDefaultDirectory.h"
#include "ZKOutlineTreeNodeMgr.h"

namespace {
const ZKOutlineTreeNodeArray &emptyArray()
{
    static const ZKOutlineTreeNodeArray empty = std::make_shared<const std::vector<ZKOutlineTreeNodePtr>>();
    return empty;
}
} // namespace

ZKOutlineTreeNodeBlock::ZKOutlineTreeNodeBlock(ZKOutlineTreeNodeMgrProxy mgr, ZKOutlineTreeNodeProxy parentProxy,
                                               ZKFileServerItemList list)
    : nodeMgr(std::move(mgr)), parent(std::move(parentProxy)), items(std::move(list))
{
    const qsizetype n = items.size();
    if (n == 0)
        return;
    nodes = std::allocator<ZKOutlineTreeNode>().allocate(size_t(n));
    for (qsizetype i = 0; i < n; ++i)
        new (nodes + i) ZKOutlineTreeNode(ZKOutlineTreeNode::Private{}, this, int(i));
}

ZKOutlineTreeNodeBlock::~ZKOutlineTreeNodeBlock()
{
    if (!nodes)
        return;
    const qsizetype n = items.size();
    for (qsizetype i = 0; i < n; ++i)
        nodes[i].~ZKOutlineTreeNode();
    std::allocator<ZKOutlineTreeNode>().deallocate(nodes, size_t(n));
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
