// An exception raised in a task process reaches the user as an alert naming it and the process.
#include "OmbrixProcess.h"
#include "ZKPluginHost.h"
#include "ZKSimpleAlert.h"

#include <gtest/gtest.h>

TEST(OmbrixProcess, ATaskProcessExceptionIsShownWithItsNameReasonAndProcess)
{
    QList<ZKSimpleAlert::Alert> alerts;
    ZKSimpleAlert::setPresenter([&](const ZKSimpleAlert::Alert &a) { alerts << a; });
    OmbrixProcess::installTaskCrashAlert();
    ASSERT_TRUE(ZKPluginHost::crashReporter());
    ZKPluginHost::crashReporter()(ZKCodecException{QStringLiteral("NSRangeException"), QStringLiteral("index 4 beyond bounds")}, 4242);
    ZKSimpleAlert::setPresenter({});
    ZKPluginHost::setCrashReporter(nullptr);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].message, QStringLiteral("A file operation stopped because of an internal error."));
    EXPECT_EQ(alerts[0].subMessage, QStringLiteral("NSRangeException (process 4242): index 4 beyond bounds"));
}
