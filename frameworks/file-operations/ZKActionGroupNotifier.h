#pragma once
// Knows which runs belong to which action token's group and tells when the last of a group ends:
// it posts "kActionTokenNotificationName" (the token completed successfully, then plays its
// sound) or "kActionTokenFailedNotificationName", object none, user info {"kActionTokenKey":
// token}, on the default notification centre, and forgets the group. Main thread only.
//
// One per process, sharedNotifier(): the file-operation managers register their runs with it.

#include "ZKActionToken.h"
#include "ZKSystemSound.h"

#include <QHash>
#include <QSet>
#include <functional>
#include <memory>

class ZKActionGroup {
public:
    static std::shared_ptr<ZKActionGroup> actionGroup(ZKActionTokenPtr token);
    const ZKActionTokenPtr &actionToken() const { return m_token; }
    const QSet<quint64> &set() const { return m_set; }
    void add(quint64 runID) { m_set.insert(runID); }
    void remove(quint64 runID) { m_set.remove(runID); }
    qsizetype count() const { return m_set.size(); }

private:
    ZKActionTokenPtr m_token;
    QSet<quint64> m_set;
};

class ZKActionGroupNotifier {
public:
    static ZKActionGroupNotifier &sharedNotifier();

    // A null token is ignored (an operation without a token has no notification).
    void addPlugin(quint64 runID, const ZKActionTokenPtr &token);
    // Every run that ends is told here, registered or not.
    void pluginFinished(quint64 runID);
    void sendNotification(const std::shared_ptr<ZKActionGroup> &group);
    void removeGroup(const std::shared_ptr<ZKActionGroup> &group);
    const QHash<quint64, std::shared_ptr<ZKActionGroup>> &actionGroups() const { return m_groups; }

private:
    QHash<quint64, std::shared_ptr<ZKActionGroup>> m_groups;
};
