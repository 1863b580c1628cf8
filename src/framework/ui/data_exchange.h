// Data exchange between a dialog's controls and its members: the context CDataExchange and
// the exchange functions that a dialog's DoDataExchange calls for its controls.
#pragma once

#include <windows.h>

#include <string>

#include "framework/ui/wnd.h"

class CDataExchange {
  public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate)
        : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}

    // TRUE: from the controls to the members; FALSE: from the members to the controls.
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
};

// Attaches `control` to the dialog's control `id`, in either direction.
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

// Exchanges the text of the dialog's control `id` with `value`, of any length.
void DDX_Text(CDataExchange* pDX, int id, std::wstring& value);
