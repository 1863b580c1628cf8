#include "app/browse_folder_callback.h"

#include <shlobj.h>

#include <string>

#include "framework/path.h"

int CALLBACK BrowseFolderCallback(HWND window, UINT message, LPARAM, LPARAM) {
    if (message == BFFM_INITIALIZED) {
        const std::wstring directory = GetCurrentDirectoryPath();
        // TRUE: the second parameter is a path, not an item-id list.
        ::SendMessageW(window, BFFM_SETSELECTIONW, TRUE,
                       reinterpret_cast<LPARAM>(directory.c_str()));
    }
    return 0;
}
