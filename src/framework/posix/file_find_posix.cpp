#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "framework/file_find.h"
#include "framework/posix/errno_error.h"
#include "framework/text.h"

namespace {

// Whether the entry is a directory, links followed as Windows follows junctions. A link
// that leads nowhere is reported as a file, which then fails to be measured.
bool IsDirectory(DIR* folder, const dirent& entry) {
    if (entry.d_type == DT_DIR || entry.d_type == DT_REG) {
        return entry.d_type == DT_DIR;
    }
    struct stat status;
    return fstatat(dirfd(folder), entry.d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

bool CFileFind::ReadFolderNative(const std::wstring& folder, const std::wstring& namePattern,
                                 std::vector<CItem>* items) {
    if (namePattern != L"*.*" && namePattern != L"*") {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    DIR* handle = opendir(Utf8FromWide(folder).c_str());
    if (handle == nullptr) {
        // Windows reports a missing folder of a search pattern as a missing path.
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(errno));
        return false;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(handle);
        if (entry == nullptr) {
            break;
        }
        items->push_back({WideFromUtf8(entry->d_name),
                          IsDirectory(handle, *entry) ? FILE_ATTRIBUTE_DIRECTORY : DWORD{0}});
    }
    const int error = errno;
    closedir(handle);
    if (error != 0) {
        SetLastError(Win32ErrorFromErrno(error));
        return false;
    }
    return true;
}
