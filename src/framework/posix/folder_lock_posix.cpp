#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "framework/fault_injection.h"
#include "framework/folder_lock.h"
#include "framework/path.h"
#include "framework/posix/errno_error.h"
#include "framework/text.h"

namespace {

// How often one attempt opens the file again when it locked a file that another writer
// had already removed from the folder.
constexpr int kReopenLimit = 100;

}  // namespace

// flock on a file opened without following links. A writer that releases the lock removes
// the file first, so the one that locked the open file checks afterwards that the name
// still leads to that file; otherwise it locked a removed file and opens the name again.
CFolderLock::Result CFolderLock::TryAcquire(const std::wstring& path) {
    Release();
    const std::wstring fullPath = GetFullPath(path);
    if (InjectedFault(FileOperation::Open, fullPath) != ERROR_SUCCESS) {
        return failed;
    }
    const std::string name = Utf8FromWide(fullPath);
    for (int attempt = 0; attempt < kReopenLimit; ++attempt) {
        const int fd =
            ::open(name.c_str(),
                   O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
        if (fd < 0) {
            SetLastError(errno == ELOOP ? ERROR_ACCESS_DENIED : Win32ErrorFromErrno(errno));
            return failed;
        }
        struct stat opened;
        if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            SetLastError(ERROR_ACCESS_DENIED);
            ::close(fd);
            return failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK || error == EINTR) {
                return busy;
            }
            SetLastError(Win32ErrorFromErrno(error));
            return failed;
        }
        struct stat named;
        if (::lstat(name.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino) {
            m_hFile = fd;
            m_strPath = fullPath;
            return acquired;
        }
        ::close(fd);
    }
    return busy;
}

void CFolderLock::Release() {
    if (!IsHeld()) {
        return;
    }
    ::unlink(Utf8FromWide(m_strPath).c_str());
    ::close(static_cast<int>(m_hFile));
    m_hFile = kNoFile;
}
