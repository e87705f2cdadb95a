#pragma once
// The back/forward history of one tab: the listings it has shown (oldest first, the last is the
// present place) and the places one can go forward to. Main thread only.
//
// A place is valid while its folder still exists (the computer root always is).

#include "ZKFileServerRequest.h"

#include <QList>
#include <functional>
#include <memory>

class ZKRecentListRequestManager;
class QAction;
class QMenu;
class QWidget;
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
    // The request the last step answered, until the next listing is recorded.
    const ZKFileServerRequestPtr &lastBackButtonRequest() const { return m_lastBackButtonRequest; }

    // The back (`back`) or forward history as a new menu, newest first, without the present place;
    // places that are gone are dropped first. Each item carries its request (data()) and `action`
    // (ZKMenuItemAction), is never disabled and shows in the small menu font. The caller owns it.
    QMenu *recentMenu(bool back, const QString &action, QWidget *parent = nullptr);
    // An item's title: "Computer" for the computer, the volume's name for "/", else the full path.
    static QString menuTitle(const ZKFileServerRequestPtr &request);
    static ZKFileServerRequestPtr requestOfMenuItem(const QAction *item);

    const QList<ZKFileServerRequestPtr> &backButtonRequests() const { return m_back; }
    const QList<ZKFileServerRequestPtr> &forwardButtonRequests() const { return m_forward; }

    // Whether the place still exists. The disk is read on a worker: a place that does not answer
    // within kValidityDeadlineMsec (a mount that stopped answering) counts as valid, so the window
    // never waits on it longer.
    static bool isValidRequest(const ZKFileServerRequestPtr &request);
    // The same for several places at once, with one deadline for all of them.
    static QList<bool> validity(const QList<ZKFileServerRequestPtr> &requests);
    static constexpr int kValidityDeadlineMsec = 250;
    // Replaces the disk check (null: back to it); for tests.
    static void setValidityCheck(std::function<bool(const ZKFileServerRequestPtr &)> check);

private:
    QList<ZKFileServerRequestPtr> m_back;
    QList<ZKFileServerRequestPtr> m_forward;
    ZKFileServerRequestPtr m_lastBackButtonRequest;
};
