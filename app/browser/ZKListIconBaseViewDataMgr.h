/*
 * Tells the root listing apart from the others, and a root's first delivery from its later
 * updates, and hands both facts to the base class. The root request and the new-location flag are
 * shared by displayServerRequest, which sets them, and the file server callbacks, which read them.
 */
#pragma once
// The data manager of the list and icon styles: one root request (the folder shown at the top
// level) plus the expanded subfolders, which are requests of their own.

#include "ZKBaseViewDataMgr.h"

class ZKListIconBaseViewDataMgr : public ZKBaseViewDataMgr {
    Q_OBJECT
public:
    static std::unique_ptr<ZKListIconBaseViewDataMgr> dataMgr(ZKBaseViewDataMgrDelegateProtocol *delegate);

    QString className() const override { return QStringLiteral("ZKListIconBaseViewDataMgr"); }

    void displayServerRequest(const ZKFileServerRequestPtr &request, const ZKRevealParametersPtr &params) override;
    bool fileServer_prepareForChanges(const ZKFileServerRequestPtr &request, const ZKListChanges &changes) override;
    ZKSavedState fileServer_willUpdateRequest(const ZKFileServerRequestPtr &request) override;
    void fileServer_didUpdateRequest(const ZKFileServerRequestPtr &request, const ZKSavedState &savedState) override;

    const ZKFileServerRequestPtr &serverRequest() const { return m_serverRequest; }
    void setServerRequest(const ZKFileServerRequestPtr &r) { m_serverRequest = r; }
    bool rootRequestIsNewLocation() const { return m_rootRequestIsNewLocation; }
    void setRootRequestIsNewLocation(bool v) { m_rootRequestIsNewLocation = v; }
    bool removeRequestsWhenRootChanges() const { return m_removeRequestsWhenRootChanges; }
    void setRemoveRequestsWhenRootChanges(bool v) { m_removeRequestsWhenRootChanges = v; }

protected:
    friend class ZKBaseViewDataMgr;
    using ZKBaseViewDataMgr::ZKBaseViewDataMgr;

private:
    // Null until a request is displayed or set; while it is null, no request counts as the root.
    ZKFileServerRequestPtr m_serverRequest;
    bool m_rootRequestIsNewLocation = false;
    // Off by default and turned on by dataMgr(): the first update of a new root then drops every
    // request but that root, expanded subfolders included.
    bool m_removeRequestsWhenRootChanges = false;
};
