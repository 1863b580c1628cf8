// The system's own dialogs that the program opens for the operator: message boxes, the
// folder picker and the open-file dialog. Every such dialog is opened through the one
// CSystemDialogs object installed here. The product always uses the default, whose members
// call the real functions; tests install a derived object that answers in their place.
#pragma once

#include <windows.h>

#include <commdlg.h>
#include <shtypes.h>

// The folder picker's settings, from <shlobj.h>. That header stays out of this one: its
// FileOperation class would clash with the file layer's FileOperation wherever both are seen.
struct _browseinfoW;

class CSystemDialogs {
  public:
    virtual ~CSystemDialogs() = default;

    // MessageBoxW: returns the id of the button pressed, 0 when no box could be shown.
    virtual int MessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
    // SHBrowseForFolderW: returns the chosen item, to be freed with CoTaskMemFree, or null
    // when the operator cancelled.
    virtual PIDLIST_ABSOLUTE BrowseForFolder(_browseinfoW* info);
    // GetOpenFileNameW: returns TRUE when the operator confirmed a selection that fits in
    // the dialog's file-name buffer.
    virtual BOOL GetOpenFileName(OPENFILENAMEW* info);
};

// The dialogs in use.
CSystemDialogs& SystemDialogs();

// Installs `dialogs` (not owned) in place of the real ones; null restores the real ones.
void SetSystemDialogs(CSystemDialogs* dialogs);
