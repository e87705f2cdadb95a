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
// The pool's threads, and the threads its jobs start (they inherit it), run this much nicer than
// the process: a big folder's read keeps every CPU the process may use busy, and the main thread
// must still get one at once when it has work (it otherwise shared a CPU with a reader, its turns
// stretched to twice their length). With nothing else to do the jobs run as fast as before.
constexpr int kJobNiceness = 5;
// Queues a job; after the pool has stopped the job is dropped unrun.
void run(std::function<void()> job);
}
