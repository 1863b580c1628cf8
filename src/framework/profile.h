// Profile strings: keys in sections of an INI settings file.
#pragma once

#include <string>

// Returns the value of `key` in `section` of the INI file `file`, or `defaultValue` when the
// file, the section or the key does not exist. Section and key names are compared without
// case.
std::wstring ReadProfileString(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                               const wchar_t* defaultValue);

// Sets `key` in `section` of the INI file `file` to `value`, creating the file, the section
// or the key as needed and keeping every other line. Returns false, with the last error set,
// when the file cannot be written.
bool WriteProfileString(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                        const std::wstring& value);
