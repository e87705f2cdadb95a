/*
 * Sits between a file server and the delegate that shows its listings, passing the server's
 * update, refresh and error callbacks on and remembering which request is displayed. Subclasses
 * must supply displayServerRequest and the two fileServer update hooks, which raise here; they can
 * report through the dataMgr_ methods, which tolerate a missing delegate. Simulated updates run
 * through the same hooks as real ones, with m_simulating changing what changesForRequest answers.
 * The owner must call clearDelegate before destroying the object.
 */
#include "ZKBaseViewDataMgr.h"

#include "ZKException.h"
#include "ZKNotificationCenter.h"
#include "ZKPerform.h"

ZKBaseViewDataMgr::ZKBaseViewDataMgr(ZKBaseViewDataMgrDelegateProtocol *delegate)
    : m_delegate(delegate)
{
    // The guard works just for delegates that are QObjects. The flag tells a delegate that was
    // never a QObject from one that has been destroyed, since the guard is null in both cases.
    if (QObject *o = dynamic_cast<QObject *>(delegate)) {
        m_delegateGuard = o;
        m_delegateIsObject = true;
    }
}

ZKBaseViewDataMgr::~ZKBaseViewDataMgr()
{
    ZKRequireDelegateCleared(m_delegate, qPrintable(className()), "must call clear delegate");
    // The server calls back into this object, so it is detached before the members go. The member
    // is tested directly because fileServer() would create one here.
    if (m_fileServer)
        m_fileServer->clearDelegate();
}

ZKBaseViewDataMgrDelegateProtocol *ZKBaseViewDataMgr::delegate() const
{
    // A QObject delegate that has been destroyed reads as none, although m_delegate still holds
    // its old address. Callers should use delegate(), not the member.
    if (m_delegateIsObject && !m_delegateGuard)
        return nullptr;
    return m_delegate;
}

void ZKBaseViewDataMgr::clearDelegate()
{
    m_delegate = nullptr;
    m_delegateGuard = nullptr;
    m_delegateIsObject = false;
}

ZKFileServer *ZKBaseViewDataMgr::fileServer()
{
    // Created on first use, so a manager that never lists anything has no server.
    if (!m_fileServer)
        m_fileServer = std::make_unique<ZKFileServer>(this);
    return m_fileServer.get();
}

void ZKBaseViewDataMgr::displayServerRequest(const ZKFileServerRequestPtr &, const ZKRevealParametersPtr &)
{
    ZKException::raiseMustSubclass("ZKBaseViewDataMgr");
}

void ZKBaseViewDataMgr::setDisplayedServerRequest(const ZKFileServerRequestPtr &request)
{
    // A request for the same location is ignored: the earlier request object stays and the
    // delegate hears nothing. Going from null to a request, or back to null, counts as a change.
    if (m_displayedServerRequest && request && m_displayedServerRequest->isLocationEqual(request))
        return;
    if (!m_displayedServerRequest && !request)
        return;
    // Stored before the delegate is told, so a delegate that asks back already sees the new
    // request.
    m_displayedServerRequest = request;
    dataMgr_displayedRequestChanged(request);
}

ZKItemFilter ZKBaseViewDataMgr::itemFilter()
{
    // With nothing displayed the answer is an empty filter, and no file server is created just to
    // ask.
    return m_displayedServerRequest ? fileServer()->itemFilterForRequest(m_displayedServerRequest) : ZKItemFilter();
}

void ZKBaseViewDataMgr::setItemFilter(ZKItemFilter filter)
{
    if (m_displayedServerRequest)
        fileServer()->setItemFilter(std::move(filter), m_displayedServerRequest);
}

void ZKBaseViewDataMgr::setDisplayName(const QString &name, const ZKFileServerItemPtr &item)
{
    // A null name stores an invalid QVariant, which is how a failed rename takes back the name
    // shown early. An empty but non-null string is stored as a value.
    if (item)
        item->setValue(name.isNull() ? QVariant() : QVariant(name), ZKAttributeName);
}

// The parent of the first desc stands for the whole list, so the descs should share one folder.
// The first request showing that folder gets the selection; if none does, nothing is kept.
void ZKBaseViewDataMgr::selectItemsOnReload(const ZKFileDescList &descs)
{
    if (descs.isEmpty() || !descs.first())
        return;
    const ZKFileDescPtr parent = descs.first()->parentDesc();
    if (!parent)
        return;
    for (const ZKFileServerRequestPtr &request : fileServer()->serverRequests()) {
        if (request->directory() && request->directory()->isEqualToDesc(parent)) {
            request->setSelectionSpec(ZKSelectionSpec::spec(descs));
            return;
        }
    }
}

