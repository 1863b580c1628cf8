// CDialog: a dialog box made from a template in the application's resources, run modally.
//
// DoModal passes the object to DialogBoxParamW; the static dialog procedure keeps it in the
// window's DWLP_USER slot and forwards every message to the virtual DialogProc, which is
// the dialog's message map. An exception that leaves DialogProc is shown in the standard
// error box (handler_guard.h) and the message counts as handled.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include "framework/ui/data_exchange.h"
#include "framework/ui/wnd.h"

class CDialog : public CWnd {
  public:
    // A dialog from template `templateId`, owned by `parent`; with no parent it is owned by
    // the application's main window, when there is one.
    explicit CDialog(UINT templateId, CWnd* parent = nullptr)
        : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

    // Creates the dialog and runs it until EndDialog. Returns the value given to EndDialog,
    // or -1 when the dialog could not be created.
    INT_PTR DoModal();
    // Ends the modal run with `result`.
    void EndDialog(int result);

    // Runs DoDataExchange: `saveAndValidate` TRUE reads the controls into the members,
    // FALSE shows the members in the controls. Returns TRUE.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    // Called when the dialog has been created, before it is shown: shows the members in the
    // controls. The result tells the dialog manager to give the focus to the first control
    // that takes it (TRUE) or that the dialog has set the focus itself (FALSE).
    virtual BOOL OnInitDialog();

  protected:
    // Binds the controls to the members; the base binds nothing.
    virtual void DoDataExchange(CDataExchange* pDX);
    // Called on IDOK (the OK button, Enter): reads the controls, then ends with IDOK.
    virtual void OnOK();
    // Called on IDCANCEL (Escape, the close box): ends with IDCANCEL.
    virtual void OnCancel();

    // The message map. Returns as a dialog procedure does: TRUE for a message it handled,
    // FALSE to leave it to the dialog manager. The base handles WM_INITDIALOG, IDOK and
    // IDCANCEL.
    virtual INT_PTR DialogProc(UINT message, WPARAM wParam, LPARAM lParam);

    // The system's default processing of a system command and of painting.
    void OnSysCommand(UINT id, LPARAM lParam);
    void OnPaint();

    // Whether `message` is the command `code` from control `id`.
    static bool IsCommand(UINT message, WPARAM wParam, int id, WORD code) {
        return message == WM_COMMAND && LOWORD(wParam) == id && HIWORD(wParam) == code;
    }
    // The notification header when `message` is the WM_NOTIFY `code` from control `id`.
    static NMHDR* GetNotify(UINT message, LPARAM lParam, int id, UINT code);
    // Hands `result` back as the result of the WM_NOTIFY being handled; returns TRUE, which
    // DialogProc returns.
    INT_PTR SetNotifyResult(LRESULT result);

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

  private:
    static INT_PTR CALLBACK StaticDialogProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam);
};
