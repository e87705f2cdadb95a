#include "ZKListingPool.h"

#include "ZKShutdown.h"

#include <cerrno>
#include <mutex>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Niceness is the thread's own on Linux (the id given is the thread's).
void makeThisThreadNicer()
{
    const id_t self = id_t(::gettid());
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
        static thread_local const bool nicer = (makeThisThreadNicer(), true);
        Q_UNUSED(nicer)
        job();
    });
}
