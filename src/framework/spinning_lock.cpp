#include "framework/spinning_lock.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// How many times the lock is tried before the thread sleeps, and how many pause
// instructions lie between two tries: on x86 together a few microseconds, longer than the
// holders' turns but shorter than a wake-up. Elsewhere the tries follow each other.
constexpr int kTries = 20;
constexpr int kPausesBetween = 8;

// Tells the processor that the thread is waiting for another, which frees its core's
// resources to that other where they share the core.
void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

}  // namespace

std::unique_lock<std::mutex> LockSpinning(std::mutex& mutex) {
    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (mutex.try_lock()) {
            return std::unique_lock<std::mutex>(mutex, std::adopt_lock);
        }
        for (int pause = 0; pause < kPausesBetween; ++pause) {
            Pause();
        }
    }
    return std::unique_lock<std::mutex>(mutex);
}
