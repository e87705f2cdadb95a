/*
 * Tests delayed, coalesced, cross-thread and queued calls. Work put off to a later turn needs a
 * running event loop, so the tests spin it with qWaitFor(), which returns once the condition holds
 * or 5 seconds have passed.
 */
#include "ZKPerform.h"
#include "ZKSerialQueue.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>

TEST(ZKPerform, DelayedPerformRunsOnceOnALaterTurn)
{
    int runs = 0;
    ZKPerform::nextTurn(nullptr, [&] { ++runs; });
    EXPECT_EQ(runs, 0);   // never during the current event
    EXPECT_TRUE(QTest::qWaitFor([&] { return (runs) == (1); }, 5000)) << "runs";
    // One more pass gives a mistaken second run the chance to show.
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

TEST(ZKPerform, CancelledOrContextGoneNeverRuns)
{
    int runs = 0;
    auto h = ZKPerform::afterDelay(nullptr, 0.01, [&] { ++runs; });
    EXPECT_TRUE(h.isPending());
    h.cancel();
    EXPECT_FALSE(h.isPending());
    auto *context = new QObject;
    ZKPerform::afterDelay(context, 0.01, [&] { ++runs; });
    delete context;
    int marker = 0;
    // Due at 0.05 s, after the two calls set for 0.01 s, so a run that should not happen would
    // show before marker is set.
    ZKPerform::afterDelay(nullptr, 0.05, [&] { marker = 1; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return (marker) == (1); }, 5000)) << "marker";
    EXPECT_EQ(runs, 0);
}

TEST(ZKCoalescedPerform, ManySchedulesOneRun)
{
    int runs = 0;
    ZKCoalescedPerform p(0.01, [&] { ++runs; });
    for (int i = 0; i < 10; ++i)
        p.schedule();
    EXPECT_TRUE(p.isPending());
    EXPECT_TRUE(QTest::qWaitFor([&] { return (runs) == (1); }, 5000)) << "runs";
    EXPECT_FALSE(p.isPending());
    p.schedule();
    // Runs the pending call at once, without waiting out the 0.01 s.
    p.flush();
    EXPECT_EQ(runs, 2);
    p.flush();   // nothing pending: nothing runs
    EXPECT_EQ(runs, 2);
}

TEST(ZKPerform, OnMainThreadFromAWorker)
{
    std::atomic<bool> onMain{false};
    bool ran = false;
    {
        ZKSerialQueue q(QStringLiteral("test"));
        q.async([&] {
            ZKPerform::onMainThread([&] {
                onMain = ZKPerform::isMainThread();
                ran = true;
            });
        });
        // Waits for the job on the queue; the call it handed to the main thread may still be
        // outstanding, hence the wait below.
        q.drain();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return bool(ran); }, 5000));
    EXPECT_TRUE(onMain);
}

TEST(ZKSerialQueue, RunsInOrderAndDrains)
{
    std::vector<int> order;
    ZKSerialQueue q(QStringLiteral("order"));
    for (int i = 0; i < 100; ++i)
        q.async([&order, i] { order.push_back(i); });
    // The vector has no lock, so it is read only after drain() has waited for the 100 jobs.
    q.drain();
    ASSERT_EQ(order.size(), 100u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}
