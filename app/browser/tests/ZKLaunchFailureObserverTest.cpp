/*
 * Posts launch-failure notifications with different lists of items and checks that the question is
 * asked for exactly one failed file, not for several, a folder or an empty list. The handler
 * stores what it is asked about, and since posting calls it at once, the result can be read right
 * after each post.
 */
#include "ZKLaunchFailureObserver.h"

#include "ZKLaunchServices.h"
#include "ZKNotificationCenter.h"
#include "TestDir.h"

#include <gtest/gtest.h>

TEST(ZKLaunchFailureObserverTest, OffersTheQuestionForOneFailedFileOnly)
{
    TestDir d;
    const auto file = ZKFileDesc::descNoResolve(d.file(QStringLiteral("a.bin"), "x"));
    const auto other = ZKFileDesc::descNoResolve(d.file(QStringLiteral("b.bin"), "x"));
    const auto folder = ZKFileDesc::descNoResolve(d.dir(QStringLiteral("f")));
    QList<ZKFileDescPtr> asked;
    ZKLaunchFailureObserver::setAskHandler([&](const ZKFileDescPtr &f, QWidget *window) {
        asked << f;
        EXPECT_EQ(window, nullptr);   // no browser window is key here
    });
    ZKLaunchFailureObserver::install();
    const struct {
        const char *what;
        ZKFileDescList items;
        bool asks;
    } cases[] = {
        {"one file", {file}, true},
        {"two files", {file, other}, false},
        {"a folder", {folder}, false},
        {"nothing", {}, false},
    };
    for (const auto &c : cases) {
        asked.clear();
        ZKNotificationCenter::defaultCenter().post(kLaunchServicesFailedNotification, nullptr,
                                                   {{kLaunchServicesFailedNotification_key, QVariant::fromValue(c.items)}});
        EXPECT_EQ(asked.size(), c.asks ? 1 : 0) << c.what;
        if (c.asks && !asked.isEmpty())
            EXPECT_EQ(asked[0], file) << c.what;
    }
    // The handler refers to the local `asked`, so observer and handler both have to go before this
    // function returns.
    ZKLaunchFailureObserver::uninstall();
    ZKLaunchFailureObserver::setAskHandler(nullptr);
}
