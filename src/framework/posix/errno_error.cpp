/*
 * Keeps a last-error code for each thread and translates errno values into the Win32 codes stored
 * there. SetLastErrorFromErrno passes the current errno through Win32ErrorFromErrno and stores the
 * result, which GetLastError then returns on the same thread. Success does not clear the code, so
 * it is worth reading only after a call that reported failure.
 */
#include "framework/posix/errno_error.h"

#include <cerrno>

namespace {

thread_local DWORD t_lastError = ERROR_SUCCESS;

}  // namespace

DWORD GetLastError() {
    return t_lastError;
}

void SetLastError(DWORD error) {
    t_lastError = error;
}

DWORD Win32ErrorFromErrno(int error) {
    switch (error) {
        case 0:
            return ERROR_SUCCESS;
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case ELOOP:
            return ERROR_CANT_RESOLVE_FILENAME;
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ENXIO:
            return ERROR_ACCESS_DENIED;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EIO:
            return ERROR_GEN_FAILURE;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return ERROR_DISK_FULL;
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case ENOTEMPTY:
            return ERROR_DIR_NOT_EMPTY;
        case EBUSY:
        case ETXTBSY:
            return ERROR_BUSY;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        case EOPNOTSUPP:
            return ERROR_NOT_SUPPORTED;
        // Values without a case, such as EINTR or EXDEV, become the general failure.
        default:
            return ERROR_GEN_FAILURE;
    }
}

// Call this before any cleanup: a close in between may replace errno.
void SetLastErrorFromErrno() {
    SetLastError(Win32ErrorFromErrno(errno));
}
