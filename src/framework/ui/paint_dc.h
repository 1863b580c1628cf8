// CPaintDC: the device context of one WM_PAINT, from BeginPaint to EndPaint.
#pragma once

#include <windows.h>

#include "framework/ui/wnd.h"

// Pairs BeginPaint in the constructor with EndPaint in the destructor, so painting ends however
// the scope is left. EndPaint needs the m_ps that BeginPaint filled; without a device context it
// is skipped and DrawIcon returns FALSE.
class CPaintDC {
  public:
    explicit CPaintDC(CWnd* window) : m_hWnd(window->GetSafeHwnd()) {
        m_hDC = ::BeginPaint(m_hWnd, &m_ps);
    }
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;
    ~CPaintDC() {
        if (m_hDC) {
            ::EndPaint(m_hWnd, &m_ps);
        }
    }

    HDC GetSafeHdc() const { return m_hDC; }
    BOOL DrawIcon(int x, int y, HICON icon) const {
        return m_hDC ? ::DrawIcon(m_hDC, x, y, icon) : FALSE;
    }

    PAINTSTRUCT m_ps{};

  private:
    HWND m_hWnd;
    HDC m_hDC = nullptr;
};
