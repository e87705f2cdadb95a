// Preference changes reach their observers as one notification naming the changed key, only for
// the keys asked for, once per change however often a key was asked for.

#include "TestDir.h"
#include "ZKPrefNotificationCenter.h"
#include "ZKUserDefaults.h"

#include <gtest/gtest.h>

TEST(ZKPrefNotificationCenter, NamedKeysAreReportedOncePerChange)
{
    TestDir d;
    ZKUserDefaults defaults(d.abs(QStringLiteral("prefs.plist")));
    defaults.registerDefaults({{QStringLiteral("QOUseSystemColors"), true}});
    ZKPrefNotificationCenter center(defaults);
    center.notifyForDefaults({QStringLiteral("QOUseSystemColors"), QStringLiteral("useCustomWindowGradient")});
    center.notifyForDefaults({QStringLiteral("useCustomWindowGradient")});   // asked again: still one report

    QList<QStringList> heard;
    auto obs = ZKNotificationCenter::defaultCenter().addObserver(kZKPreferencesModifiedNotification, &center,
                                                                 [&](const ZKNotification &n) { heard << n.changedKeys(); });
    defaults.setBool(QStringLiteral("useCustomWindowGradient"), true);
    defaults.setBool(QStringLiteral("useCustomWindowGradient"), true);   // no change, no report
    defaults.setBool(QStringLiteral("someOtherKey"), true);
    defaults.removeObjectForKey(QStringLiteral("QOUseSystemColors"));    // nothing stored: no change
    defaults.setBool(QStringLiteral("QOUseSystemColors"), false);
    ASSERT_EQ(heard, (QList<QStringList>{{"useCustomWindowGradient"}, {"QOUseSystemColors"}}));

    ZKNotification n{kZKPreferencesModifiedNotification, &center, {{kZKChangedKeys, QStringList{"QOUseSystemColors"}}}};
    EXPECT_TRUE(ZKPrefNotificationCenter::isPreferenceChanged(n, QStringLiteral("QOUseSystemColors")));
    EXPECT_FALSE(ZKPrefNotificationCenter::isPreferenceChanged(n, QStringLiteral("useCustomWindowGradient")));
}
