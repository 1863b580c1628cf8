// CWinApp: the application object. A program defines exactly one global instance of a class
// derived from it; the framework's entry point runs its InitInstance.
#pragma once

#include <windows.h>

#include <string>

#include "framework/ui/wnd.h"

class CWinApp {
  public:
    // Makes this object the process's application, named after the executable's file name
    // without its extension.
    CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;
    virtual ~CWinApp();

    // Does the application's work. This layer has no message loop of its own: the process
    // ends when InitInstance returns, so a dialog-based application runs its main dialog
    // here and returns FALSE. The base does nothing and returns TRUE.
    virtual BOOL InitInstance();

    // The caption of the application's message boxes.
    std::wstring m_strAppName;
    // The window that owns the application's message boxes while it runs, or null.
    CWnd* m_pMainWnd = nullptr;
};

// The application object, or null before it is constructed.
CWinApp* AfxGetApp();

// The module that holds the application's resources: the executable.
HINSTANCE AfxGetInstanceHandle();

// The application name for the executable at `path`: its file name without the extension.
std::wstring AppNameFromExecutablePath(const std::wstring& path);
