#pragma once
// The back/forward history of one tab: the listings it has shown (oldest first, the last is the
// present place) and the places one can go forward to. Main thread only.
//
// A place is valid while its folder still exists (the computer root always is).

#include "ZKFileServerRequest.h"

#include <QList>
#include <memory>

class ZKRecentListRequestManager;
using ZKRecentListRequestManagerPtr = std::shared_ptr<ZKRecentListRequestManager>;

class ZKRecentListRequestManager {
public:
    static constexpr qsizetype kMaxBackRequests = 39;
    static constexpr qsizetype kMaxForwardRequests = 40;

    static ZKRecentListRequestManagerPtr manager() { return std::make_shared<ZKRecentListRequestManager>(); }

    // There is a place before the present one.
    bool hasBack() const { return m_back.size() > 1; }
    bool hasForward() const { return !m_forward.isEmpty(); }
    // Records a listing the tab now shows (a reload of the same place adds nothing).
    void addRecent(const ZKFileServerRequestPtr &request);
    // The nearest earlier valid place, the present one going to the forward list; invalid places
    // met on the way are dropped. Null, with both lists as they were, when no earlier place is valid.
    ZKFileServerRequestPtr getBack();
    // The next valid forward place (invalid ones are dropped), or null.
    ZKFileServerRequestPtr getForward();
    void verifyBackButtonRequests();
    void verifyForwardButtonRequests();

    const QList<ZKFileServerRequestPtr> &backButtonRequests() const { return m_back; }
    const QList<ZKFileServerRequestPtr> &forwardButtonRequests() const { return m_forward; }

    // Whether the place still exists (reads the disk).
    static bool isValidRequest(const ZKFileServerRequestPtr &request);

private:
    QList<ZKFileServerRequestPtr> m_back;
    QList<ZKFileServerRequestPtr> m_forward;
    ZKFileServerRequestPtr m_lastBackButtonRequest;
};
