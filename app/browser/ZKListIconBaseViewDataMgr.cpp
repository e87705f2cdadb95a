/*
 * Decides what a request means for the root of the view: a new folder, or the shown one with
 * another selection. displayServerRequest records the root and marks a new location; the engine's
 * callbacks then compare each request with that root by location. The mark lasts until the root's
 * first finished update, which is reported as a new location, and later updates are reported as
 * changes to a folder already shown.
 */
#include "ZKListIconBaseViewDataMgr.h"

std::unique_ptr<ZKListIconBaseViewDataMgr> ZKListIconBaseViewDataMgr::dataMgr(ZKBaseViewDataMgrDelegateProtocol *delegate)
{
    auto mgr = make<ZKListIconBaseViewDataMgr>(delegate);
    mgr->setRemoveRequestsWhenRootChanges(true);
    return mgr;
}

void ZKListIconBaseViewDataMgr::displayServerRequest(const ZKFileServerRequestPtr &request, const ZKRevealParametersPtr &)
{
    if (!request)
        return;
    // Asked before listForRequest, which may itself add the request and so hide that it was new.
    const bool held = hasServerRequest(request);
    listForRequest(request);   // starts listing it when needed

    const bool newLocation = !m_serverRequest || !m_serverRequest->isLocationEqual(request);
    if (!newLocation) {
        const ZKSelectionSpecPtr &wanted = request->selectionSpec();
        // The same folder without a wanted selection changes nothing, and the earlier request
        // stays the root.
        if (!wanted)
            return;
        const ZKSelectionSpecPtr &shown = m_serverRequest->selectionSpec();
        if (shown && shown->isEqualToDescs(wanted->selection(), true))
            return;
        scheduleSimulatedListUpdate(request);
    } else {
        m_rootRequestIsNewLocation = true;
        // A folder the engine already holds is delivered by nobody else.
        if (held)
            scheduleSimulatedListUpdate(request);
    }
    // Replaced only now, because the comparisons above need the previous root and its selection.
    m_serverRequest = request;
    setDisplayedServerRequest(request);
}

bool ZKListIconBaseViewDataMgr::fileServer_prepareForChanges(const ZKFileServerRequestPtr &request,
                                                             const ZKListChanges &changes)
{
    const bool isRoot = m_serverRequest && request && request->isLocationEqual(m_serverRequest);
    auto *d = delegate();
    // Changes are prepared only for a root already on display; subfolders and the first listing of
    // a new root answer false.
    return isRoot && !m_rootRequestIsNewLocation && d && d->dataMgr_prepareForRootChanges(request, changes);
}

ZKSavedState ZKListIconBaseViewDataMgr::fileServer_willUpdateRequest(const ZKFileServerRequestPtr &request)
{
    const bool isRoot = m_serverRequest && request && request->isLocationEqual(m_serverRequest);
    return dataMgr_willUpdateRequest(request, isRoot, isRoot && m_rootRequestIsNewLocation);
}

void ZKListIconBaseViewDataMgr::fileServer_didUpdateRequest(const ZKFileServerRequestPtr &request, const ZKSavedState &savedState)
{
    const bool isRoot = m_serverRequest && request && request->isLocationEqual(m_serverRequest);
    if (!isRoot) {
        dataMgr_didUpdateRequest(request, false, false, savedState);
        return;
    }
    if (m_rootRequestIsNewLocation) {
        // Cleared before the delegate chain is told, so code called from there already sees an
        // ordinary root. The saved state passed in is dropped in favour of an empty one.
        m_rootRequestIsNewLocation = false;
        if (m_removeRequestsWhenRootChanges)
            fileServer()->removeAllRequestsExceptRequests({request});
        dataMgr_didUpdateRequest(request, true, true, ZKSavedState());
        return;
    }
    dataMgr_didUpdateRequest(request, true, false, savedState);
}
