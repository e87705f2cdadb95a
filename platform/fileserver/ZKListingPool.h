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
// The pool's threads, and the threads its jobs start (they inherit it), run in the batch class at
// the process's own niceness. A big folder's read keeps every CPU the process may use busy, and
// the main thread must still get one at once when it wakes to take a result: the batch class marks
// the readers as the CPU-bound threads they are, so the scheduler serves a thread that wakes ahead
// of them and they never preempt one. They are not made nicer: beside other programs at the same
// niceness a nicer read handed them the CPUs (four busy programs made a 100,000-item folder's read
// four to seven times slower, `ls -l` less than three).
// Queues a job; after the pool has stopped the job is dropped unrun.
void run(std::function<void()> job);
}
