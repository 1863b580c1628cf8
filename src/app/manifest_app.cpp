#include "app/manifest_app.h"

#include <windows.h>

#include <commctrl.h>

#include "app/manifest_dlg.h"

CManifestApp theApp;

BOOL CManifestApp::InitInstance() {
    // Registers the list view's window class before the dialog needs it.
    InitCommonControls();
    CWinApp::InitInstance();

    CManifestDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
}
