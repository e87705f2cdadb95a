#pragma once
// A busy machine for the benchmarks' `--busy N`: N processes at the benchmark's own niceness, each
// spinning on the CPUs the benchmark may use (they inherit its affinity, so a `taskset` pins them
// with it). They are bounded: each ends by itself after kMaxSeconds, when the benchmark ends (it is
// their parent; they are told by the kernel), and when the load goes out of scope.
//
//   BusyLoad busy(busyArgument(argc, argv));   // before the application is made: it forks

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

class BusyLoad {
public:
    static constexpr int kMaxSeconds = 1800;

    explicit BusyLoad(int processes)
    {
        const pid_t parent = ::getpid();
        for (int i = 0; i < processes; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0)
                spin(parent);
            if (pid > 0)
                m_pids.push_back(pid);
            else
                std::perror("busy loop");
        }
        if (!m_pids.empty())
            std::printf("busy: %zu CPU-bound processes at niceness 0 on the same CPUs\n", m_pids.size());
    }
    ~BusyLoad() { stop(); }
    BusyLoad(const BusyLoad &) = delete;
    BusyLoad &operator=(const BusyLoad &) = delete;

    int count() const { return int(m_pids.size()); }

    void stop()
    {
        for (const pid_t pid : m_pids)
            ::kill(pid, SIGKILL);
        for (const pid_t pid : m_pids)
            ::waitpid(pid, nullptr, 0);
        m_pids.clear();
    }

private:
    [[noreturn]] static void spin(pid_t parent)
    {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(0);   // the parent went before the line above took effect
        struct timespec start {}, now {};
        ::clock_gettime(CLOCK_MONOTONIC, &start);
        volatile unsigned long x = 0;
        for (;;) {
            for (int i = 0; i < 10000000; ++i)
                x = x + 1;
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            if (now.tv_sec - start.tv_sec > kMaxSeconds)
                ::_exit(0);
        }
    }

    std::vector<pid_t> m_pids;
};

// The N of `--busy N` (0 without it), taken out of the arguments.
inline int busyArgument(int &argc, char **argv)
{
    int n = 0;
    int out = 0;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--busy") == 0 && i + 1 < argc) {
            n = std::max(0, std::atoi(argv[++i]));
            continue;
        }
        argv[out++] = argv[i];
    }
    argc = out;
    argv[argc] = nullptr;
    return n;
}
