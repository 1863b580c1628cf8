// Driving modal dialogs from window tests: the test's code runs inside the dialog's own
// message loop, on a timer of the thread, as it would for an operator's click.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "framework/ui/dialog.h"

namespace testing_support {

// Calls an action once, from the next message loop that runs on this thread while the
// object lives: the loop of a modal dialog or message box started after it. Destroying the
// object before that cancels the action.
class CIdleAction {
  public:
    explicit CIdleAction(std::function<void()> action);
    CIdleAction(const CIdleAction&) = delete;
    CIdleAction& operator=(const CIdleAction&) = delete;
    ~CIdleAction();

    bool HasRun() const { return m_bRan; }

  private:
    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD);

    std::function<void()> m_action;
    UINT_PTR m_nTimer = 0;
    bool m_bRan = false;
};

// Runs `dialog` modally and, once it is up, calls `body` with its window. Unless `body`
// ended the dialog, it is then ended with IDCANCEL. Returns DoModal's result.
INT_PTR RunModal(CDialog& dialog, const std::function<void(HWND)>& body);

// Sends a click of the button `id` to `dialog` the way the button itself reports it.
void ClickButton(HWND dialog, int id);

// The text of a window.
std::wstring WindowText(HWND window);

// Dispatches this thread's messages until `condition` holds or `timeoutMs` have passed.
// Returns whether the condition held.
bool PumpMessagesUntil(const std::function<bool()>& condition, DWORD timeoutMs);

}  // namespace testing_support
