/*
 * Tracks the runs still open in each token group and announces the group when none is left.
 * addPlugin() files a run under its token's group, pluginFinished() takes it out of the groups
 * that hold it, and sendNotification() asks the token whether it succeeded. A run's result must
 * therefore be in the token before its end is reported here.
 */
#include "ZKActionGroupNotifier.h"

#include "ZKNotificationCenter.h"

std::shared_ptr<ZKActionGroup> ZKActionGroup::actionGroup(ZKActionTokenPtr token)
{
    auto g = std::make_shared<ZKActionGroup>();
    g->m_token = std::move(token);
    return g;
}

ZKActionGroupNotifier &ZKActionGroupNotifier::sharedNotifier()
{
    // Never deleted, so static destruction at exit cannot leave a late caller with a dead object.
    static ZKActionGroupNotifier *n = new ZKActionGroupNotifier;
    return *n;
}

void ZKActionGroupNotifier::addPlugin(quint64 runID, const ZKActionTokenPtr &token)
{
    if (!token || runID == 0)
        return;
    // A new group ID inserts a null pointer, filled just below. The token that opens the group is
    // the one announced; a later token with the same ID adds only its run.
    auto &g = m_groups[token->groupID()];
    if (!g)
        g = ZKActionGroup::actionGroup(token);
    g->add(runID);
}

void ZKActionGroupNotifier::pluginFinished(quint64 runID)
{
    // Over a snapshot: posting may start new runs and groups.
    const auto groups = m_groups.values();
    for (const auto &g : groups) {
        if (!g->set().contains(runID))
            continue;
        g->remove(runID);
        sendNotification(g);
    }
}

void ZKActionGroupNotifier::sendNotification(const std::shared_ptr<ZKActionGroup> &group)
{
    if (!group || group->count() != 0)
        return;
    // Forgotten first, so that an observer may reuse the group identifier at once.
    removeGroup(group);
    const ZKActionTokenPtr token = group->actionToken();
    const bool ok = token->completedSuccessfully();
    const QVariantMap info{{kActionTokenKey, QVariant::fromValue(token)}};
    ZKNotificationCenter::defaultCenter().post(ok ? kActionTokenNotificationName : kActionTokenFailedNotificationName,
                                               nullptr, info);
    if (!ok)
        return;
    ZKSystemSound &s = ZKSystemSound::sharedInstance();
    switch (token->sound()) {
    case 1:
    case 2: s.playCopyCompleteSound(); break;
    case 3: s.playMoveToTrashSound(); break;
    case 4: s.playEmptyTrashSound(); break;
    case 5: s.playBezelTickSound(); break;
    default: break;
    }
}

void ZKActionGroupNotifier::removeGroup(const std::shared_ptr<ZKActionGroup> &group)
{
    if (!group)
        return;
    auto it = m_groups.find(group->actionToken()->groupID());
    // The identity check keeps a newer group under the same ID from being erased in place of this
    // one.
    if (it != m_groups.end() && it.value() == group)
        m_groups.erase(it);
}
