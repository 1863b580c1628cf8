#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "framework/fault_injection.h"
#include "framework/file_system.h"
#include "framework/path.h"
#include "framework/posix/errno_error.h"
#include "framework/text.h"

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

PathKind GetPathKind(const std::wstring& path) {
    struct stat info;
    if (::stat(Utf8FromWide(path).c_str(), &info) != 0) {
        return PathKind::none;
    }
    return S_ISREG(info.st_mode)   ? PathKind::regularFile
           : S_ISDIR(info.st_mode) ? PathKind::folder
                                   : PathKind::other;
}

bool CreateFolder(const std::wstring& path) {
    if (::mkdir(Utf8FromWide(path).c_str(), 0777) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}
