#pragma once
// What the process entry does before the application starts.
//
// The open-file limit: Ombrix watches many folders at once and keeps a descriptor open for each,
// so the soft limit is raised to the hard limit (capped at /proc/sys/fs/nr_open when the hard limit
// is unlimited: the kernel refuses a soft limit above it). A refusal leaves the old limit in force
// with a log line, and start-up goes on.

#include <functional>
#include <optional>
#include <sys/resource.h>

class OmbrixProcess {
public:
    // The system calls the limit change makes, replaceable by tests.
    struct LimitCalls {
        std::function<int(rlimit *)> get;
        std::function<int(const rlimit &)> set;
        std::function<std::optional<rlim_t>()> nrOpen;   // /proc/sys/fs/nr_open, nothing when unreadable
        static LimitCalls system();
    };

    // Raises the soft open-file limit; answers the soft limit in force afterwards (nothing when
    // the limit could not be read).
    static std::optional<rlim_t> raiseOpenFileLimit(const LimitCalls &calls = LimitCalls::system());

    // An exception raised in a task process is shown in an alert naming it and the process.
    static void installTaskCrashAlert();
};
