#include "framework/posix/errno_error.h"

#include <cerrno>

namespace {

thread_local DWORD t_lastError = ERROR_SUCCESS;

// An errno value and the Win32 code of the same meaning: each errno has its own, so that a
// message can say what the system said. The first pair of a code is the errno it stands for.
struct CErrorPair {
    int m_nErrno;
    DWORD m_dwError;
};

constexpr CErrorPair kErrorPairs[] = {
    {0, ERROR_SUCCESS},
    {ENOENT, ERROR_FILE_NOT_FOUND},
    // What Windows says of a missing folder; ENOTDIR, which it also says of a path through
    // a file, keeps its own words.
    {ENOENT, ERROR_PATH_NOT_FOUND},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EACCES, ERROR_ACCESS_DENIED},
    {EBADF, ERROR_INVALID_HANDLE},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EIO, ERROR_GEN_FAILURE},
    {ENOSPC, ERROR_DISK_FULL},
    {EEXIST, ERROR_ALREADY_EXISTS},
    {EEXIST, ERROR_FILE_EXISTS},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {EBUSY, ERROR_BUSY},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {EOPNOTSUPP, ERROR_NOT_SUPPORTED},
};

}  // namespace

DWORD GetLastError() {
    return t_lastError;
}

void SetLastError(DWORD error) {
    t_lastError = error;
}

DWORD Win32ErrorFromErrno(int error) {
    for (const CErrorPair& pair : kErrorPairs) {
        if (pair.m_nErrno == error) {
            return pair.m_dwError;
        }
    }
    return kErrnoErrorFlag | static_cast<DWORD>(error);
}

int ErrnoFromWin32Error(DWORD error) {
    if ((error & kErrnoErrorFlag) != 0) {
        return static_cast<int>(error & ~kErrnoErrorFlag);
    }
    for (const CErrorPair& pair : kErrorPairs) {
        if (pair.m_dwError == error) {
            return pair.m_nErrno;
        }
    }
    return 0;
}

// Call this before any cleanup: a close in between may replace errno.
void SetLastErrorFromErrno() {
    SetLastError(Win32ErrorFromErrno(errno));
}
