// Fault hooks for tests, installed for one scope.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/fault_injection.h"

namespace testing_support {

// Installs a fault hook for the life of the object, also when the test fails early.
class ScopedFaultHook {
  public:
    explicit ScopedFaultHook(FaultHook hook) { SetFaultHook(std::move(hook)); }
    ~ScopedFaultHook() { SetFaultHook({}); }
    ScopedFaultHook(const ScopedFaultHook&) = delete;
    ScopedFaultHook& operator=(const ScopedFaultHook&) = delete;
};

// A hook that fails the first open of any file with `error` and lets everything else run.
// CFileEntry::Load opens for the digest first, so a large file is measured without being
// read.
FaultHook FailFirstOpen(DWORD error);

// What another program does to a file while it is read, in ChangeDuringReads.
enum class ReadChange {
    // Nothing.
    none,
    // Changes the first byte and appends one: the length tells.
    grow,
    // Changes the first byte and puts the write time back: the length, the write time and
    // the identity stay as they were, as after a write through a shared mapping.
    hidden,
};

// How often ChangeDuringReads saw its file opened and changed it.
struct ChangeCounts {
    std::atomic<int> opens{0};
    std::atomic<int> changes{0};
};

// A hook that changes the file at `path` in the middle of each read of it: at the second
// read after its n-th open, once the first chunk has been read, it makes `changes[n - 1]`
// (the last of `changes` for every later open). Counts in `counts`. Lets every operation
// run. Safe to call from several threads.
FaultHook ChangeDuringReads(std::wstring path, std::vector<ReadChange> changes,
                            std::shared_ptr<ChangeCounts> counts);

}  // namespace testing_support