void ZKBaseViewDataMgr::scheduleSimulatedListUpdate(const ZKFileServerRequestPtr &request)
{
    // Tied to this data manager: dropped when it goes, and delivered to no delegate that has gone.
    ZKPerform::nextTurn(this, [this, request] { delayedSimulatedListUpdate(request); });
}

void ZKBaseViewDataMgr::delayedSimulatedListUpdate(const ZKFileServerRequestPtr &request)
{
    // The previous value is restored rather than false, so a simulated update nested in another
    // does not end the outer one early.
    const bool was = std::exchange(m_simulating, true);
    // The state returned by the will hook must reach the did hook of the same update, just as in a
    // real one.
    const ZKSavedState state = fileServer_willUpdateRequest(request);
    fileServer_didUpdateRequest(request, state);
    m_simulating = was;
}

ZKListChanges ZKBaseViewDataMgr::changesForRequest(const ZKFileServerRequestPtr &request)
{
    // Nothing has really changed on the server, so the list is reported as reset to its present
    // size: 12 listed items give a reset to 12.
    if (m_simulating)
        return ZKListChanges::resetTo(fileServer()->listForRequest(request).size());
    return fileServer()->changesForRequest(request);
}

ZKSavedState ZKBaseViewDataMgr::dataMgr_willUpdateRequest(const ZKFileServerRequestPtr &request, bool isRoot, bool newLocation)
{
    auto *d = delegate();
    return d ? d->dataMgr_willUpdateRequest(request, isRoot, newLocation) : ZKSavedState();
}

void ZKBaseViewDataMgr::dataMgr_didUpdateRequest(const ZKFileServerRequestPtr &request, bool isRoot, bool newLocation,
                                                 const ZKSavedState &savedState)
{
    if (auto *d = delegate())
        d->dataMgr_didUpdateRequest(request, isRoot, newLocation, savedState);
}

void ZKBaseViewDataMgr::dataMgr_displayedRequestChanged(const ZKFileServerRequestPtr &request)
{
    if (auto *d = delegate())
        d->dataMgr_displayedRequestChanged(request);
}

bool ZKBaseViewDataMgr::fileServer_shouldUpdate()
{
    auto *d = delegate();
    // Without a delegate nobody can object, so updates go ahead.
    return d ? d->dataMgr_shouldUpdate() : true;
}

void ZKBaseViewDataMgr::fileServer_itemsNeedRefresh(const ZKFileServerItemList &items, const ZKFileServerRequestPtr &request)
{
    if (auto *d = delegate())
        d->dataMgr_itemsNeedRefresh(items, request);
}

void ZKBaseViewDataMgr::fileServer_Error(const ZKFileServerRequestPtr &request, int error)
{
    dataMgr_Error(request, error);
}

ZKSavedState ZKBaseViewDataMgr::fileServer_willUpdateRequest(const ZKFileServerRequestPtr &)
{
    ZKException::raiseMustSubclass("ZKBaseViewDataMgr");
}

void ZKBaseViewDataMgr::fileServer_didUpdateRequest(const ZKFileServerRequestPtr &, const ZKSavedState &)
{
    ZKException::raiseMustSubclass("ZKBaseViewDataMgr");
}

// Becoming idle is announced at once, becoming busy only after a delay, so short work does not
// flash an indicator. Repeated calls with the same value do nothing.
void ZKBaseViewDataMgr::fileServer_isBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (!busy) {
        ZKNotificationCenter::defaultCenter().post(ZKBrowserBusyNotification);
        return;
    }
    // One timer at a time: going busy, idle and busy again within the delay still leaves a single
    // pending check.
    if (!m_sentDelayedBusyNotification) {
        m_sentDelayedBusyNotification = true;
        ZKPerform::afterDelay(this, kBusyNotificationDelay, [this] { sendBusyNotificationAfterDelay(); });
    }
}

void ZKBaseViewDataMgr::sendBusyNotificationAfterDelay()
{
    // Reset first, so the next busy period can set a new timer. If the work ended meanwhile,
    // m_busy is false and nothing is posted.
    m_sentDelayedBusyNotification = false;
    if (m_busy)
        ZKNotificationCenter::defaultCenter().post(ZKBrowserBusyNotification);
}
