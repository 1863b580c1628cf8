#include <windows.h>

#include <cwchar>

#include "framework/file_stamp.h"
#include "framework/win32/native_path.h"

const std::int64_t kFileStampTicksPerSecond = 10000000;

namespace {

std::int64_t Ticks(const FILETIME& time) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                     time.dwLowDateTime);
}

// The step of the times of the volume that `file` is on, serial number `volume`: 100 ns
// on NTFS and ReFS, else (FAT, exFAT, anything unknown) 2 s, which only makes more files be
// measured. Remembered per thread for the last volume asked about.
std::int64_t TimeResolution(HANDLE file, DWORD volume) {
    thread_local DWORD lastVolume = 0;
    thread_local std::int64_t lastAnswer = 0;
    if (lastAnswer != 0 && lastVolume == volume) {
        return lastAnswer;
    }
    wchar_t system[MAX_PATH + 1] = {};
    std::int64_t answer = 2 * kFileStampTicksPerSecond;
    if (GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, nullptr, system,
                                      MAX_PATH + 1)) {
        if (std::wcscmp(system, L"NTFS") == 0 || std::wcscmp(system, L"ReFS") == 0) {
            answer = 1;
        }
        lastVolume = volume;
        lastAnswer = answer;
    }
    return answer;
}

}  // namespace

bool ReadFileStamp(const std::wstring& path, CFileStamp* stamp, std::int64_t* resolution) {
    // Only the metadata is read, but with the access and the sharing of the digest's open:
    // a file that another program holds open is refused here as measuring refuses it, so
    // that it is measured, and comes out as a run without the cache gives it.
    HANDLE file = CreateFileW(ToNativePath(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information;
    FILE_BASIC_INFO basic;
    bool read = GetFileType(file) == FILE_TYPE_DISK &&
                GetFileInformationByHandle(file, &information) &&
                GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic);
    DWORD error = GetLastError();
    if (read && (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        read = false;
        error = ERROR_ACCESS_DENIED;
    }
    if (read) {
        stamp->m_identity.m_nVolume = information.dwVolumeSerialNumber;
        stamp->m_identity.m_nIndex =
            (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) |
            information.nFileIndexLow;
        stamp->m_nLength = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) |
                           information.nFileSizeLow;
        stamp->m_nWriteTime = Ticks(information.ftLastWriteTime);
        stamp->m_nChangeTime = basic.ChangeTime.QuadPart;
        *resolution = TimeResolution(file, information.dwVolumeSerialNumber);
    }
    CloseHandle(file);
    if (!read) {
        SetLastError(error == ERROR_SUCCESS ? ERROR_ACCESS_DENIED : error);
    }
    return read;
}

bool ReadFileSystemNow(const std::wstring& path, std::int64_t* moment, std::uint64_t* volume) {
    HANDLE file = CreateFileW(ToNativePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information;
    FILE_BASIC_INFO basic;
    const bool read = GetFileInformationByHandle(file, &information) &&
                      GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic);
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!read) {
        SetLastError(error);
        return false;
    }
    *moment = basic.ChangeTime.QuadPart;
    *volume = information.dwVolumeSerialNumber;
    return true;
}

std::int64_t GetFileStampNow() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return Ticks(now);
}
