#include "framework/processors.h"

#include <gtest/gtest.h>

#include <thread>

#ifndef _WIN32
#include <sched.h>
#endif

namespace {

TEST(ProcessorsTest, CountsNoMoreThanTheMachineHas) {
    const unsigned usable = UsableProcessorCount();
    EXPECT_GE(usable, 1u);
    if (std::thread::hardware_concurrency() != 0) {
        EXPECT_LE(usable, std::thread::hardware_concurrency());
    }
}

#ifndef _WIN32
// `taskset -c N` gives the process a mask of one processor; a thread of ours with such a
// mask must be told 1, not the machine's count.
TEST(ProcessorsTest, FollowsTheAffinityMask) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int first = 0;
    while (!CPU_ISSET(first, &allowed)) {
        ++first;
    }
    unsigned seen = 0;
    std::thread pinned([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (::sched_setaffinity(0, sizeof one, &one) == 0) {
            seen = UsableProcessorCount();
        }
    });
    pinned.join();
    EXPECT_EQ(seen, 1u);
}
#endif

}  // namespace
