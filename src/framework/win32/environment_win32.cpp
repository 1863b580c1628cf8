/*
 * Wraps the C runtime's environment lookup: an unset variable gives nullopt, and an unset profile
 * variable an empty home folder.
 */
#include <cstdlib>

#include "framework/environment.h"

std::optional<std::wstring> GetEnvironmentText(const wchar_t* name) {
    const wchar_t* value = _wgetenv(name);
    if (!value) {
        return std::nullopt;
    }
    return std::wstring(value);
}

std::wstring GetHomeFolder() {
    return GetEnvironmentText(L"USERPROFILE").value_or(L"");
}
