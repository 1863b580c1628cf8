#include <windows.h>

#include "framework/path.h"
#include "framework/profile.h"

std::wstring ReadProfileString(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                               const wchar_t* defaultValue) {
    // A relative name would be looked up in the Windows folder.
    const std::wstring path = GetFullPath(file);
    std::wstring value(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetPrivateProfileStringW(section, key, defaultValue, value.data(),
                                     static_cast<DWORD>(value.size()), path.c_str());
        // A value that fills the buffer to its last character may have been cut.
        if (length + 1 < value.size()) {
            value.resize(length);
            return value;
        }
        value.resize(value.size() * 2);
    }
}

bool WriteProfileString(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                        const std::wstring& value) {
    const std::wstring path = GetFullPath(file);
    return WritePrivateProfileStringW(section, key, value.c_str(), path.c_str()) != FALSE;
}
