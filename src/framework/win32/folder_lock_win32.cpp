#include <windows.h>

#include "framework/fault_injection.h"
#include "framework/folder_lock.h"
#include "framework/path.h"
#include "framework/win32/native_path.h"

// The lock is the open itself: the file is opened with no sharing and deleted when its
// handle closes, so a second open fails with a sharing violation while one holds it, and
// with access denied while it is being deleted. A reparse point of that name is opened as
// itself and refused, never followed.
CFolderLock::Result CFolderLock::TryAcquire(const std::wstring& path) {
    Release();
    const std::wstring fullPath = GetFullPath(path);
    if (InjectedFault(FileOperation::Open, fullPath) != ERROR_SUCCESS) {
        return failed;
    }
    const std::wstring native = ToNativePath(fullPath);
    const DWORD attributes = GetFileAttributesW(native.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return failed;
    }
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0;; ++attempt) {
        file = CreateFileW(
            native.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT,
            nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            break;
        }
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION) {
            return busy;
        }
        if (error != ERROR_ACCESS_DENIED) {
            return failed;
        }
        // Access denied is a lock being deleted only while the name still stands for a
        // file that may be opened, or for one being deleted; a read-only file, or a folder
        // in which no file can be made, is a failure, not a writer to wait for. A file that
        // was deleted meanwhile gets one more try.
        const DWORD found = GetFileAttributesW(native.c_str());
        if (found != INVALID_FILE_ATTRIBUTES ? !(found & FILE_ATTRIBUTE_READONLY)
                                             : GetLastError() == ERROR_ACCESS_DENIED) {
            return busy;
        }
        if (found != INVALID_FILE_ATTRIBUTES || attempt > 0) {
            SetLastError(error);
            return failed;
        }
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        SetLastError(ERROR_ACCESS_DENIED);
        return failed;
    }
    m_hFile = reinterpret_cast<std::intptr_t>(file);
    m_strPath = fullPath;
    return acquired;
}

void CFolderLock::Release() {
    if (!IsHeld()) {
        return;
    }
    CloseHandle(reinterpret_cast<HANDLE>(m_hFile));
    m_hFile = kNoFile;
}
