#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "framework/file_time.h"
#include "framework/posix/errno_error.h"
#include "framework/posix/stat_time.h"
#include "framework/text.h"

// Opens the file for reading, as the Windows call does, so that a file the user may not read
// fails here too instead of being measured by its name alone. The open never blocks: a FIFO
// or device opened with O_NONBLOCK is refused right after.
bool GetLastWriteTime(const wchar_t* path, FILETIME* lastWrite) {
    const int fd = ::open(Utf8FromWide(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        SetLastErrorFromErrno();
        return false;
    }
    struct stat status;
    DWORD failure = ERROR_SUCCESS;
    if (fstat(fd, &status) != 0) {
        failure = Win32ErrorFromErrno(errno);
    } else if (!S_ISREG(status.st_mode)) {
        failure = ERROR_ACCESS_DENIED;
    }
    ::close(fd);
    if (failure != ERROR_SUCCESS) {
        SetLastError(failure);
        return false;
    }
    *lastWrite = LastWriteTimeOf(status);
    return true;
}
