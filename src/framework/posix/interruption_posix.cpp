/*
 * Holds back three termination signals while an object lives: the handler notes the first to
 * arrive, and the owner polls for it and may then end the process by it. The state is global
 * because a handler receives no object, so two deferrals must not overlap.
 */
#include <signal.h>
#include <unistd.h>

#include <csignal>

#include "framework/interruption.h"

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t g_pending = 0;
struct sigaction g_previous[std::size(kSignals)];

void Record(int signal) {
    if (g_pending == 0) {
        g_pending = signal;
    }
}

}  // namespace

CInterruptionDeferral::CInterruptionDeferral() {
    g_pending = 0;
    struct sigaction action {};
    action.sa_handler = Record;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        sigaction(kSignals[i], nullptr, &g_previous[i]);
        // A signal the process was started to ignore, as under nohup, stays ignored.
        if (g_previous[i].sa_handler != SIG_IGN) {
            sigaction(kSignals[i], &action, nullptr);
        }
    }
}

CInterruptionDeferral::~CInterruptionDeferral() {
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        sigaction(kSignals[i], &g_previous[i], nullptr);
    }
}

bool CInterruptionDeferral::IsPending() const {
    return g_pending != 0;
}

std::wstring CInterruptionDeferral::PendingName() const {
    switch (g_pending) {
        case SIGINT:
            return L"SIGINT";
        case SIGTERM:
            return L"SIGTERM";
        case SIGHUP:
            return L"SIGHUP";
        default:
            return {};
    }
}

// Raises the signal again under its default action, so that the parent sees a death by signal. The
// exit is a fallback: SIGINT, 2, gives 130.
void CInterruptionDeferral::EndAsRequested() {
    const int signal = g_pending;
    if (signal == 0) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    _exit(128 + signal);
}
