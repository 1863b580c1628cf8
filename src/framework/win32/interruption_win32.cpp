#include <windows.h>

#include "framework/interruption.h"

namespace {

volatile LONG g_pending = -1;
// Set when the deferral ends: closing the console waits for it, since the process ends as
// soon as the handler returns.
HANDLE g_finished = nullptr;
// How long closing the console waits for the work; Windows ends the process after about
// five seconds anyway.
constexpr DWORD kCloseWaitMilliseconds = 4500;

BOOL WINAPI Record(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            InterlockedCompareExchange(&g_pending, static_cast<LONG>(event), -1);
            break;
        default:
            return FALSE;
    }
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        WaitForSingleObject(g_finished, kCloseWaitMilliseconds);
    }
    return TRUE;
}

}  // namespace

CInterruptionDeferral::CInterruptionDeferral() {
    g_pending = -1;
    if (!g_finished) {
        g_finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    ResetEvent(g_finished);
    SetConsoleCtrlHandler(Record, TRUE);
}

CInterruptionDeferral::~CInterruptionDeferral() {
    SetConsoleCtrlHandler(Record, FALSE);
    SetEvent(g_finished);
}

bool CInterruptionDeferral::IsPending() const {
    return g_pending != -1;
}

std::wstring CInterruptionDeferral::PendingName() const {
    switch (g_pending) {
        case CTRL_C_EVENT:
            return L"Ctrl-C";
        case CTRL_BREAK_EVENT:
            return L"Ctrl-Break";
        case -1:
            return {};
        default:
            return L"the closing of the console";
    }
}

void CInterruptionDeferral::EndAsRequested() {
    if (g_pending == -1) {
        return;
    }
    ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}
