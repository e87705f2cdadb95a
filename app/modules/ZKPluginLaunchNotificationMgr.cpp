/*
 * Turns a posted notification into a custom icon change: the constructor subscribes, and the
 * handler checks the user info before passing the item to ZKFileActions, logging whatever fails a
 * check.
 */
#include "ZKPluginLaunchNotificationMgr.h"

#include "ZKFileActions.h"
#include "ZKFileDesc.h"
#include "ZKLog.h"

ZKPluginLaunchNotificationMgr &ZKPluginLaunchNotificationMgr::sharedInstance()
{
    static ZKPluginLaunchNotificationMgr *shared = new ZKPluginLaunchNotificationMgr;   // never destroyed
    return *shared;
}

// The callback captures this, which stays valid because sharedInstance() never deletes the object.
ZKPluginLaunchNotificationMgr::ZKPluginLaunchNotificationMgr()
    : m_observation(ZKNotificationCenter::defaultCenter().addObserver(
          kZKPluginLaunchNotificationName, nullptr, [this](const ZKNotification &n) { pluginLaunchNotification(n); }))
{
}

void ZKPluginLaunchNotificationMgr::pluginLaunchNotification(const ZKNotification &n)
{
    const QVariant action = n.userInfo.value(QStringLiteral("action"));
    const QVariant path = n.userInfo.value(QStringLiteral("path"));
    // The types are tested first because toString() also converts other types: a number 5 would
    // otherwise pass as the path "5".
    if (action.typeId() == QMetaType::QString && action.toString() == QStringLiteral("setIcon")
        && path.typeId() == QMetaType::QString && !path.toString().isEmpty()) {
        const ZKFileDescPtr item = ZKFileDesc::descNoResolve(path.toString());
        if (item && item->isValid()) {
            // A missing "icnsData" is not rejected: it arrives here as an empty QByteArray.
            ZKFileActions::setCustomIcon(item, n.userInfo.value(QStringLiteral("icnsData")).toByteArray(), nullptr);
            return;
        }
    }
    ZKLog("ZKPluginLaunchNotificationMgr", "pluginLaunchNotification:", QStringLiteral("bad params in pluginLaunchNotification:"));
}
