#include <sys/stat.h>

#include "framework/file_time.h"
#include "framework/posix/errno_error.h"
#include "framework/text.h"

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr long long kEpochDifference = 11644473600LL;

}  // namespace

bool GetLastWriteTime(const wchar_t* path, FILETIME* lastWrite) {
    struct stat status;
    if (stat(Utf8FromWide(path).c_str(), &status) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    const unsigned long long ticks =
        static_cast<unsigned long long>(status.st_mtim.tv_sec + kEpochDifference) * 10000000ULL +
        static_cast<unsigned long long>(status.st_mtim.tv_nsec) / 100;
    lastWrite->dwLowDateTime = static_cast<DWORD>(ticks);
    lastWrite->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return true;
}
