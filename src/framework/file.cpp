/*
 * Puts error reporting and the test seam around the platform's native file calls. Open reports
 * failure by its result, while the other operations throw a CFileException built from the last
 * error and the stored path. Each checked operation asks the fault hook first, so an injected
 * failure never reaches the native call, except in Close, which must still release the handle.
 * Abort bypasses the hook and ignores errors, which lets the destructor and a repeated Open use
 * it.
 */
#include "framework/file.h"

#include "framework/path.h"

CFile::~CFile() {
    Abort();
}

BOOL CFile::Open(const wchar_t* path, UINT openFlags, CFileException* error) {
    Abort();
    const std::wstring fullPath = GetFullPath(path ? path : L"");
    // An injected fault sets the last error too, so both kinds of failure share the handling
    // below.
    if (InjectedFault(FileOperation::Open, fullPath) != ERROR_SUCCESS ||
        !OpenNative(fullPath, openFlags)) {
        // Saved first, because building the exception may change the last error; it is put back
        // before returning.
        const DWORD failure = GetLastError();
        if (error) {
            *error = CFileException(failure, fullPath);
        }
        SetLastError(failure);
        return FALSE;
    }
    m_strFilePath = fullPath;
    return TRUE;
}

UINT CFile::Read(void* buffer, UINT count) {
    CheckInjectedFault(FileOperation::Read);
    UINT read = 0;
    if (!ReadNative(buffer, count, &read)) {
        ThrowLastError();
    }
    return read;
}

void CFile::Write(const void* buffer, UINT count) {
    CheckInjectedFault(FileOperation::Write);
    if (!WriteNative(buffer, count)) {
        ThrowLastError();
    }
}

void CFile::Flush() {
    CheckInjectedFault(FileOperation::Write);
    if (!FlushNative()) {
        ThrowLastError();
    }
}

ULONGLONG CFile::GetLength() const {
    CheckInjectedFault(FileOperation::Length);
    ULONGLONG length = 0;
    if (!LengthNative(&length)) {
        ThrowLastError();
    }
    return length;
}

CFileState CFile::GetState() const {
    CheckInjectedFault(FileOperation::Length);
    CFileState state;
    if (!StateNative(&state)) {
        ThrowLastError();
    }
    return state;
}

CFileState CFile::GetStateAtOpen() const {
    CFileState state;
    return StateAtOpenNative(&state) ? state : GetState();
}

std::wstring CFile::GetFileName() const {
    return GetLastComponent(m_strFilePath);
}

void CFile::Close() {
    if (!IsOpen()) {
        return;
    }
    const bool injected = InjectedFault(FileOperation::Close, m_strFilePath) != ERROR_SUCCESS;
    // Read before CloseNative can overwrite it; it is used only when a fault was injected, and
    // then takes precedence over a real closing error.
    const DWORD injectedError = GetLastError();
    // The handle is released even when closing reports an error.
    const bool closed = CloseNative();
    if (injected) {
        SetLastError(injectedError);
    }
    if (injected || !closed) {
        ThrowLastError();
    }
}

void CFile::Abort() {
    if (IsOpen()) {
        CloseNative();
    }
}

void CFile::ThrowLastError() const {
    throw CFileException(GetLastError(), m_strFilePath);
}

void CFile::CheckInjectedFault(FileOperation operation) const {
    if (InjectedFault(operation, m_strFilePath) != ERROR_SUCCESS) {
        ThrowLastError();
    }
}
