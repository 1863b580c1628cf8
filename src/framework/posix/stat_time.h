// File times of stat as FILETIME.
#pragma once

#include <sys/stat.h>

#include "framework/platform_types.h"

// The last-write time in `status` as 100-nanosecond ticks since 1601-01-01 UTC.
inline FILETIME LastWriteTimeOf(const struct stat& status) {
    // Seconds from 1601-01-01 to 1970-01-01.
    constexpr long long kEpochDifference = 11644473600LL;
    const unsigned long long ticks =
        static_cast<unsigned long long>(status.st_mtim.tv_sec + kEpochDifference) * 10000000ULL +
        static_cast<unsigned long long>(status.st_mtim.tv_nsec) / 100;
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}
