#include <windows.h>

#include "framework/file.h"
#include "framework/win32/native_path.h"

const bool kShareModesExist = true;

namespace {

HANDLE Handle(std::intptr_t file) {
    return reinterpret_cast<HANDLE>(file);
}

DWORD ShareModeFromFlags(UINT openFlags) {
    switch (openFlags & 0x70) {
        case CFile::shareDenyWrite:
            return FILE_SHARE_READ;
        case CFile::shareDenyRead:
            return FILE_SHARE_WRITE;
        case CFile::shareDenyNone:
            return FILE_SHARE_READ | FILE_SHARE_WRITE;
        default:
            return 0;
    }
}

// The length, last-write time and identity of the open `file`.
bool ReadState(HANDLE file, CFileState* state) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information)) {
        return false;
    }
    state->m_nLength =
        (static_cast<ULONGLONG>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    state->m_ftLastWrite = information.ftLastWriteTime;
    state->m_identity.m_nVolume = information.dwVolumeSerialNumber;
    state->m_identity.m_nIndex =
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return true;
}

}  // namespace

bool CFile::OpenNative(const std::wstring& fullPath, UINT openFlags) {
    DWORD access = GENERIC_READ;
    switch (openFlags & 3) {
        case modeWrite:
            access = GENERIC_WRITE;
            break;
        case modeReadWrite:
            access = GENERIC_READ | GENERIC_WRITE;
            break;
        default:
            break;
    }
    DWORD disposition = OPEN_EXISTING;
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if (openFlags & modeCreateNew) {
        // A reparse point of that name is the name itself, never what it points to.
        disposition = CREATE_NEW;
        attributes |= FILE_FLAG_OPEN_REPARSE_POINT;
    } else if (openFlags & modeCreate) {
        disposition = CREATE_ALWAYS;
    }
    HANDLE file = CreateFileW(ToNativePath(fullPath).c_str(), access, ShareModeFromFlags(openFlags),
                              nullptr, disposition, attributes, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    // Only files on disk: a pipe or device must never block a read.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    m_hFile = reinterpret_cast<std::intptr_t>(file);
    m_handleIdentity.reset();
    return true;
}

bool CFile::ReadNative(void* buffer, UINT count, UINT* read) {
    DWORD done = 0;
    if (!ReadFile(Handle(m_hFile), buffer, count, &done, nullptr)) {
        return false;
    }
    *read = done;
    return true;
}

bool CFile::WriteNative(const void* buffer, UINT count) {
    DWORD done = 0;
    if (!WriteFile(Handle(m_hFile), buffer, count, &done, nullptr)) {
        return false;
    }
    if (done != count) {
        SetLastError(ERROR_DISK_FULL);
        return false;
    }
    return true;
}

bool CFile::FlushNative() {
    return FlushFileBuffers(Handle(m_hFile)) != FALSE;
}

bool CFile::LengthNative(ULONGLONG* length) const {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(Handle(m_hFile), &size)) {
        return false;
    }
    *length = static_cast<ULONGLONG>(size.QuadPart);
    return true;
}

bool CFile::StateNative(CFileState* state) const {
    // The identity needs the volume's serial number, which Wine asks its mount manager for,
    // a round trip through two other processes; once the handle's is known, only the length
    // and the write time are read again.
    if (!m_handleIdentity) {
        if (!ReadState(Handle(m_hFile), state)) {
            return false;
        }
        m_handleIdentity = state->m_identity;
        return true;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(Handle(m_hFile), &size) ||
        !GetFileTime(Handle(m_hFile), nullptr, nullptr, &state->m_ftLastWrite)) {
        return false;
    }
    state->m_nLength = static_cast<ULONGLONG>(size.QuadPart);
    state->m_identity = *m_handleIdentity;
    return true;
}

bool CFile::GetPathState(const std::wstring& path, CFileState* state) {
    // Backup semantics let the handle be a directory; reading attributes needs no access
    // that another open could deny.
    HANDLE file = CreateFileW(ToNativePath(path).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool read = ReadState(file, state);
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!read) {
        SetLastError(error);
    }
    return read;
}

bool CFile::StateAtOpenNative(CFileState*) const {
    return false;
}

bool CFile::CloseNative() {
    HANDLE file = Handle(m_hFile);
    m_hFile = kInvalidHandle;
    return CloseHandle(file) != FALSE;
}
