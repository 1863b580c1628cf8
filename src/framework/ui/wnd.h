// CWnd: a window handle with the few operations the program needs, as short wrappers over
// the window functions. Each does nothing (and returns 0 or an empty result) while no
// window is attached.
#pragma once

#include <windows.h>

#include <string>

class CWnd {
  public:
    CWnd() = default;
    explicit CWnd(HWND hWnd) : m_hWnd(hWnd) {}
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    virtual ~CWnd() = default;

    HWND GetSafeHwnd() const { return m_hWnd; }
    BOOL IsWindow() const { return m_hWnd != nullptr && ::IsWindow(m_hWnd); }

    // The child window with the control id `id`, or null.
    HWND GetDlgItem(int id) const { return IsWindow() ? ::GetDlgItem(m_hWnd, id) : nullptr; }
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return IsWindow() ? ::SendMessageW(m_hWnd, message, wParam, lParam) : 0;
    }
    // The system's default processing of a message.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) const {
        return IsWindow() ? ::DefWindowProcW(m_hWnd, message, wParam, lParam) : 0;
    }

    // The window's own system menu (`revert` FALSE), or null when it has none.
    HMENU GetSystemMenu(BOOL revert) const {
        return IsWindow() ? ::GetSystemMenu(m_hWnd, revert) : nullptr;
    }
    // Sets the big or the small icon; returns the previous one.
    HICON SetIcon(HICON icon, BOOL big) const {
        return reinterpret_cast<HICON>(
            SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
    }
    // Stops (FALSE) or resumes (TRUE) redrawing the window as its content changes.
    void SetRedraw(BOOL redraw) const { SendMessage(WM_SETREDRAW, redraw, 0); }
    // Has the whole window redrawn.
    void Invalidate() const {
        if (IsWindow()) {
            ::InvalidateRect(m_hWnd, nullptr, TRUE);
        }
    }
    BOOL IsIconic() const { return IsWindow() && ::IsIconic(m_hWnd); }
    void GetClientRect(RECT* rect) const {
        *rect = RECT{};
        if (IsWindow()) {
            ::GetClientRect(m_hWnd, rect);
        }
    }

    std::wstring GetWindowText() const {
        if (!IsWindow()) {
            return {};
        }
        std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(m_hWnd)) + 1, L'\0');
        text.resize(static_cast<size_t>(
            ::GetWindowTextW(m_hWnd, text.data(), static_cast<int>(text.size()))));
        return text;
    }
    void SetWindowText(LPCWSTR text) const {
        if (IsWindow()) {
            ::SetWindowTextW(m_hWnd, text);
        }
    }

    // A message box owned by this window; returns the id of the button pressed.
    int MessageBox(LPCWSTR text, LPCWSTR caption, UINT type) const;

    HWND m_hWnd = nullptr;
};
