/*
 * Reads the fixed part of a file's version resource by asking for its size, loading the block and
 * looking up its root. The overload for an open file goes through its path to the same steps.
 */
#include <windows.h>

#include <cstring>
#include <vector>

#include "framework/version_resource.h"
#include "framework/win32/native_path.h"

bool ReadFixedFileInfo(const wchar_t* path, VS_FIXEDFILEINFO* info) {
    const std::wstring nativePath = ToNativePath(path);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(nativePath.c_str(), &handle);
    if (size == 0) {
        return false;
    }
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(nativePath.c_str(), handle, size, block.data())) {
        return false;
    }
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", &value, &length)) {
        return false;
    }
    // A root block shorter than the structure holds no complete fixed information.
    if (value == nullptr || length < sizeof(VS_FIXEDFILEINFO)) {
        // The lookup itself succeeded, so an error code is set here for callers that read
        // GetLastError.
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return false;
    }
    // `value` points into `block`, which is freed on return, so the structure is copied out.
    std::memcpy(info, value, sizeof(VS_FIXEDFILEINFO));
    return true;
}

bool ReadFixedFileInfo(const CFile& file, ULONGLONG, VS_FIXEDFILEINFO* info) {
    // The version functions take a path only.
    return ReadFixedFileInfo(file.GetFilePath().c_str(), info);
}
