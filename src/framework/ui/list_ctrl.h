// CListCtrl: a list-view control, as short wrappers over its messages.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "framework/ui/wnd.h"

class CListCtrl : public CWnd {
  public:
    // Inserts column `column` with a header text, an LVCFMT_ alignment and a width in pixels;
    // returns its index, or -1.
    int InsertColumn(int column, LPCWSTR heading, int format, int width) {
        LVCOLUMNW header{};
        header.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH;
        header.pszText = const_cast<LPWSTR>(heading);
        header.fmt = format;
        header.cx = width;
        return IsWindow() ? ListView_InsertColumn(m_hWnd, column, &header) : -1;
    }
    // Sets the extended styles in `mask` (0: all of them) to `styles`; returns the old ones.
    DWORD SetExtendedStyle(DWORD mask, DWORD styles) {
        return IsWindow() ? ListView_SetExtendedListViewStyleEx(m_hWnd, mask, styles) : 0;
    }
    // The next row after `item` (-1: from the start) with the LVNI_ flags `flags`, or -1.
    int GetNextItem(int item, UINT flags) const {
        return IsWindow() ? ListView_GetNextItem(m_hWnd, item, flags) : -1;
    }
    UINT GetSelectedCount() const { return IsWindow() ? ListView_GetSelectedCount(m_hWnd) : 0; }
    // Inserts a row; returns its index, or -1.
    int InsertItem(UINT mask, int item, LPCWSTR text, UINT state, UINT stateMask, int image,
                   LPARAM lParam) {
        LVITEMW row{};
        row.mask = mask;
        row.iItem = item;
        row.pszText = const_cast<LPWSTR>(text);
        row.state = state;
        row.stateMask = stateMask;
        row.iImage = image;
        row.lParam = lParam;
        return IsWindow() ? ListView_InsertItem(m_hWnd, &row) : -1;
    }
    BOOL SetItemText(int item, int subItem, LPCWSTR text) {
        if (!IsWindow()) {
            return FALSE;
        }
        LVITEMW row{};
        row.iSubItem = subItem;
        row.pszText = const_cast<LPWSTR>(text);
        return static_cast<BOOL>(
            ::SendMessageW(m_hWnd, LVM_SETITEMTEXTW, item, reinterpret_cast<LPARAM>(&row)));
    }
    BOOL SetItem(int item, int subItem, UINT mask, LPCWSTR text, int image, UINT state,
                 UINT stateMask, LPARAM lParam) {
        LVITEMW row{};
        row.mask = mask;
        row.iItem = item;
        row.iSubItem = subItem;
        row.pszText = const_cast<LPWSTR>(text);
        row.iImage = image;
        row.state = state;
        row.stateMask = stateMask;
        row.lParam = lParam;
        return IsWindow() ? ListView_SetItem(m_hWnd, &row) : FALSE;
    }
    int GetItemCount() const { return IsWindow() ? ListView_GetItemCount(m_hWnd) : 0; }
    DWORD_PTR GetItemData(int item) const {
        LVITEMW row{};
        row.mask = LVIF_PARAM;
        row.iItem = item;
        return IsWindow() && ListView_GetItem(m_hWnd, &row) ? row.lParam : 0;
    }
    UINT GetItemState(int item, UINT mask) const {
        return IsWindow() ? ListView_GetItemState(m_hWnd, item, mask) : 0;
    }
    std::wstring GetItemText(int item, int subItem) const {
        std::wstring text(1024, L'\0');
        LVITEMW row{};
        row.iSubItem = subItem;
        row.pszText = text.data();
        row.cchTextMax = static_cast<int>(text.size());
        const LRESULT length = IsWindow() ? ::SendMessageW(m_hWnd, LVM_GETITEMTEXTW, item,
                                                           reinterpret_cast<LPARAM>(&row))
                                          : 0;
        text.resize(static_cast<size_t>(length));
        return text;
    }
    BOOL DeleteAllItems() { return IsWindow() ? ListView_DeleteAllItems(m_hWnd) : FALSE; }
};
