/*
 * Routes a window's message boxes through the replaceable dialogs object, passing its handle as
 * owner.
 */
#include "framework/ui/wnd.h"

#include "framework/ui/system_dialogs.h"

int CWnd::MessageBox(LPCWSTR text, LPCWSTR caption, UINT type) const {
    return SystemDialogs().MessageBox(m_hWnd, text, caption, type);
}
