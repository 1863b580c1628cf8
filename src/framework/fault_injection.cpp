/*
 * Keeps one hook for the whole process in a function-local static, built at first use; a nonzero
 * answer from it also becomes the last error.
 */
#include "framework/fault_injection.h"

#include <utility>

namespace {

FaultHook& Hook() {
    static FaultHook hook;
    return hook;
}

}  // namespace

void SetFaultHook(FaultHook hook) {
    Hook() = std::move(hook);
}

DWORD InjectedFault(FileOperation operation, const std::wstring& path) {
    const FaultHook& hook = Hook();
    if (!hook) {
        return ERROR_SUCCESS;
    }
    const DWORD error = hook(operation, path);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
    }
    return error;
}
