#include "ZKCPUs.h"

#include <sched.h>
#include <thread>
#include <vector>

int ZKCPUs::usable()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return n;
    }
    // The mask cannot be read (more CPUs than a cpu_set_t holds): the machine's count.
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? int(n) : 1;
}

void ZKCPUs::runOnThreads(int threads, const std::function<void()> &work)
{
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread &t : helpers)
        t.join();
}
