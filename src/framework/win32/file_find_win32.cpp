/*
 * Walks one Windows find handle and appends the name and attributes of each match, "." and ".."
 * included, to the caller's list.
 */
#include <windows.h>

#include "framework/file_find.h"
#include "framework/win32/native_path.h"

bool CFileFind::ReadFolderNative(const std::wstring& folder, const std::wstring& namePattern,
                                 std::vector<CItem>* items) {
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW(ToNativePath(folder + namePattern).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        return false;
    }
    do {
        items->push_back({data.cFileName, data.dwFileAttributes});
    } while (::FindNextFileW(find, &data));
    // Saved before FindClose can change it. On failure the entries appended so far stay in
    // `items`.
    const DWORD error = GetLastError();
    FindClose(find);
    if (error != ERROR_NO_MORE_FILES) {
        SetLastError(error);
        return false;
    }
    return true;
}
