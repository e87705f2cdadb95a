#pragma once
// ZKFileServer: the listing engine one browser view talks to.
//
// A server holds requests (folders to list), in the order they were asked for; expanded
// subfolders are requests of their own. listForRequest() answers at once with the items it holds
// for a request (none the first time) and starts listing it; the listing is read on worker
// threads, sorted, filtered and grouped there by the server's settings, and delivered to the
// delegate on the main thread. Every server showing a folder shares one live listing of it
// (ZKFolderListing), which follows changes on disk and hands the same item objects to all.
//
// Delegate contract (ZKFileServerDelegateProtocol), always on the main thread:
//   - For each delivery of one request: fileServer_willUpdateRequest(request) first, then
//     fileServer_didUpdateRequest(request, savedState) with what the will-call returned, untouched.
//     Between the two, listForRequest(request) already answers the new items, and
//     changesForRequest(request) the rows that changed from the list delivered before (items in
//     both are the same objects, in the same order), so a view can insert and remove rows in place.
//   - A big folder read for the first time comes in several deliveries, each a will/did pair: the
//     first rows read (sorted among themselves) as soon as reading is seen to take longer than
//     ZKFolderListing::kFirstBatchMs, then more rows merged in, then the complete list; a folder
//     read faster comes in one delivery. isBusy() stays true until the complete list is in.
//   - fileServer_shouldUpdate() is asked before each delivery; NO holds it (and any later ones;
//     only the newest is kept) and asks again after kHeldUpdateRetry. setDisableUpdates(true) holds
//     them until setDisableUpdates(false), which delivers what is held at once.
//   - fileServer_prepareForChanges(request, changes) is asked, before the will-update, when a
//     delivery inserts or removes rows in place of the list delivered before (changes as
//     changesForRequest() will answer them); YES (the delegate did costly work to get ready, such
//     as setting a big selection aside) offers the delivery on the next turn instead, so that work
//     and the delivery do not share one turn. A newer arrangement of the request meanwhile
//     replaces it.
//   - fileServer_itemsNeedRefresh(items, request): items of that request whose attributes changed
//     in place; they are the very objects listForRequest() answered (compare by pointer).
//   - fileServer_isBusy(busy) on every change between busy and idle: busy while any request is
//     being read or arranged.
//   - fileServer_Error(request, error): the folder could not be read (errno: EACCES, ENOENT,
//     ENOTDIR…); it comes right after the did-update that delivered the request's empty list.
// The delegate may call back into the server from any of these calls.

#include "ZKFileServerItem.h"
#include "ZKFileServerRequest.h"
#include "ZKFileServerSettings.h"
#include "ZKListChanges.h"
#include "ZKListingArranger.h"

#include <any>
#include <memory>

using ZKSavedState = std::any;

class ZKFileServerDelegateProtocol {
public:
    virtual ~ZKFileServerDelegateProtocol() = default;
    virtual bool fileServer_shouldUpdate() { return true; }
    virtual bool fileServer_prepareForChanges(const ZKFileServerRequestPtr &request, const ZKListChanges &changes)
    {
        Q_UNUSED(request) Q_UNUSED(changes)
        return false;
    }
    virtual ZKSavedState fileServer_willUpdateRequest(const ZKFileServerRequestPtr &request) = 0;
    virtual void fileServer_didUpdateRequest(const ZKFileServerRequestPtr &request, const ZKSavedState &savedState) = 0;
    virtual void fileServer_itemsNeedRefresh(const ZKFileServerItemList &items, const ZKFileServerRequestPtr &request)
    {
        Q_UNUSED(items) Q_UNUSED(request)
    }
    virtual void fileServer_isBusy(bool busy) { Q_UNUSED(busy) }
    virtual void fileServer_Error(const ZKFileServerRequestPtr &request, int error) { Q_UNUSED(request) Q_UNUSED(error) }
};

class ZKFileServer {
public:
    // `delegate` is not owned; clearDelegate() before destroying a server that still has one.
    explicit ZKFileServer(ZKFileServerDelegateProtocol *delegate);
    ~ZKFileServer();
    ZKFileServer(const ZKFileServer &) = delete;
    ZKFileServer &operator=(const ZKFileServer &) = delete;

    void clearDelegate();
    ZKFileServerDelegateProtocol *delegate() const;

    // The items held for the request (possibly none); starts listing it when it is new.
    ZKFileServerItemList listForRequest(const ZKFileServerRequestPtr &request);
    bool hasServerRequest(const ZKFileServerRequestPtr &request) const;
    // The held requests, in the order they were first asked for.
    QList<ZKFileServerRequestPtr> serverRequests() const;
    ZKFileServerRequestPtr serverRequestAtIndex(qsizetype index) const;
    // Reads the request's folder again (items of unchanged entries stay the same objects).
    void reloadRequest(const ZKFileServerRequestPtr &request);
    void removeAllRequests();
    void removeAllRequestsExceptRequests(const QList<ZKFileServerRequestPtr> &keep);
    // Stops pending work (arranging, folder sizes) and ends the walks of searches with what they
    // found (delivered as their complete list); held requests and items stay.
    void stopServer();
    // Takes items off the display (until their folder is read again).
    void removeItems(const ZKFileServerItemList &items);

    bool disableUpdates() const;
    void setDisableUpdates(bool disable);
    bool isBusy() const;
    // What the newest delivery of the request changed (a reset for its first, or when unknown).
    ZKListChanges changesForRequest(const ZKFileServerRequestPtr &request) const;
    // The errno of the request's last reading, 0 when it worked.
    int errorForRequest(const ZKFileServerRequestPtr &request) const;
    // A search: the location it could not read (its errno is errorForRequest); empty when none.
    QByteArray failedLocationForRequest(const ZKFileServerRequestPtr &request) const;

    ZKFileServerSettingsPtr serverSettings() const;
    void setServerSettings(ZKFileServerSettingsPtr settings);

    void setItemFilter(ZKItemFilter filter);                                  // every request
    ZKItemFilter itemFilterForRequest(const ZKFileServerRequestPtr &request) const;
    void setItemFilter(ZKItemFilter filter, const ZKFileServerRequestPtr &request);

    // ---- Sort mapping ------------------------------------------------------------------------
    // Sort orders are the attribute numbers (Name 1 … Date Last Opened 21); 0 and unknown
    // numbers map to none / Name as noted.
    static ZKAttributeID attributeIDForSortOrder(int sortOrder);   // ZKAttributeNone when unknown
    static ZKSortDescriptor sortDescriptorForAttributeID(ZKAttributeID id, bool ascending);
    static ZKSortDescriptor sortDescriptorForAttributeID(const QString &identifier, bool ascending);
    // Arrange orders are the attribute numbers too, and are answered so; the Arrange By menu names
    // the size, the dates and kind with numbers of its own, which are taken as well: 22 size, 23
    // date modified, 24 date created, 25 date last opened, 26 date added, 27 kind.
    static int arrangeOrderForSortDescriptors(const ZKSortDescriptors &descriptors);   // 0: not grouped
    static ZKAttributeID attributeIDForArrangeOrder(int arrangeOrder);                  // ZKAttributeNone when unknown
    static int sortOrderForSortDescriptors(const ZKSortDescriptors &descriptors);      // 1 when empty
    static ZKSortDescriptors sortDescriptors(int arrangeOrder, bool arrangeAscending, int sortOrder, bool sortAscending);

    // How long a delivery the delegate refused waits before it is offered again.
    static constexpr double kHeldUpdateRetry = 0.25;

    struct Impl;
private:
    std::shared_ptr<Impl> d;
};
