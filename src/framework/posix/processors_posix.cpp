/*
 * Counts usable processors from the affinity mask, lowered to any cgroup quota.
 */
#include <sched.h>

#include <algorithm>
#include <thread>

#include "framework/posix/cpu_quota.h"
#include "framework/processors.h"

unsigned UsableProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    unsigned processors = ::sched_getaffinity(0, sizeof set, &set) == 0
                              ? static_cast<unsigned>(CPU_COUNT(&set))
                              : std::thread::hardware_concurrency();
    if (const std::optional<unsigned> quota = ProcessorsInCgroupQuota()) {
        processors = std::min(processors, *quota);
    }
    // hardware_concurrency() may return 0 when the count is unknown, and the result must stay at
    // least 1.
    return std::max(1u, processors);
}
