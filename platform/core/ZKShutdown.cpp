/*
 * Collects stop functions and runs them once, last added first, against one shared deadline.
 * s_started is checked under the mutex, so a hook is either in the list run() takes or called at
 * once by addHook().
 */
#include "ZKShutdown.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace {
std::mutex s_mutex;
std::vector<ZKShutdown::Hook> s_hooks;
std::atomic<bool> s_started{false};
bool s_result = true;
} // namespace

void ZKShutdown::addHook(Hook hook)
{
    {
        std::lock_guard lock(s_mutex);
        if (!s_started.load()) {
            s_hooks.push_back(std::move(hook));
            return;
        }
    }
    hook(Clock::now());
}

bool ZKShutdown::run(std::chrono::milliseconds maxWait)
{
    std::vector<Hook> hooks;
    {
        std::lock_guard lock(s_mutex);
        if (s_started.exchange(true))
            return s_result;
        hooks.swap(s_hooks);
    }
    const Deadline until = Clock::now() + maxWait;
    bool all = true;
    // The hook stands before `&& all`, so an earlier false never skips it.
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it)
        all = (*it)(until) && all;
    std::lock_guard lock(s_mutex);
    s_result = all;
    return all;
}

bool ZKShutdown::isShuttingDown()
{
    return s_started.load();
}
