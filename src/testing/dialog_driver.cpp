/*
 * Runs test code inside a modal message loop by way of thread timers that belong to no window. A
 * timer callback receives only the timer's id, so a map from ids to objects leads it back to its
 * action. RunModal arms such a timer before DoModal, whose loop then dispatches it. The map has no
 * lock, so these objects belong on one thread.
 */
#include "testing/dialog_driver.h"

#include <map>

namespace testing_support {

namespace {

std::map<UINT_PTR, CIdleAction*>& PendingActions() {
    static std::map<UINT_PTR, CIdleAction*> actions;
    return actions;
}

}  // namespace

CIdleAction::CIdleAction(std::function<void()> action) : m_action(std::move(action)) {
    // Without a window SetTimer ignores the id passed in and returns a new one, so the object can
    // be registered only afterwards.
    m_nTimer = ::SetTimer(nullptr, 0, USER_TIMER_MINIMUM, OnTimer);
    PendingActions()[m_nTimer] = this;
}

CIdleAction::~CIdleAction() {
    if (m_nTimer) {
        ::KillTimer(nullptr, m_nTimer);
        PendingActions().erase(m_nTimer);
    }
}

void CALLBACK CIdleAction::OnTimer(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    const auto found = PendingActions().find(id);
    if (found == PendingActions().end()) {
        return;
    }
    CIdleAction* self = found->second;
    // The entry, the id and the flag are settled before the action, which may itself run a nested
    // message loop.
    PendingActions().erase(found);
    self->m_nTimer = 0;
    self->m_bRan = true;
    self->m_action();
}

INT_PTR RunModal(CDialog& dialog, const std::function<void(HWND)>& body) {
    const CIdleAction run([&] {
        const HWND window = dialog.GetSafeHwnd();
        body(window);
        // A dialog that the body ended leaves its loop before this message is read.
        ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    return dialog.DoModal();
}

void ClickButton(HWND dialog, int id) {
    ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

std::wstring WindowText(HWND window) {
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    // The count returned leaves out the null, so this drops the extra character.
    text.resize(
        static_cast<size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

bool PumpMessagesUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    // Tested before the clock, so a condition that already holds succeeds even with a timeout of
    // 0.
    while (!condition()) {
        if (::GetTickCount64() >= deadline) {
            return false;
        }
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        ::Sleep(10);
    }
    return true;
}

}  // namespace testing_support
