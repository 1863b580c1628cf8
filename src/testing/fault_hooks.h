// Fault hooks for tests, installed for one scope.
#pragma once

#include <utility>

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

}  // namespace testing_support
