/*
 * Reads the fixed version information of a PE file, given by path or as an open CFile. Both
 * overloads wrap the descriptor and its size in a CPeFileSource, from which ReadPeFixedFileInfo
 * fetches the ranges it needs, and both report the result through the last error.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "framework/posix/errno_error.h"
#include "framework/posix/pe_version_reader.h"
#include "framework/text.h"
#include "framework/version_resource.h"

namespace {

// A PE file read on demand from a descriptor.
class CPeFileSource : public CPeSource {
  public:
    CPeFileSource(int fd, std::uint64_t size) : m_fd(fd), m_nSize(size) {}

    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override {
        // Subtracting avoids the overflow that offset + count could have: with size 100 and offset
        // 90, a count of 20 exceeds the 10 bytes left.
        if (offset > m_nSize || count > m_nSize - offset) {
            return false;
        }
        char* bytes = static_cast<char*>(buffer);
        while (count > 0) {
            const ssize_t done = pread(m_fd, bytes, count, static_cast<off_t>(offset));
            if (done < 0 && errno == EINTR) {
                continue;
            }
            // Zero means that the file ended before the size given to the constructor, for example
            // because it shrank.
            if (done <= 0) {
                return false;
            }
            bytes += done;
            offset += static_cast<std::uint64_t>(done);
            count -= static_cast<std::size_t>(done);
        }
        return true;
    }

  private:
    int m_fd;
    std::uint64_t m_nSize;
};

// The version of the regular file of `size` bytes open as `fd`; the last error is left to
// the caller.
DWORD ReadFixedFileInfoOf(int fd, std::uint64_t size, VS_FIXEDFILEINFO* info) {
    CPeFileSource source(fd, size);
    VS_FIXEDFILEINFO read{};
    const DWORD error = ReadPeFixedFileInfo(source, &read);
    // The caller's structure is written only on success.
    if (error == ERROR_SUCCESS) {
        *info = read;
    }
    return error;
}

}  // namespace

bool ReadFixedFileInfo(const wchar_t* path, VS_FIXEDFILEINFO* info) {
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the type is checked only
    // afterwards.
    const int fd = open(Utf8FromWide(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        SetLastErrorFromErrno();
        return false;
    }
    struct stat status;
    DWORD error = ERROR_SUCCESS;
    if (fstat(fd, &status) != 0) {
        error = Win32ErrorFromErrno(errno);
    } else if (!S_ISREG(status.st_mode)) {
        error = ERROR_ACCESS_DENIED;
    } else {
        error = ReadFixedFileInfoOf(fd, static_cast<std::uint64_t>(status.st_size), info);
    }
    close(fd);
    // Set after close, so that nothing done there can replace the result.
    SetLastError(error);
    return error == ERROR_SUCCESS;
}

bool ReadFixedFileInfo(const CFile& file, ULONGLONG length, VS_FIXEDFILEINFO* info) {
    // CFile opens regular files only.
    const DWORD error = ReadFixedFileInfoOf(static_cast<int>(file.GetHandle()), length, info);
    SetLastError(error);
    return error == ERROR_SUCCESS;
}
