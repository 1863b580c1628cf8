/*
 * Fills a real list view from a catalogue of temporary files and reads the rows back, to hold
 * FillList to its order, numbering, selection and item data. The tests add files oldest first,
 * create a ListViewWindow, call FillList and compare what the control then holds. The last test
 * also swaps the control's window procedure for one that refuses a row, keeping the original in a
 * global so that other messages can be forwarded to it.
 */
#include "app/file_list_fill.h"

#include <gtest/gtest.h>
// commctrl.h needs the types of windows.h before it.
#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "catalog/file_catalog.h"
#include "framework/ui/list_ctrl.h"
#include "testing/fault_hooks.h"
#include "testing/temp_tree.h"

namespace {

using testing_support::TempTree;

// A hidden top-level window holding a report-style list view with the six columns of the
// main window's list.
class ListViewWindow {
  public:
    ListViewWindow() {
        // Registers the list view's window class, which CreateWindowExW below looks up by name.
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES};
        EXPECT_TRUE(InitCommonControlsEx(&controls));
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        m_hParent = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr,
                                    nullptr, instance, nullptr);
        EXPECT_NE(m_hParent, nullptr) << "no window (is there an X display?)";
        m_list.m_hWnd = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | LVS_REPORT, 0, 0, 640, 480,
                                        m_hParent, nullptr, instance, nullptr);
        EXPECT_NE(m_list.m_hWnd, nullptr);
        // FillList sets texts in columns 1 to 5 as well, and a report view shows a subitem only
        // under a column that exists.
        for (int column = 0; column < 6; ++column) {
            LVCOLUMNW header{};
            header.mask = LVCF_TEXT | LVCF_WIDTH;
            header.cx = 100;
            header.pszText = const_cast<LPWSTR>(L"column");
            SendMessageW(m_list.m_hWnd, LVM_INSERTCOLUMNW, column,
                         reinterpret_cast<LPARAM>(&header));
        }
    }
    // Destroying the parent destroys its child windows too, so the list view needs no call of its
    // own.
    ~ListViewWindow() { DestroyWindow(m_hParent); }
    ListViewWindow(const ListViewWindow&) = delete;
    ListViewWindow& operator=(const ListViewWindow&) = delete;

    CListCtrl& List() { return m_list; }

  private:
    HWND m_hParent = nullptr;
    CListCtrl m_list;
};

// The texts of one row, column 0 to 5.
std::vector<std::wstring> RowTexts(const CListCtrl& list, int row) {
    std::vector<std::wstring> texts;
    for (int column = 0; column < 6; ++column) {
        texts.push_back(list.GetItemText(row, column));
    }
    return texts;
}

TEST(FileCatalogListTest, NewestEntryOnTopWithTheHighestNumberAllSelected) {
    TempTree tree;
    CFileCatalog catalog;
    const std::wstring first = tree.WriteFile(L"first.txt", "a");
    const std::wstring second = tree.WriteFile(L"sub/second.txt", "bb");
    const std::wstring third = tree.WriteFile(L"third.lua", "abc");
    // Added oldest first, so third.lua, the last one in, must come back in row 0 as number 3.
    for (const std::wstring& path : {first, second, third}) {
        ASSERT_TRUE(catalog.AddFile(path));
    }
    ListViewWindow window;
    CListCtrl& list = window.List();
    FillList(catalog, list);

    ASSERT_EQ(list.GetItemCount(), 3);
    const std::vector<std::wstring> expected[] = {
        {L"3", L"900150983CD24FB0D6963F7D28E17F72", L"", L"3", L"third.lua", third},
        {L"2", L"21AD0BD836B90D08F4CF640B4C298E7C", L"", L"2", L"second.txt", second},
        {L"1", L"0CC175B9C0F1B6A831C399E269772661", L"", L"1", L"first.txt", first},
    };
    // Reversed to line up with the rows: entries[0] is the newest entry, the one expected in row
    // 0.
    const std::vector<CFileEntry*> entries(catalog.Entries().rbegin(), catalog.Entries().rend());
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(RowTexts(list, row), expected[row]) << "row " << row;
        // The mask limits the answer to the selection bit, so a focused row compares equal as
        // well.
        EXPECT_EQ(list.GetItemState(row, LVIS_SELECTED), static_cast<UINT>(LVIS_SELECTED));
        EXPECT_EQ(list.GetItemData(row), reinterpret_cast<DWORD_PTR>(entries[row]));
    }
}

