/*
 * Tests who keeps an object alive and when access to it ends, for the singleton, the proxy and the
 * retain manager. The manager is a shared instance, so the count checks hold only if nothing else
 * is still retained in it.
 */
#include "ZKException.h"
#include "ZKProxy.h"
#include "ZKRetainUntilDoneMgr.h"
#include "ZKSingleton.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace {
struct Counter : ZKSingleton<Counter> {
    int value = 0;
};
} // namespace

TEST(ZKSingleton, OneInstanceCreatedOnFirstUse)
{
    Counter::sharedInstance().value = 5;
    EXPECT_EQ(&Counter::sharedInstance(), &Counter::sharedInstance());
    EXPECT_EQ(Counter::sharedInstance().value, 5);
}

TEST(ZKProxy, AnswersNothingOnceInvalidated)
{
    int owner = 1;
    auto proxy = ZKProxy<int>::proxy(&owner);
    auto childsCopy = proxy;
    EXPECT_EQ(childsCopy->object(), &owner);
    proxy->invalidate();
    EXPECT_EQ(childsCopy->object(), nullptr);
}

TEST(ZKRetainUntilDoneMgr, KeepsObjectsAliveUntilReleased)
{
    auto &mgr = ZKRetainUntilDoneMgr::sharedInstance();
    std::weak_ptr<int> weak;
    {
        auto task = std::make_shared<int>(7);
        weak = task;
        mgr.retain(task);
    }
    EXPECT_FALSE(weak.expired());
    // The pointer from lock() lives until the end of this statement, so it cannot keep the value
    // alive at the next check.
    mgr.release(weak.lock().get());
    EXPECT_TRUE(weak.expired());

    QPointer<QObject> window = new QObject;
    mgr.retain(window.data());
    EXPECT_TRUE(mgr.isRetained(window.data()));
    mgr.release(window.data());
    // The window need not be gone when release() returns, so this waits for it while events run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bool(window.isNull()); }, 5000));
    EXPECT_EQ(mgr.count(), 0u);

    // Deleted by someone else: forgotten, not deleted twice.
    auto *other = new QObject;
    mgr.retain(other);
    delete other;
    EXPECT_EQ(mgr.count(), 0u);
}
