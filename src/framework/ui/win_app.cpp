/*
 * Registers the application object in one process-wide pointer while it is constructed, and
 * derives its name from the executable's path.
 */
#include "framework/ui/win_app.h"

#include "framework/path.h"

namespace {

CWinApp* g_app = nullptr;

}  // namespace

CWinApp::CWinApp() : m_strAppName(AppNameFromExecutablePath(GetExecutablePath())) {
    g_app = this;
}

CWinApp::~CWinApp() {
    // Destroying an object that a later one has displaced must leave the later one registered.
    if (g_app == this) {
        g_app = nullptr;
    }
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

CWinApp* AfxGetApp() {
    return g_app;
}

HINSTANCE AfxGetInstanceHandle() {
    return ::GetModuleHandleW(nullptr);
}

std::wstring AppNameFromExecutablePath(const std::wstring& path) {
    const size_t separator = path.find_last_of(L"\\/");
    std::wstring name = separator == std::wstring::npos ? path : path.substr(separator + 1);
    const size_t dot = name.rfind(L'.');
    // A leading dot is no extension: ".exe" stays whole instead of becoming empty.
    if (dot != std::wstring::npos && dot > 0) {
        name.erase(dot);
    }
    return name;
}
