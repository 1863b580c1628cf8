/*
 * Turns a Windows error code into the system's message, or into "error " and the number when there
 * is none.
 */
#include <windows.h>

#include <string>

#include "framework/system_error.h"

std::wstring GetSystemErrorText(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text;
    if (length > 0 && buffer) {
        text.assign(buffer, length);
        // System messages end in a line break, which would split the caller's line.
        while (!text.empty() &&
               (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
            text.pop_back();
        }
    }
    // The buffer came from FormatMessageW; when that failed it is still null, which LocalFree
    // accepts.
    LocalFree(buffer);
    return text.empty() ? L"error " + std::to_wstring(error) : text;
}
