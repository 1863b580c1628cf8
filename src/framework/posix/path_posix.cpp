/*
 * Answers path questions through POSIX calls, doubling a buffer until the result fits and
 * converting it from UTF-8; a failed call sets the last error and yields an empty string.
 */
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "framework/path.h"
#include "framework/posix/errno_error.h"
#include "framework/text.h"

const wchar_t kPathSeparator = L'/';

bool IsReservedFileName(std::wstring_view) {
    return false;
}

std::wstring GetCurrentDirectoryPath() {
    std::vector<char> buffer(PATH_MAX);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            SetLastErrorFromErrno();
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
    return WideFromUtf8(buffer.data());
}

// An absolute path is returned untouched, with any ".." left in it.
std::wstring GetFullPath(const std::wstring& path) {
    if (!path.empty() && path.front() == L'/') {
        return path;
    }
    std::wstring full = GetCurrentDirectoryPath();
    if (full.empty() || full.back() != L'/') {
        full += L'/';
    }
    return full + path;
}

std::wstring GetExecutablePath() {
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            SetLastErrorFromErrno();
            return {};
        }
        // readlink neither terminates its result nor reports truncation, so a completely filled
        // buffer may hold a cut path and is retried at twice the size.
        if (static_cast<size_t>(length) < buffer.size()) {
            return WideFromUtf8(std::string_view(buffer.data(), length));
        }
        buffer.resize(buffer.size() * 2);
    }
}
