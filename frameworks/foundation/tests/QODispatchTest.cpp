#include "QODispatch.h"

#include "ZKException.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace {
// Holds a work function until the test lets it go.
class Gate {
public:
    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_entered = true;
        m_cv.wait(lock, [this] { return m_open; });
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }
    bool entered()
    {
        std::lock_guard lock(m_mutex);
        return m_entered;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
    bool m_entered = false;
};

bool waitFor(const std::function<bool()> &condition) { return QTest::qWaitFor(condition, 10000); }

// What ran, in order, as the main thread saw it.
struct Log {
    std::mutex mutex;
    QStringList entries;
    void add(const QString &e)
    {
        std::lock_guard lock(mutex);
        entries << e;
    }
    QStringList get()
    {
        std::lock_guard lock(mutex);
        return entries;
    }
};
} // namespace

TEST(QODispatchTest, PlainInitRaises)
{
    EXPECT_THROW(QODispatch(), ZKException);
}

TEST(QODispatchTest, WorkRunsOffTheMainThreadAndCompletesOnIt)
{
    QODispatch q(QStringLiteral("com.velnor.Ombrix.Test.queue"));
    EXPECT_TRUE(q.isStopped());
    QThread *workThread = nullptr;
    bool stoppedDuringWork = true;
    int completions = 0;
    QThread *completionThread = nullptr;
    q.dispatchHandler([&] { workThread = QThread::currentThread(); stoppedDuringWork = q.isStopped(); },
                      [&] { ++completions; completionThread = QThread::currentThread(); });
    ASSERT_TRUE(waitFor([&] { return completions == 1; }));
    EXPECT_NE(workThread, QCoreApplication::instance()->thread());
    EXPECT_EQ(completionThread, QCoreApplication::instance()->thread());
    EXPECT_FALSE(stoppedDuringWork);
    EXPECT_TRUE(q.isStopped());
    EXPECT_EQ(q.label(), QStringLiteral("com.velnor.Ombrix.Test.queue"));
}

// A newer request supersedes the running one, and waiting requests collapse to the newest.
TEST(QODispatchTest, NewerRequestsSupersedeAndWaitingOnesCollapse)
{
    QODispatch q(QStringLiteral("test"));
    Gate gate;
    Log log;
    std::atomic<bool> sawStop{false};
    q.dispatchHandler([&] { gate.wait(); sawStop = q.isStopped(); log.add(QStringLiteral("work A")); },
                      [&] { log.add(QStringLiteral("done A")); });
    ASSERT_TRUE(waitFor([&] { return gate.entered(); }));
    EXPECT_FALSE(q.isStopped());
    q.dispatchHandler([&] { log.add(QStringLiteral("work B")); }, [&] { log.add(QStringLiteral("done B")); });
    EXPECT_TRUE(q.isStopped());   // the running work can see it has been superseded
    q.dispatchHandler([&] { log.add(QStringLiteral("work C")); }, [&] { log.add(QStringLiteral("done C")); });
    gate.open();
    ASSERT_TRUE(waitFor([&] { return log.get().contains(QStringLiteral("done C")); }));
    EXPECT_TRUE(sawStop);
    EXPECT_EQ(log.get(), (QStringList{QStringLiteral("work A"), QStringLiteral("work C"), QStringLiteral("done C")}));
}

// Stopping drops the running request's completion and the waiting request; later requests run.
TEST(QODispatchTest, StoppingDropsRunningAndWaitingCompletions)
{
    QODispatch q(QStringLiteral("test"));
    Gate gate;
    Log log;
    q.dispatchHandler([&] { gate.wait(); }, [&] { log.add(QStringLiteral("done A")); });
    ASSERT_TRUE(waitFor([&] { return gate.entered(); }));
    q.dispatchHandler([&] { log.add(QStringLiteral("work B")); }, [&] { log.add(QStringLiteral("done B")); });
    q.setStopped(true);
    gate.open();
    q.dispatchHandler([&] { log.add(QStringLiteral("work D")); }, [&] { log.add(QStringLiteral("done D")); });
    ASSERT_TRUE(waitFor([&] { return log.get().contains(QStringLiteral("done D")); }));
    EXPECT_EQ(log.get(), (QStringList{QStringLiteral("work D"), QStringLiteral("done D")}));
}

// A completion already on its way to the main thread is dropped when the queue stops or its
// context goes away before it runs.
TEST(QODispatchTest, CompletionsDoNotReachWhatHasGone)
{
    struct Case {
        const char *what;
        bool stop;
        bool deleteContext;
        bool destroyQueue;
    };
    for (const Case &c : {Case{"stopped", true, false, false}, Case{"context deleted", false, true, false},
                          Case{"queue destroyed", false, false, true}}) {
        SCOPED_TRACE(c.what);
        auto q = std::make_unique<QODispatch>(QStringLiteral("test"));
        auto *pane = new QObject;
        QPointer<QObject> guard(pane);
        std::atomic<bool> worked{false};
        bool completed = false;
        q->dispatchHandler([&] { worked = true; }, [&] { completed = true; }, pane);
        // Without running the event loop, wait until the work is done and its completion posted.
        while (!worked || !q->isStopped())
            QThread::yieldCurrentThread();
        if (c.stop)
            q->setStopped(true);
        if (c.deleteContext)
            delete pane;
        if (c.destroyQueue) {
            q.reset();   // returns after the completion was posted
            QCoreApplication::sendPostedEvents();
        } else {
            // A later request's completion runs after everything the earlier one posted.
            bool probed = false;
            q->dispatchHandler([] {}, [&] { probed = true; });
            ASSERT_TRUE(waitFor([&] { return probed; }));
        }
        EXPECT_FALSE(completed);
        delete guard.data();
    }
}

TEST(QODispatchTest, DestroyingWaitsForTheRunningWorkWhichSeesTheStop)
{
    std::atomic<bool> started{false};
    std::atomic<bool> stoppedSeen{false};
    std::atomic<bool> returned{false};
    {
        QODispatch q(QStringLiteral("test"));
        q.dispatchHandler([&] {
            started = true;
            while (!q.isStopped())
                QThread::yieldCurrentThread();
            stoppedSeen = true;
            returned = true;
        }, [] {});
        ASSERT_TRUE(waitFor([&] { return started.load(); }));
    }
    EXPECT_TRUE(stoppedSeen);
    EXPECT_TRUE(returned);
}
