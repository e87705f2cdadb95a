#pragma once
// The worker threads of the listing engine. Jobs that may block on a slow or hung mount run here,
// never on the main thread; results come back with ZKPerform::onMainThread.
//
// The pool is never destroyed: a thread stuck in a read on a hung mount must not make the process
// wait for it when it quits.

#include <QThreadPool>
#include <functional>

namespace ZKListingPool {
// Threads for listing, arranging and detail jobs; a hung mount holds one of them.
constexpr int kMaxJobThreads = 6;
void run(std::function<void()> job);
}
