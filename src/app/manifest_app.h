// CManifestApp: the application object of the window program.
#pragma once

#include "framework/ui/win_app.h"

class CManifestApp : public CWinApp {
  public:
    // Registers the common controls, runs the main dialog modally as the application's main
    // window and returns FALSE, so that the process ends when the dialog closes.
    BOOL InitInstance() override;
};

// The one application object of the process.
extern CManifestApp theApp;
