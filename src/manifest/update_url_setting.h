// The update URL as a settings file keeps it: the window's settings file beside its
// executable (Tarnvel.exe.ini), or the one that the command line's --settings names. The
// value is COMMONURL in section [COMMON]; both programs read and write it only through here.
#pragma once

#include <string>

inline constexpr wchar_t kUpdateUrlSection[] = L"COMMON";
inline constexpr wchar_t kUpdateUrlKey[] = L"COMMONURL";
// The update URL when no settings file gives one.
inline constexpr wchar_t kDefaultUpdateUrl[] = L"default";

// The update URL in the settings file `path`: its value, or kDefaultUpdateUrl when the file,
// the section or the key does not exist or the file cannot be read.
std::wstring ReadUpdateUrl(const std::wstring& path);

// Why the update URL in the settings file `path` cannot be used, or empty when it can: its
// COMMONURL line holds a control character (a NUL byte included) in its value, which the
// profile functions would cut there or carry into every URL. The file is read as they read
// it: lines ended by CR or LF, the first [COMMON] section and its first COMMONURL key, names
// without ASCII case; UTF-16 when it starts with its byte-order mark, else bytes. Empty too
// when the file cannot be read (ReadUpdateUrl then gives the default).
std::wstring FindUnusableUpdateUrl(const std::wstring& path);

// Stores `url` as the update URL in the settings file `path`, keeping every other line.
// Returns false, with the last error set, when the file cannot be written.
bool WriteUpdateUrl(const std::wstring& path, const std::wstring& url);
