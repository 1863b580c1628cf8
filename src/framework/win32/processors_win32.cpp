/*
 * Counts the processors this process may run on: an affinity mask of 0b1011 gives 3, and without a
 * usable mask the hardware's count, at least 1.
 */
#include <windows.h>

#include <algorithm>
#include <bit>
#include <thread>

#include "framework/processors.h"

unsigned UsableProcessorCount() {
    DWORD_PTR processMask = 0;
    DWORD_PTR systemMask = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask) &&
        processMask != 0) {
        return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(processMask)));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}
