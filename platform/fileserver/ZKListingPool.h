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
// The pool's threads, and the threads its jobs start (they inherit both), run in the batch class and
// a little nicer than the process. A big folder's read keeps every CPU the process may use busy,
// and the main thread must still get one soon when it wakes to take a result: the batch class
// marks the readers as the CPU-bound threads they are (they never preempt a thread that wakes),
// and the small niceness gives the main thread the larger share of a CPU it shares with one. Not
// more: beside other programs at the process's niceness a read 5 nicer got a quarter of a CPU per
// thread, and four busy programs made a 100,000-item folder's read four to seven times slower.
constexpr int kJobNiceness = 2;
// Gives the calling thread the pool's scheduling class and niceness (threads of walks that run
// beside the pool, such as the size walker's).
void becomeJobThread();
// Queues a job; after the pool has stopped the job is dropped unrun.
void run(std::function<void()> job);
}
