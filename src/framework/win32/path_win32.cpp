/*
 * Turns paths into the forms that Windows calls need and reports where the process runs, with a
 * check for device names beside that. ToNativePath builds on GetFullPath and adds a prefix only to
 * long paths. The functions that ask Windows for a path start with MAX_PATH characters and repeat
 * the call with a larger buffer until the text fits.
 */
#include <windows.h>

#include <string>

#include "framework/path.h"
#include "framework/win32/native_path.h"

const wchar_t kPathSeparator = L'\\';

namespace {

wchar_t UpperAscii(wchar_t c) {
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

// Whether `text` is `word` with ASCII letters in any case.
bool IsWord(std::wstring_view text, std::wstring_view word) {
    if (text.size() != word.size()) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (UpperAscii(text[i]) != word[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool IsReservedFileName(std::wstring_view name) {
    // Only the part before the first dot or colon counts, without trailing spaces: "nul .txt" is
    // cut to "nul " and then to "nul", which is reserved.
    std::wstring_view base = name.substr(0, name.find_first_of(L".:"));
    while (!base.empty() && base.back() == L' ') {
        base.remove_suffix(1);
    }
    for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL"}) {
        if (IsWord(base, device)) {
            return true;
        }
    }
    if (base.size() != 4) {
        return false;
    }
    const wchar_t digit = base[3];
    // The superscript digits one, two and three count as well; COM0 does not match, and COM10 is
    // already out by its length.
    const bool isDigit = (digit >= L'1' && digit <= L'9') || digit == L'\u00B9' ||
                         digit == L'\u00B2' || digit == L'\u00B3';
    return isDigit && (IsWord(base.substr(0, 3), L"COM") || IsWord(base.substr(0, 3), L"LPT"));
}

std::wstring GetFullPath(const std::wstring& path) {
    if (path.empty()) {
        return {};
    }
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        // On failure the caller gets its own path back, with no sign of the error.
        if (length == 0) {
            return path;
        }
        // A length that fits excludes the terminating null; one that does not fit is the size
        // needed including it, so the next round has room.
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length);
    }
}

std::wstring ToNativePath(const std::wstring& path) {
    std::wstring full = GetFullPath(path);
    if (full.size() < MAX_PATH || full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) {
        return full;
    }
    if (full.starts_with(L"\\\\")) {
        // `\\server\share\a` becomes `\\?\UNC\server\share\a`: the two leading backslashes give
        // way to the prefix.
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

std::wstring GetCurrentDirectoryPath() {
    std::wstring directory(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetCurrentDirectoryW(static_cast<DWORD>(directory.size()), directory.data());
        if (length == 0) {
            return {};
        }
        if (length < directory.size()) {
            directory.resize(length);
            return directory;
        }
        directory.resize(length);
    }
}

std::wstring GetExecutablePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        // A cut path returns just the buffer size, not the size needed, so the buffer is doubled.
        path.resize(path.size() * 2);
    }
}
