#pragma once
// Custom icons asked for by modules and plug-ins: the in-process notification
// kZKPluginLaunchNotificationName with {"action": "setIcon", "path": a string, "icnsData": icon
// family data}, posted by any sender, gives the item at that path (links not followed) the icon,
// through the utility task. A notification that asks for anything else, names no path or an item
// that is not there is logged and changes nothing. Main thread only.

#include "ZKNotificationCenter.h"

inline const QString kZKPluginLaunchNotificationName = QStringLiteral("ZKPluginLaunchNotificationMgr");

class ZKPluginLaunchNotificationMgr {
public:
    // Made, and observing, on first use; it lives until the process ends.
    static ZKPluginLaunchNotificationMgr &sharedInstance();

    void pluginLaunchNotification(const ZKNotification &n);

private:
    ZKPluginLaunchNotificationMgr();
    ZKObservation m_observation;
};
