#pragma once
// The data manager of the column view. It keeps one root request, whose folder fills the first
// column; a request is first offered to the delegate to be shown within the columns it has (an
// earlier column, a new column to the right, or a deeper path), and becomes the new root only when
// that fails or when it comes from a shelf. The filter applies to the active column's folder, and
// listings that no column needs any more are dropped. Main thread only.

#include "ZKBaseViewDataMgr.h"

// Asked of the delegate beside the base protocol (the controller answers both).
class ZKNSBViewDataMgrDelegateProtocol {
public:
    virtual ~ZKNSBViewDataMgrDelegateProtocol() = default;
    virtual ZKFileServerRequestPtr dataMgr_rootRequest() = 0;
    // True when the request was shown within the current columns.
    virtual bool dataMgr_selectColumnWithServerRequest(const ZKFileServerRequestPtr &request) = 0;
    virtual ZKFileServerRequestPtr dataMgr_columnServerRequestForFiltering() = 0;
};

class ZKNSBViewDataMgr : public ZKBaseViewDataMgr {
    Q_OBJECT
public:
    // The delegate answers the base protocol and ZKNSBViewDataMgrDelegateProtocol.
    static std::unique_ptr<ZKNSBViewDataMgr> dataMgr(ZKBaseViewDataMgrDelegateProtocol *delegate);
    QString className() const override { return QStringLiteral("ZKNSBViewDataMgr"); }

    void displayServerRequest(const ZKFileServerRequestPtr &request, const ZKRevealParametersPtr &params) override;
    ZKSavedState fileServer_willUpdateRequest(const ZKFileServerRequestPtr &request) override;
    void fileServer_didUpdateRequest(const ZKFileServerRequestPtr &request, const ZKSavedState &savedState) override;
    // The filter goes to the active column's folder, not to the displayed request.
    void setItemFilter(ZKItemFilter filter) override;
    // The engine keeps only these requests.
    void updateActiveServerRequests(const QList<ZKFileServerRequestPtr> &requests);

    const ZKFileServerRequestPtr &rootRequest() const { return m_rootRequest; }
    void setRootRequest(const ZKFileServerRequestPtr &request) { m_rootRequest = request; }

protected:
    friend class ZKBaseViewDataMgr;
    explicit ZKNSBViewDataMgr(ZKBaseViewDataMgrDelegateProtocol *delegate) : ZKBaseViewDataMgr(delegate) {}

private:
    ZKNSBViewDataMgrDelegateProtocol *nsbDelegate() const
    {
        return dynamic_cast<ZKNSBViewDataMgrDelegateProtocol *>(delegate());
    }
    void flags(const ZKFileServerRequestPtr &request, bool *isRoot, bool *newLocation) const;

    ZKFileServerRequestPtr m_rootRequest;
};
