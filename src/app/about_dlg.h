// CAboutDlg: the about box, opened from the main window's system menu.
#pragma once

#include "framework/ui/dialog.h"
#include "res/resource.h"

class CAboutDlg : public CDialog {
  public:
    // The about box, with no parent: while it runs it is owned by the main window.
    CAboutDlg() : CDialog(IDD_ABOUT_DIALOG) {}
};