TEST(FileCatalogListTest, EmptyCatalogueFillsNoRows) {
    CFileCatalog catalog;
    ListViewWindow window;
    // With no entries the reverse walk ends before its first step, so nothing is inserted.
    FillList(catalog, window.List());
    EXPECT_EQ(window.List().GetItemCount(), 0);
}

TEST(FileCatalogListTest, LengthColumnShowsTheFull64BitLength) {
    TempTree tree;
    const std::wstring path = tree.Path(L"big.bin");
    // 0x100000005 is 4294967296 + 5, so a length cut to 32 bits would show as 5 instead of
    // 4294967301.
    testing_support::MakeSparseFile(path, 0x100000005ull);
    CFileCatalog catalog;
    {
        // Fail the digest's open, so that the test need not read 4 GiB of zeros.
        testing_support::ScopedFaultHook hook(
            testing_support::FailFirstOpen(ERROR_SHARING_VIOLATION));
        // AddFile must succeed and record the length although the open for the digest fails. The
        // hook ends with this block, before the list is filled.
        ASSERT_TRUE(catalog.AddFile(path));
    }
    ListViewWindow window;
    FillList(catalog, window.List());
    ASSERT_EQ(window.List().GetItemCount(), 1);
    EXPECT_EQ(window.List().GetItemText(0, 3), L"4294967301");
}

// Forwards every message to the list view's own procedure, except that inserting the row
// numbered "2" fails.
WNDPROC g_listViewProcedure = nullptr;
LRESULT CALLBACK RefuseRowTwo(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Reading pszText as a string relies on FillList inserting each row with LVIF_TEXT and its
    // number as the text of column 0.
    if (message == LVM_INSERTITEMW &&
        std::wstring(reinterpret_cast<const LVITEMW*>(lParam)->pszText) == L"2") {
        // -1 is how the message reports failure; FillList then skips the entry but still counts
        // its number down.
        return -1;
    }
    // A procedure obtained from SetWindowLongPtrW may be a handle rather than a plain function
    // address, so it has to be called through CallWindowProcW.
    return CallWindowProcW(g_listViewProcedure, window, message, wParam, lParam);
}

TEST(FileCatalogListTest, EntryWhoseRowCannotBeInsertedKeepsItsNumber) {
    TempTree tree;
    CFileCatalog catalog;
    for (const wchar_t* name : {L"first", L"second", L"third"}) {
        ASSERT_TRUE(catalog.AddFile(tree.WriteFile(name, "x")));
    }
    ListViewWindow window;
    CListCtrl& list = window.List();
    g_listViewProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(list.m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RefuseRowTwo)));
    FillList(catalog, list);
    // Put back before the first ASSERT, which can leave the test early, and before the window is
    // destroyed.
    SetWindowLongPtrW(list.m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_listViewProcedure));

    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetItemText(0, 0), L"3");
    EXPECT_EQ(list.GetItemText(0, 5), tree.Path(L"third"));
    EXPECT_EQ(list.GetItemData(0), reinterpret_cast<DWORD_PTR>(catalog.Entries().back()));
    // Row 3 goes in at position 0 and moves the position to 1. The refused row 2 leaves it there,
    // so the oldest entry lands in row 1, still numbered 1.
    EXPECT_EQ(list.GetItemText(1, 0), L"1");
    EXPECT_EQ(list.GetItemText(1, 5), tree.Path(L"first"));
    EXPECT_EQ(list.GetItemData(1), reinterpret_cast<DWORD_PTR>(catalog.Entries().front()));
}

}  // namespace
