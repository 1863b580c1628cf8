#include "framework/run_id.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

std::uint32_t ProcessId() {
#ifdef _WIN32
    return static_cast<std::uint32_t>(GetCurrentProcessId());
#else
    return static_cast<std::uint32_t>(getpid());
#endif
}

}  // namespace

std::wstring NewRunId() {
    // The random device, the clock and a counter: two ids of one process differ even where
    // the device repeats itself.
    static std::atomic<std::uint32_t> counter{0};
    std::random_device device;
    const auto ticks =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const std::uint32_t random = device() ^ static_cast<std::uint32_t>(ticks) ^
                                 static_cast<std::uint32_t>(ticks >> 32) ^
                                 (counter.fetch_add(1) * 0x9E3779B9u);
    wchar_t text[17];
    std::swprintf(text, 17, L"%08x%08x", static_cast<unsigned>(ProcessId()),
                  static_cast<unsigned>(random));
    return text;
}
