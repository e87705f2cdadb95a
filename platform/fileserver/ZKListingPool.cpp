/*
 * Runs jobs on one lazily created thread pool whose threads lower their own priority first. The
 * stop flag, under the mutex, ties run() to the shutdown hook: once set, new jobs are dropped
 * unrun.
 */
#include "ZKListingPool.h"

#include "ZKShutdown.h"

#include <cerrno>
#include <mutex>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The scheduling class and the niceness are the thread's own on Linux (0, or the thread's id, names
// the calling thread).
void makeThisThreadAReadingThread()
{
    const struct sched_param none {};
    ::sched_setscheduler(0, SCHED_BATCH, &none);
    const id_t self = id_t(::gettid());
    // -1 is both a valid niceness and the error return, so only errno tells them apart.
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, self);
    if (errno == 0)
        ::setpriority(PRIO_PROCESS, self, qMin(19, now + ZKListingPool::kJobNiceness));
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
            // A deadline already past gives 0; a negative timeout would wait without limit.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - ZKShutdown::Clock::now());
            return p->waitForDone(int(qMax<qint64>(0, left.count())));
        });
        return p;
    }();
    return pool;
}

} // namespace

void ZKListingPool::becomeJobThread()
{
    makeThisThreadAReadingThread();
}

void ZKListingPool::run(std::function<void()> job)
{
    QThreadPool *p = pool();
    // Held through start(), so a job is either queued before the hook's clear() or refused.
    std::lock_guard lock(s_mutex);
    if (s_stopped)
        return;
    p->start([job = std::move(job)] {
        // Once per thread: the niceness adds to the current one, so repeating it per job would
        // climb to 19.
        static thread_local const bool batch = (makeThisThreadAReadingThread(), true);
        Q_UNUSED(batch)
        job();
    });
}
