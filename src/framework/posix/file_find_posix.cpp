#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "framework/file_find.h"
#include "framework/posix/errno_error.h"
#include "framework/text.h"

namespace {

// The attributes of the entry, links followed as Windows follows junctions: a directory,
// a FIFO, socket or device node (FILE_ATTRIBUTE_DEVICE), or none for a regular file. A
// link that leads nowhere or into a loop counts as a file, which then fails to be measured.
DWORD GetAttributes(DIR* folder, const dirent& entry) {
    unsigned char type = entry.d_type;
    if (type == DT_UNKNOWN || type == DT_LNK) {
        struct stat status;
        if (fstatat(dirfd(folder), entry.d_name, &status, 0) != 0) {
            return 0;
        }
        type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_FIFO;
    }
    switch (type) {
        case DT_DIR:
            return FILE_ATTRIBUTE_DIRECTORY;
        case DT_REG:
            return 0;
        default:
            return FILE_ATTRIBUTE_DEVICE;
    }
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
        items->push_back({WideFromUtf8(entry->d_name), GetAttributes(handle, *entry)});
    }
    const int error = errno;
    closedir(handle);
    if (error != 0) {
        SetLastError(Win32ErrorFromErrno(error));
        return false;
    }
    return true;
}
