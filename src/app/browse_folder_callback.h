// The folder picker's callback, which makes the picker open on the current directory.
#pragma once

#include <windows.h>

// When the picker `window` is up (BFFM_INITIALIZED), selects the process's current
// directory in it; ignores every other message. Returns 0.
int CALLBACK BrowseFolderCallback(HWND window, UINT message, LPARAM lParam, LPARAM data);
