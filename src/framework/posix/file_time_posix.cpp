#include <sys/stat.h>

#include "framework/file_time.h"
#include "framework/posix/errno_error.h"
#include "framework/posix/stat_time.h"
#include "framework/text.h"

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
    *lastWrite = LastWriteTimeOf(status);
    return true;
}
