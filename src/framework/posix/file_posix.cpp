/*
 * Implements CFile's native operations on a POSIX descriptor held in m_hFile. OpenNative sets the
 * descriptor together with a snapshot of the file's state, and the reads, writes, flushes and
 * queries on the open file need it until CloseNative gives it up. GetPathState works from a path
 * alone and follows links. A failed system call makes the method return false with the translated
 * errno as the thread's last error.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "framework/file.h"
#include "framework/posix/errno_error.h"
#include "framework/posix/stat_time.h"
#include "framework/text.h"

const bool kShareModesExist = false;

namespace {

void StoreState(const struct stat& info, CFileState* state) {
    state->m_nLength = static_cast<ULONGLONG>(info.st_size);
    state->m_ftLastWrite = LastWriteTimeOf(info);
    state->m_identity.m_nVolume = static_cast<std::uint64_t>(info.st_dev);
    state->m_identity.m_nIndex = static_cast<std::uint64_t>(info.st_ino);
}

}  // namespace

// Share modes do not exist here and are ignored. Opens never block: a FIFO or device
// opened with O_NONBLOCK is refused right after, since only regular files are opened. The
// flag stays on the regular files, where it has no effect.
bool CFile::OpenNative(const std::wstring& fullPath, UINT openFlags) {
    int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    switch (openFlags & 3) {
        case modeWrite:
            flags |= O_WRONLY;
            break;
        case modeReadWrite:
            flags |= O_RDWR;
            break;
        default:
            flags |= O_RDONLY;
            break;
    }
    // modeCreateNew is tested first and so wins when both create flags are set. O_EXCL then makes
    // an existing name fail with EEXIST, which callers see as ERROR_ALREADY_EXISTS.
    if (openFlags & modeCreateNew) {
        flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
    } else if (openFlags & modeCreate) {
        flags |= O_CREAT;
    }
    const int fd = ::open(Utf8FromWide(fullPath).c_str(), flags, 0666);
    if (fd < 0) {
        SetLastErrorFromErrno();
        return false;
    }
    // The code is held here until the descriptor is closed, because close may change errno.
    DWORD failure = ERROR_SUCCESS;
    struct stat info;
    if (fstat(fd, &info) != 0) {
        failure = Win32ErrorFromErrno(errno);
    } else if (!S_ISREG(info.st_mode)) {
        failure = ERROR_ACCESS_DENIED;
    } else if ((openFlags & modeCreate) && ftruncate(fd, 0) != 0) {
        failure = Win32ErrorFromErrno(errno);
    }
    if (failure != ERROR_SUCCESS) {
        ::close(fd);
        SetLastError(failure);
        return false;
    }
    m_hFile = fd;
    StoreState(info, &m_openState);
    return true;
}

// Makes one successful read call, repeated only when a signal interrupts it. *read may be less
// than count without the file having ended; 0 for a nonzero count means the end.
bool CFile::ReadNative(void* buffer, UINT count, UINT* read) {
    for (;;) {
        const ssize_t done = ::read(static_cast<int>(m_hFile), buffer, count);
        if (done >= 0) {
            *read = static_cast<UINT>(done);
            return true;
        }
        if (errno != EINTR) {
            SetLastErrorFromErrno();
            return false;
        }
    }
}

// Loops because write may accept only part of the data: if 4 of 10 bytes are taken, bytes moves on
// by 4 and count falls to 6. A failure midway leaves the earlier bytes in the file.
bool CFile::WriteNative(const void* buffer, UINT count) {
    const char* bytes = static_cast<const char*>(buffer);
    while (count > 0) {
        const ssize_t done = ::write(static_cast<int>(m_hFile), bytes, count);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        // A write that takes nothing is reported as a full disk; without this exit the loop would
        // repeat with count unchanged.
        if (done <= 0) {
            SetLastError(done == 0 ? ERROR_DISK_FULL : Win32ErrorFromErrno(errno));
            return false;
        }
        bytes += done;
        count -= static_cast<UINT>(done);
    }
    return true;
}

bool CFile::FlushNative() {
    if (::fsync(static_cast<int>(m_hFile)) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}

bool CFile::LengthNative(ULONGLONG* length) const {
    struct stat info;
    if (fstat(static_cast<int>(m_hFile), &info) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    *length = static_cast<ULONGLONG>(info.st_size);
    return true;
}

bool CFile::StateNative(CFileState* state) const {
    struct stat info;
    if (fstat(static_cast<int>(m_hFile), &info) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    StoreState(info, state);
    return true;
}

bool CFile::GetPathState(const std::wstring& path, CFileState* state) {
    struct stat info;
    if (::stat(Utf8FromWide(path).c_str(), &info) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    StoreState(info, state);
    return true;
}

bool CFile::StateAtOpenNative(CFileState* state) const {
    *state = m_openState;
    return true;
}

bool CFile::CloseNative() {
    const int fd = static_cast<int>(m_hFile);
    // Cleared before close, so that even a failed close leaves no old number behind, which the
    // system may already have given to another open.
    m_hFile = kInvalidHandle;
    // The descriptor is released even when close reports an error; it is never retried.
    if (::close(fd) != 0 && errno != EINTR) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}
