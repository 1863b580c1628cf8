/*
 * Moves, removes, creates, flushes and classifies files and folders by path. Renaming, flushing
 * and removing first ask InjectedFault and stop before touching the disk when it returns an error.
 * When a system call fails in an operation that returns success or failure, its errno becomes the
 * last error, while the kind, length and IsFolder queries fold failure into their answer.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "framework/fault_injection.h"
#include "framework/file_system.h"
#include "framework/path.h"
#include "framework/posix/errno_error.h"
#include "framework/text.h"

// rename swaps an existing destination file in one step, so other processes see either the old
// file or the new one. It does not copy between file systems: that fails with EXDEV, which becomes
// ERROR_GEN_FAILURE.
bool MoveFileReplacing(const std::wstring& from, const std::wstring& to) {
    if (InjectedFault(FileOperation::Rename, GetFullPath(from)) != ERROR_SUCCESS) {
        return false;
    }
    if (std::rename(Utf8FromWide(from).c_str(), Utf8FromWide(to).c_str()) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}

bool MoveFileNew(const std::wstring& from, const std::wstring& to) {
    if (InjectedFault(FileOperation::Rename, GetFullPath(from)) != ERROR_SUCCESS) {
        return false;
    }
    const std::string source = Utf8FromWide(from);
    const std::string destination = Utf8FromWide(to);
    // The kernel checks for the destination and renames in one step, so a file created there
    // meanwhile is not overwritten. An existing name gives ERROR_ALREADY_EXISTS.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) ==
        0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        SetLastErrorFromErrno();
        return false;
    }
    // A file system without the flag: a new link, which fails when the name exists, then
    // the old name's removal.
    if (::link(source.c_str(), destination.c_str()) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    // When the old name cannot be removed, the new link is taken back so that the file does not
    // stay under both names. The caller gets the error of this first unlink.
    if (::unlink(source.c_str()) != 0) {
        SetLastErrorFromErrno();
        const DWORD error = GetLastError();
        ::unlink(destination.c_str());
        SetLastError(error);
        return false;
    }
    return true;
}

// Syncing a file does not by itself secure its name: a new or renamed entry can be lost in a crash
// until its folder is synced too.
bool FlushFolder(const std::wstring& path) {
    if (InjectedFault(FileOperation::Write, GetFullPath(path)) != ERROR_SUCCESS) {
        return false;
    }
    const int fd = ::open(Utf8FromWide(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        SetLastErrorFromErrno();
        return false;
    }
    const bool flushed = ::fsync(fd) == 0;
    if (!flushed) {
        SetLastErrorFromErrno();
    }
    ::close(fd);
    return flushed;
}

namespace {

// The kind of item that `info` describes, or that the failed call's errno tells of.
PathKind KindOf(bool found, const struct stat& info) {
    // A failed call leaves info unfilled, so only errno is used here. A refusal such as EACCES
    // gives other, not missing, because the item may exist.
    if (!found) {
        return errno == ENOENT || errno == ENOTDIR ? PathKind::missing : PathKind::other;
    }
    if (S_ISREG(info.st_mode)) {
        return PathKind::file;
    }
    return S_ISDIR(info.st_mode) ? PathKind::folder : PathKind::other;
}

}  // namespace

// A link is judged as itself and so gives other, even when it leads to a file.
PathKind GetPathKind(const std::wstring& path) {
    struct stat info;
    return KindOf(::lstat(Utf8FromWide(path).c_str(), &info) == 0, info);
}

// Follows links: a link to a folder gives folder, and one that leads nowhere gives missing.
PathKind GetTargetKind(const std::wstring& path) {
    struct stat info;
    return KindOf(::stat(Utf8FromWide(path).c_str(), &info) == 0, info);
}

bool RemoveFile(const std::wstring& path) {
    if (InjectedFault(FileOperation::Remove, GetFullPath(path)) != ERROR_SUCCESS) {
        return false;
    }
    // unlink, not remove: an empty folder of that name must stay.
    if (::unlink(Utf8FromWide(path).c_str()) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}

// Zero stands for an empty file, a failed stat and anything but a regular file alike, and the last
// error is not set.
std::uint64_t GetFileLengthOrZero(const std::wstring& path) {
    struct stat info;
    if (::stat(Utf8FromWide(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return 0;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

bool IsFolder(const std::wstring& path) {
    struct stat info;
    return ::stat(Utf8FromWide(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Creates only the last folder of the path. An existing name fails with ERROR_ALREADY_EXISTS, a
// missing parent with ERROR_FILE_NOT_FOUND.
bool CreateFolder(const std::wstring& path) {
    if (::mkdir(Utf8FromWide(path).c_str(), 0777) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}
