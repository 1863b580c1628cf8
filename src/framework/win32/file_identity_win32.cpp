/*
 * Identifies a file or folder by its volume's serial number and its index there, so that two paths
 * to one file, such as hard links, give equal results.
 */
#include <windows.h>

#include "framework/file_identity.h"
#include "framework/win32/native_path.h"

bool GetFileIdentity(const std::wstring& path, CFileIdentity* identity) {
    // Backup semantics let the handle be a directory; reading attributes needs no access
    // that another open could deny.
    HANDLE file = CreateFileW(ToNativePath(path).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information;
    const BOOL read = GetFileInformationByHandle(file, &information);
    // CloseHandle may change the last error, so it is saved first and restored on failure.
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!read) {
        SetLastError(error);
        return false;
    }
    identity->m_nVolume = information.dwVolumeSerialNumber;
    // Widened before the shift: high 1 and low 2 give 0x100000002.
    identity->m_nIndex =
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return true;
}
