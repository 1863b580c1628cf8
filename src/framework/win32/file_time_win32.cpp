/*
 * Opens an existing file just long enough to read its last-write time.
 */
#include <windows.h>

#include "framework/file_time.h"
#include "framework/win32/native_path.h"

bool GetLastWriteTime(const wchar_t* path, FILETIME* lastWrite) {
    // Sharing for reading only makes the open fail while another program has the file open for
    // writing.
    HANDLE file = CreateFileW(ToNativePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    FILETIME creation;
    FILETIME lastAccess;
    const BOOL read = GetFileTime(file, &creation, &lastAccess, lastWrite);
    // Saved because CloseHandle may change it.
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!read) {
        SetLastError(error);
        return false;
    }
    return true;
}
