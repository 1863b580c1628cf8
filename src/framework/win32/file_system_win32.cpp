/*
 * Renames, removes, creates, classifies and measures files and folders through the Windows API.
 * Renaming, removal and FlushFolder first ask InjectedFault about the full path, and fail without
 * touching the disk when it names an error. The two classifiers differ in strictness: GetPathKind
 * sets reparse points and unreadable paths apart, while GetTargetKind does not.
 */
#include <windows.h>

#include "framework/fault_injection.h"
#include "framework/file_system.h"
#include "framework/path.h"
#include "framework/win32/native_path.h"

bool MoveFileReplacing(const std::wstring& from, const std::wstring& to) {
    if (InjectedFault(FileOperation::Rename, GetFullPath(from)) != ERROR_SUCCESS) {
        return false;
    }
    // Copying is not allowed for, so a move of a file to another volume fails.
    return MoveFileExW(ToNativePath(from).c_str(), ToNativePath(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool MoveFileNew(const std::wstring& from, const std::wstring& to) {
    if (InjectedFault(FileOperation::Rename, GetFullPath(from)) != ERROR_SUCCESS) {
        return false;
    }
    // Without the replace flag an existing `to` makes the call fail, so no separate check, which
    // another program could outrun, is needed.
    return MoveFileExW(ToNativePath(from).c_str(), ToNativePath(to).c_str(),
                       MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool FlushFolder(const std::wstring& path) {
    // Only the fault hook is asked; the moves above are written through by their own flag.
    return InjectedFault(FileOperation::Write, GetFullPath(path)) == ERROR_SUCCESS;
}

namespace {

// Whether the last component of `path` is a name that Windows keeps for a device.
bool NamesADevice(const std::wstring& path) {
    const size_t nameStart = path.find_last_of(L"\\/");
    return IsReservedFileName(nameStart == std::wstring::npos ? path : path.substr(nameStart + 1));
}

}  // namespace

PathKind GetPathKind(const std::wstring& path) {
    if (NamesADevice(path)) {
        return PathKind::other;
    }
    const DWORD attributes = GetFileAttributesW(ToNativePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        // Only these two errors show that nothing is there. Access denied, for instance, gives
        // `other`, so the name is not taken for a free one.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? PathKind::missing
                                                                              : PathKind::other;
    }
    // Tested before the directory bit, because a junction carries both.
    if (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) {
        return PathKind::other;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::folder : PathKind::file;
}

bool RemoveFile(const std::wstring& path) {
    if (InjectedFault(FileOperation::Remove, GetFullPath(path)) != ERROR_SUCCESS) {
        return false;
    }
    return DeleteFileW(ToNativePath(path).c_str()) != FALSE;
}

std::uint64_t GetFileLengthOrZero(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(ToNativePath(path).c_str(), GetFileExInfoStandard, &data)) {
        // A caller cannot tell this from the length of an empty file.
        return 0;
    }
    // The braces widen the high half before the shift: high 1 and low 0 give 4294967296.
    return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(ToNativePath(path).c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so the directory test alone would accept a
    // missing path.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

PathKind GetTargetKind(const std::wstring& path) {
    if (NamesADevice(path)) {
        return PathKind::other;
    }
    const DWORD attributes = GetFileAttributesW(ToNativePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return PathKind::missing;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        return PathKind::folder;
    }
    return attributes & FILE_ATTRIBUTE_DEVICE ? PathKind::other : PathKind::file;
}

bool CreateFolder(const std::wstring& path) {
    // Creates the last component only; an existing folder or a missing parent is a failure.
    return CreateDirectoryW(ToNativePath(path).c_str(), nullptr) != FALSE;
}
