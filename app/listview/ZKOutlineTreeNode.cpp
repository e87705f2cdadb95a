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

ZKOutlineTreeNodePtr ZKOutlineTreeNode::nodeWithMgr(ZKOutlineTreeNodeMgrProxy nodeMgr, ZKFileServerItemPtr item,
                                                    ZKOutlineTreeNodeProxy parent, int index)
{
    return std::make_shared<ZKOutlineTreeNode>(Private{}, std::move(nodeMgr), std::move(item), std::move(parent), index);
}

ZKOutlineTreeNode::ZKOutlineTreeNode(Private, ZKOutlineTreeNodeMgrProxy nodeMgr, ZKFileServerItemPtr item,
                                     ZKOutlineTreeNodeProxy parent, int index)
    : m_nodeMgrProxy(std::move(nodeMgr)), m_parentProxy(std::move(parent)), m_item(std::move(item)), m_index(index)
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
    if (m_parentProxy) {
        // A row whose parent has gone is not shown: it is listed by no folder.
        const ZKOutlineTreeNode *p = m_parentProxy->object();
        return p && p->item() ? p->item()->desc() : nullptr;
    }
    const ZKFileDescPtr desc = m_item ? m_item->desc() : nullptr;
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
    return !m_item || !m_item->hasChildren();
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
    if (!m_item)
        return QString();
    if (m_item->isGroupHeader())
        return m_item->textForAttributeID(m_item->groupAttributeID());
    return m_item->desc() ? m_item->desc()->path() : QString();
}
