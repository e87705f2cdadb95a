#pragma once
// The worker threads of the listing engine. Jobs that may block on a slow or hung mount run here,
// never on the main thread; results come back with ZKPerform::onMainThread.
//
// The pool is never destroyed: a thread stuck in a read on a hung mount must not make the process
// wait for it when it quits. At quit (ZKShutdown::run) the pool takes no more jobs, drops the
// queued ones and waits a bounded time for the running ones.

#include <QThreadPool>
#include <functional>

namespace ZKListingPool {
// Threads for listing, arranging and detail jobs; a hung mount holds one of them.
constexpr int kMaxJobThreads = 6;
// Queues a job; after the pool has stopped the job is dropped unrun.
void run(std::function<void()> job);
}
