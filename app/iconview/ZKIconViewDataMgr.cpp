#include "ZKIconViewDataMgr.h"

std::unique_ptr<ZKIconViewDataMgr> ZKIconViewDataMgr::dataMgr(ZKBaseViewDataMgrDelegateProtocol *delegate)
{
    auto mgr = make<ZKIconViewDataMgr>(delegate);
    mgr->setRemoveRequestsWhenRootChanges(true);
    return mgr;
}

void ZKIconViewDataMgr::buildLists(const ZKFileServerItemList &listed, ZKFileServerItemList *items,
                                   QList<ZKIconViewGroup> *groups)
{
    items->clear();
    groups->clear();
    items->reserve(listed.size());
    QString title;
    qsizetype location = 0, count = 0;
    bool groupOpen = false, previousWasHeader = false;
    for (const ZKFileServerItemPtr &item : listed) {
        if (!item)
            continue;
        // The item right after a heading is always an ordinary one, whatever it carries.
        if (!item->isGroupHeader() || previousWasHeader) {
            previousWasHeader = false;
            ++count;
            items->append(item);
            continue;
        }
        if (groupOpen)
            groups->append({title, location, count});
        title = item->valueForAttributeID(item->groupAttributeID()).toString();
        location += count;
        count = 0;
        groupOpen = previousWasHeader = true;
    }
    if (groupOpen)
        groups->append({title, location, count});
}

const ZKFileServerItemList &ZKIconViewDataMgr::fileServerItems()
{
    if (m_built)
        return m_items;
    const QList<ZKFileServerRequestPtr> requests = fileServer()->serverRequests();
    ZKFileServerItemList listed;
    for (const ZKFileServerRequestPtr &request : requests) {
        if (listed.isEmpty())
            listed = listForRequest(request);   // shared, not copied
        else
            listed += listForRequest(request);
    }
    // The arranger puts a heading before every group, so a grouped listing starts with one. One
    // without is shown as the engine holds it: a big folder's update then costs no pass over its
    // items (nor a copy of them).
    if (requests.size() <= 1 && (listed.isEmpty() || (listed.first() && !listed.first()->isGroupHeader()))) {
        m_items = std::move(listed);
        m_groups.clear();
    } else {
        buildLists(listed, &m_items, &m_groups);
    }
    m_indexes.clear();
    m_built = true;
    return m_items;
}

qsizetype ZKIconViewDataMgr::indexOfItem(const ZKFileServerItem *item)
{
    fileServerItems();
    // The table is made on the first question after each update.
    if (m_indexes.isEmpty() && !m_items.isEmpty()) {
        m_indexes.reserve(m_items.size());
        for (qsizetype i = 0; i < m_items.size(); ++i)
            m_indexes.insert(m_items.at(i).get(), i);
    }
    return m_indexes.value(item, kNotFound);
}

void ZKIconViewDataMgr::invalidateItems()
{
    m_built = false;
    m_items.clear();
    m_indexes.clear();
}

void ZKIconViewDataMgr::fileServer_didUpdateRequest(const ZKFileServerRequestPtr &request, const ZKSavedState &savedState)
{
    invalidateItems();
    ZKListIconBaseViewDataMgr::fileServer_didUpdateRequest(request, savedState);
}
