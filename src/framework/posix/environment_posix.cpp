/*
 * Reads environment variables as wide text; an unset variable gives nothing, but an unset HOME
 * gives an empty folder.
 */
#include <cstdlib>

#include "framework/environment.h"
#include "framework/text.h"

std::optional<std::wstring> GetEnvironmentText(const wchar_t* name) {
    const char* value = std::getenv(Utf8FromWide(name).c_str());
    if (!value) {
        return std::nullopt;
    }
    return WideFromUtf8(value);
}

std::wstring GetHomeFolder() {
    return GetEnvironmentText(L"HOME").value_or(L"");
}
