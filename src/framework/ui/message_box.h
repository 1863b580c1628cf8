// AfxMessageBox: the application's message box.
#pragma once

#include <windows.h>

// Shows `text` in a message box with the application's name as its caption, owned by the
// application's main window while there is one. An MB_OK box without an icon of its own
// gets the exclamation icon. Returns the id of the button pressed, 0 when no box could be
// shown.
int AfxMessageBox(LPCWSTR text, UINT type = MB_OK);
