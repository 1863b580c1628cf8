/*
 * Completes the icon, owner and caption with the help of the application object, then leaves the
 * box to SystemDialogs().
 */
#include "framework/ui/message_box.h"

#include "framework/ui/system_dialogs.h"
#include "framework/ui/win_app.h"

int AfxMessageBox(LPCWSTR text, UINT type) {
    if ((type & MB_ICONMASK) == 0 && (type & MB_TYPEMASK) == MB_OK) {
        type |= MB_ICONEXCLAMATION;
    }
    CWinApp* app = AfxGetApp();
    const HWND owner = app && app->m_pMainWnd ? app->m_pMainWnd->GetSafeHwnd() : nullptr;
    // A handle whose window is already gone is replaced by no owner.
    return SystemDialogs().MessageBox(owner && ::IsWindow(owner) ? owner : nullptr, text,
                                      app ? app->m_strAppName.c_str() : L"", type);
}
