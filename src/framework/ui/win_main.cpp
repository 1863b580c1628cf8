// The entry point of a window program: runs the application object's InitInstance.
#include <windows.h>

#include "framework/ui/win_app.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    if (CWinApp* app = AfxGetApp()) {
        app->InitInstance();
    }
    return 0;
}
