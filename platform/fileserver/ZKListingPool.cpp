#include "ZKListingPool.h"

#include "ZKShutdown.h"

#include <mutex>
#include <sched.h>

namespace {

// The scheduling class is the thread's own on Linux (0 names the calling thread); its niceness
// stays what it was.
void makeThisThreadABatchThread()
{
    const struct sched_param none {};
    ::sched_setscheduler(0, SCHED_BATCH, &none);
}

std::mutex s_mutex;
bool s_stopped = false;   // under s_mutex

QThreadPool *pool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;   // never deleted, see the header
        p->setMaxThreadCount(ZKListingPool::kMaxJobThreads);
        p->setExpiryTimeout(30000);
        ZKShutdown::addHook([p](ZKShutdown::Deadline until) {
            {
                std::lock_guard lock(s_mutex);
                s_stopped = true;
            }
            p->clear();
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - ZKShutdown::Clock::now());
            return p->waitForDone(int(qMax<qint64>(0, left.count())));
        });
        return p;
    }();
    return pool;
}

} // namespace

void ZKListingPool::run(std::function<void()> job)
{
    QThreadPool *p = pool();
    std::lock_guard lock(s_mutex);
    if (s_stopped)
        return;
    p->start([job = std::move(job)] {
        static thread_local const bool batch = (makeThisThreadABatchThread(), true);
        Q_UNUSED(batch)
        job();
    });
}
