#pragma once
// How many processors this process may run on: the CPUs of its affinity mask (taskset, cgroup
// cpusets, a container's limit), not the machine's count. Worker pools size themselves by it, so a
// pinned process does not start more threads than it has CPUs to run them. Any thread.

namespace ZKCPUs {
// The CPUs of the calling thread's affinity mask; at least 1.
int usable();
}
