#include "testing/fault_hooks.h"

#include <memory>

namespace testing_support {

FaultHook FailFirstOpen(DWORD error) {
    auto opened = std::make_shared<bool>(false);
    return [opened, error](FileOperation operation, const std::wstring&) -> DWORD {
        if (operation != FileOperation::Open || *opened) {
            return 0;
        }
        *opened = true;
        return error;
    };
}

}  // namespace testing_support
