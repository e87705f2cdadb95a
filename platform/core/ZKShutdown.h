#pragma once
// Work that must end before the application object goes away.
//
// Worker threads that call into Qt (the MIME database, posting results to the application object)
// must be stopped and joined while the application still exists: left running, they race its
// destruction and the static teardown after main. A service that starts such threads registers a
// hook the first time it starts one; main runs the hooks once, after the event loop has ended and
// before the application object is destroyed.
//
//   ZKShutdown::addHook([](ZKShutdown::Deadline until) { return pool->stopAndWait(until); });
//   …
//   const bool allStopped = ZKShutdown::run();   // in main, after exec()
//
// A hook stops accepting new work, drops what has not started and waits for what runs, but no
// longer than the deadline (a thread blocked on a hung mount may never come back). It answers
// whether everything it owns has ended.

#include <chrono>
#include <functional>

namespace ZKShutdown {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;
using Hook = std::function<bool(Deadline)>;

// The time all hooks together may wait for running work.
constexpr std::chrono::milliseconds kMaxWait{3000};

// Hooks run in the reverse order of their registration (the last service started stops first).
// A hook added after run() is run at once.
void addHook(Hook hook);

// Runs every hook once; later calls do nothing and answer the first answer. Answers false when
// some work was still running at the deadline: the caller must then end the process without
// destroying the objects that work may still touch.
bool run(std::chrono::milliseconds maxWait = kMaxWait);

// Whether run() has begun: work offered after that is dropped by its service.
bool isShuttingDown();

} // namespace ZKShutdown
