// CInterruptionDeferral: holds back the console's requests to end the process while work
// that must not be cut in two runs, so that the work can stop cleanly or finish first.
//
// The requests are SIGINT, SIGTERM and SIGHUP on Linux; Ctrl-C, Ctrl-Break and the closing
// of the console on Windows. While a deferral lives, a request only marks it pending; one
// that the process ignored at the start stays ignored. Afterwards requests have their
// usual effect again. One deferral at a time in a process.
#pragma once

#include <string>

class CInterruptionDeferral {
  public:
    CInterruptionDeferral();
    CInterruptionDeferral(const CInterruptionDeferral&) = delete;
    CInterruptionDeferral& operator=(const CInterruptionDeferral&) = delete;
    // Gives requests their usual effect back. A request that came meanwhile stays pending.
    ~CInterruptionDeferral();

    // Whether a request came; safe to call from any thread at any time.
    bool IsPending() const;
    // The request's name ("SIGINT", "Ctrl-C"), empty when none came.
    std::wstring PendingName() const;

    // Ends the process as the pending request would have, had it not been held back: on
    // Linux by the signal with its default effect, on Windows with STATUS_CONTROL_C_EXIT.
    // Flush every stream first. Returns only when no request is pending.
    void EndAsRequested();
};
