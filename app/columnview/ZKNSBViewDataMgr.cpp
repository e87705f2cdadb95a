/*
 * Lists a request first and then settles where it goes: the delegate may place it within its
 * columns, otherwise it is stored as m_rootRequest. The file server's two update calls are passed
 * on with a pair of flags, worked out from m_rootRequest and the root the delegate reports. A
 * replaced root therefore counts as a new location until the delegate reports that same root.
 */
#include "ZKNSBViewDataMgr.h"

#include "ZKLog.h"

std::unique_ptr<ZKNSBViewDataMgr> ZKNSBViewDataMgr::dataMgr(ZKBaseViewDataMgrDelegateProtocol *delegate)
{
    return make<ZKNSBViewDataMgr>(delegate);
}

void ZKNSBViewDataMgr::displayServerRequest(const ZKFileServerRequestPtr &request, const ZKRevealParametersPtr &params)
{
    if (!request || request->isNull())
        return;
    // Read before listForRequest, which may itself make the request a held one.
    const bool held = hasServerRequest(request);
    listForRequest(request);
    const bool fromShelf = params && params->other.value(QStringLiteral("ui")).toString() == QLatin1String("shelf");
    ZKNSBViewDataMgrDelegateProtocol *d = nsbDelegate();
    const bool shown = !fromShelf && d && d->dataMgr_selectColumnWithServerRequest(request);
    if (!shown) {
        m_rootRequest = request;
        // A folder listed earlier may bring no fresh listing, so a simulated update carries the
        // new root to the delegate.
        if (held)
            scheduleSimulatedListUpdate(request);
    } else if (request->selectionSpec()) {
        scheduleSimulatedListUpdate(request);
    }
    setDisplayedServerRequest(request);
}

void ZKNSBViewDataMgr::flags(const ZKFileServerRequestPtr &request, bool *isRoot, bool *newLocation) const
{
    *isRoot = m_rootRequest && request && m_rootRequest->isLocationEqual(request);
    ZKNSBViewDataMgrDelegateProtocol *d = nsbDelegate();
    const ZKFileServerRequestPtr shownRoot = d ? d->dataMgr_rootRequest() : nullptr;
    *newLocation = !shownRoot || !m_rootRequest || !shownRoot->isLocationEqual(m_rootRequest);
}

ZKSavedState ZKNSBViewDataMgr::fileServer_willUpdateRequest(const ZKFileServerRequestPtr &request)
{
    bool isRoot = false, newLocation = false;
    flags(request, &isRoot, &newLocation);
    return dataMgr_willUpdateRequest(request, isRoot, newLocation);
}

void ZKNSBViewDataMgr::fileServer_didUpdateRequest(const ZKFileServerRequestPtr &request, const ZKSavedState &savedState)
{
    // Worked out again instead of kept from the will-update call, because m_rootRequest or the
    // delegate's root may have changed in between.
    bool isRoot = false, newLocation = false;
    flags(request, &isRoot, &newLocation);
    dataMgr_didUpdateRequest(request, isRoot, newLocation, savedState);
}

void ZKNSBViewDataMgr::setItemFilter(ZKItemFilter filter)
{
    ZKNSBViewDataMgrDelegateProtocol *d = nsbDelegate();
    const ZKFileServerRequestPtr request = d ? d->dataMgr_columnServerRequestForFiltering() : nullptr;
    if (!request) {
        ZKLog("ZKNSBViewDataMgr", "setItemFilter:", QStringLiteral("request was nil"));
        return;
    }
    fileServer()->setItemFilter(std::move(filter), request);
}

void ZKNSBViewDataMgr::updateActiveServerRequests(const QList<ZKFileServerRequestPtr> &requests)
{
    fileServer()->removeAllRequestsExceptRequests(requests);
}
