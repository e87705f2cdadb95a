#pragma once
// Waits for an action token's notification (for tests of targets that link the plug-in host).

#include "ZKActionToken.h"
#include "ZKNotificationCenter.h"

#include <QTest>

// The name of the token's notification ("kActionTokenNotificationName" or
// "kActionTokenFailedNotificationName"), or an empty string when none came in time.
inline QString waitForActionToken(const ZKActionTokenPtr &token, int ms = 30000)
{
    QString name;
    auto record = [&](const ZKNotification &n) {
        if (ZKActionTokenFromUserInfo(n.userInfo) == token)
            name = n.name;
    };
    ZKObservation ok = ZKNotificationCenter::defaultCenter().addObserver(kActionTokenNotificationName, nullptr, record);
    ZKObservation failed = ZKNotificationCenter::defaultCenter().addObserver(kActionTokenFailedNotificationName, nullptr, record);
    (void)QTest::qWaitFor([&] { return !name.isEmpty(); }, ms);
    return name;
}
