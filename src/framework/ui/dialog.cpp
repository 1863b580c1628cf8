/*
 * Ties a CDialog object to its window for the length of one modal run. WM_INITDIALOG goes through
 * OnInitDialog to UpdateData(FALSE), and IDOK through OnOK to UpdateData(TRUE); both end in the
 * DoDataExchange of the derived class. m_hWnd is set at WM_INITDIALOG and cleared at WM_NCDESTROY,
 * so code that reaches the controls has to run between the two.
 */
#include "framework/ui/dialog.h"

#include <exception>

#include "framework/ui/handler_guard.h"
#include "framework/ui/win_app.h"

INT_PTR CDialog::DoModal() {
    HWND owner = m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : nullptr;
    if (!m_pParentWnd) {
        const CWinApp* app = AfxGetApp();
        // When this dialog is itself the main window it cannot be its own owner, so the owner
        // stays null.
        if (app && app->m_pMainWnd && app->m_pMainWnd != this) {
            owner = app->m_pMainWnd->GetSafeHwnd();
        }
    }
    return ::DialogBoxParamW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(m_nIDTemplate), owner,
                             StaticDialogProc, reinterpret_cast<LPARAM>(this));
}

void CDialog::EndDialog(int result) {
    if (IsWindow()) {
        ::EndDialog(m_hWnd, result);
    }
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    CDataExchange exchange(this, saveAndValidate);
    DoDataExchange(&exchange);
    return TRUE;
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK() {
    if (UpdateData(TRUE)) {
        EndDialog(IDOK);
    }
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

INT_PTR CDialog::DialogProc(UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        return OnInitDialog();
    }
    if (IsCommand(message, wParam, IDOK, BN_CLICKED)) {
        OnOK();
        return TRUE;
    }
    if (IsCommand(message, wParam, IDCANCEL, BN_CLICKED)) {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}

void CDialog::OnSysCommand(UINT id, LPARAM lParam) {
    DefWindowProc(WM_SYSCOMMAND, id, lParam);
}

void CDialog::OnPaint() {
    DefWindowProc(WM_PAINT, 0, 0);
}

NMHDR* CDialog::GetNotify(UINT message, LPARAM lParam, int id, UINT code) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    return message == WM_NOTIFY && header && header->idFrom == static_cast<UINT_PTR>(id) &&
                   header->code == code
               ? header
               : nullptr;
}

// A dialog procedure's return value only tells whether the message was handled, so the
// notification's result travels in DWLP_MSGRESULT.
INT_PTR CDialog::SetNotifyResult(LRESULT result) {
    ::SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, result);
    return TRUE;
}

INT_PTR CALLBACK CDialog::StaticDialogProc(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        ::SetWindowLongPtrW(window, DWLP_USER, lParam);
        // Must be set before DialogProc runs below, because OnInitDialog looks the controls up
        // through it.
        reinterpret_cast<CDialog*>(lParam)->m_hWnd = window;
    }
    // Messages that arrive before WM_INITDIALOG (WM_SETFONT) go to the dialog manager.
    auto* dialog = reinterpret_cast<CDialog*>(::GetWindowLongPtrW(window, DWLP_USER));
    if (!dialog) {
        return FALSE;
    }
    // Kept when DialogProc throws; for WM_INITDIALOG this TRUE also lets the dialog manager set
    // the focus.
    INT_PTR result = TRUE;
    try {
        result = dialog->DialogProc(message, wParam, lParam);
    } catch (...) {
        ReportHandlerException(std::current_exception());
    }
    // The last message a window gets, so the links are cut only after DialogProc has had it.
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(window, DWLP_USER, 0);
        dialog->m_hWnd = nullptr;
    }
    return result;
}
