#pragma once
// How many processors this process may run on: the CPUs of its affinity mask (taskset, cgroup
// cpusets, a container's limit), not the machine's count. Worker pools size themselves by it, so a
// pinned process does not start more threads than it has CPUs to run them. Any thread.

#include <functional>

namespace ZKCPUs {
// The CPUs of the calling thread's affinity mask; at least 1.
int usable();
// Runs `work` on the calling thread and on threads - 1 helper threads at once, and returns when
// all of them have returned (the work shares its parts out itself, for instance through an atomic
// counter).
void runOnThreads(int threads, const std::function<void()> &work);
}
