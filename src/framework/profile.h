// Profile strings: keys in sections of an INI settings file.
#pragma once

#include <string>

#include "framework/platform_types.h"

// <windows.h> maps WriteProfileString to a function of its own; here the name is ours.
#undef WriteProfileString

// Returns the value of `key` in `section` of the INI file `file` (a relative path is taken
// from the current directory), of any length, or `defaultValue` when the file, the section
// or the key does not exist or the file cannot be read. Section and key names are compared
// without case; white space around names and values and one pair of quotes around a value
// are dropped.
std::wstring ReadProfileString(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                               const wchar_t* defaultValue);

// Sets `key` in `section` of the INI file `file` to `value`, creating the file, the section
// or the key as needed and keeping every other line. Returns false, with the last error set,
// when the file cannot be written.
bool WriteProfileString(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                        const std::wstring& value);
