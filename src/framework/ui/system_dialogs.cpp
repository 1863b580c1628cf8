/*
 * Passes each dialog request straight to the matching Win32 function, and keeps the pointer
 * through which callers reach either that forwarding object or an installed replacement.
 */
#include "framework/ui/system_dialogs.h"

#include <shlobj.h>

namespace {

CSystemDialogs g_realDialogs;
// Stays non-null, because SetSystemDialogs turns null into the default, so SystemDialogs() can
// dereference it unchecked.
CSystemDialogs* g_dialogs = &g_realDialogs;

}  // namespace

int CSystemDialogs::MessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    return ::MessageBoxW(owner, text, caption, type);
}

PIDLIST_ABSOLUTE CSystemDialogs::BrowseForFolder(_browseinfoW* info) {
    return ::SHBrowseForFolderW(info);
}

BOOL CSystemDialogs::GetOpenFileName(OPENFILENAMEW* info) {
    return ::GetOpenFileNameW(info);
}

CSystemDialogs& SystemDialogs() {
    return *g_dialogs;
}

void SetSystemDialogs(CSystemDialogs* dialogs) {
    g_dialogs = dialogs ? dialogs : &g_realDialogs;
}
