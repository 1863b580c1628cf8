/*
 * Both functions look the control up in the dialog's window on each call, so that window must
 * already exist.
 */
#include "framework/ui/data_exchange.h"

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
    control.m_hWnd = pDX->m_pDlgWnd->GetDlgItem(id);
}

void DDX_Text(CDataExchange* pDX, int id, std::wstring& value) {
    const CWnd control(pDX->m_pDlgWnd->GetDlgItem(id));
    if (pDX->m_bSaveAndValidate) {
        value = control.GetWindowText();
    } else {
        control.SetWindowText(value.c_str());
    }
}
