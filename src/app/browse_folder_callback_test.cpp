#include "app/browse_folder_callback.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <shlobj.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/manifest_dlg_fixture.h"
#include "framework/text.h"
#include "testing/dialog_driver.h"
#include "testing/temp_tree.h"

namespace {

using testing_support::CFakeSystemDialogs;
using testing_support::CIdleAction;
using testing_support::ClickButton;
using testing_support::MainDialogTest;
using testing_support::PumpMessagesUntil;
using testing_support::TempTree;
using testing_support::WindowText;

// A window that keeps what the callback sends it.
class Recorder {
  public:
    Recorder() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = Proc;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"TarnvelPickerRecorder";
        ::RegisterClassW(&windowClass);
        m_hWnd = ::CreateWindowExW(0, windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr,
                                   nullptr, windowClass.hInstance, nullptr);
        EXPECT_NE(m_hWnd, nullptr);
        s_messages.clear();
    }
    ~Recorder() { ::DestroyWindow(m_hWnd); }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    HWND Window() const { return m_hWnd; }
    // Each BFFM_SETSELECTIONW received, as its first parameter, a blank and the path.
    static std::vector<std::wstring> Messages() { return s_messages; }

  private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == BFFM_SETSELECTIONW) {
            s_messages.push_back(std::to_wstring(wParam) + L" " +
                                 reinterpret_cast<const wchar_t*>(lParam));
            return 0;
        }
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    static inline std::vector<std::wstring> s_messages;
    HWND m_hWnd;
};

TEST_F(MainDialogTest, PickerCallbackSelectsTheCurrentDirectoryOnceThePickerIsUp) {
    const Recorder recorder;
    EXPECT_EQ(BrowseFolderCallback(recorder.Window(), BFFM_SELCHANGED, 0, 0), 0);
    EXPECT_TRUE(Recorder::Messages().empty());
    EXPECT_EQ(BrowseFolderCallback(recorder.Window(), BFFM_INITIALIZED, 0, 0), 0);
    EXPECT_EQ(Recorder::Messages(), std::vector<std::wstring>{L"1 " + m_workDir.Root()});
}

// The first top-level window of this thread that holds a folder tree: the picker.
HWND FindPicker() {
    HWND found = nullptr;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND candidate, LPARAM result) -> BOOL {
            if (!::FindWindowExW(candidate, nullptr, WC_TREEVIEWW, nullptr)) {
                return TRUE;
            }
            *reinterpret_cast<HWND*>(result) = candidate;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// The text of the item selected in the picker's folder tree.
std::wstring SelectedFolderName(HWND picker) {
    const HWND tree = ::FindWindowExW(picker, nullptr, WC_TREEVIEWW, nullptr);
    const auto item =
        reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (!tree || !item) {
        return {};
    }
    wchar_t text[MAX_PATH] = {};
    TVITEMW request{};
    request.mask = TVIF_TEXT;
    request.hItem = item;
    request.pszText = text;
    request.cchTextMax = MAX_PATH;
    ::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&request));
    return text;
}

TEST_F(MainDialogTest, TheRealPickerOpensOnTheCurrentDirectory) {
    // The picker lists no hidden folder, so it could never reach a current directory below
    // one: the folder sits right below the drive root of the temporary folder.
    const TempTree directory(std::filesystem::temp_directory_path().root_path());
    ASSERT_TRUE(::SetCurrentDirectoryW(directory.Root().c_str()));
    directory.WriteFile(L"here.txt", "here");
    const std::wstring leaf = std::filesystem::path(directory.Root()).filename().wstring();
    std::wstring selected;
    RunMainDialog([&](CManifestDlg&, HWND window) {
        m_dialogs.m_pickerAnswer = CFakeSystemDialogs::PickerAnswer::Real;
        // The picker expands its tree towards the selection in steps, and OK pressed before
        // it arrives would pick a folder above the current one, so the test waits for it.
        // Wine's picker now and then drops the selection altogether; the test then cancels
        // (which adds nothing) and opens the picker again.
        bool arrived = false;
        for (int attempt = 0; attempt < 3 && !arrived; ++attempt) {
            const CIdleAction confirm([&] {
                HWND picker = nullptr;
                arrived = PumpMessagesUntil(
                    [&] {
                        picker = FindPicker();
                        selected = picker ? SelectedFolderName(picker) : L"";
                        return selected == leaf;
                    },
                    10000);
                ASSERT_NE(picker, nullptr);
                EXPECT_NE(picker, window);
                // Without an owner the picker leaves the main window usable.
                EXPECT_TRUE(::IsWindowEnabled(window));
                ClickButton(picker, arrived ? IDOK : IDCANCEL);
            });
            ClickButton(window, IDC_ADD_FOLDER);
            EXPECT_TRUE(confirm.HasRun());
        }
        ASSERT_TRUE(arrived) << "the picker stayed on \"" << Utf8FromWide(selected)
                             << "\" on its way to " << Utf8FromWide(directory.Root());
        const auto rows = ListRows(window);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][5], directory.Path(L"here.txt"));
    });
    // A folder that is the current directory cannot be removed.
    ::SetCurrentDirectoryW(m_workDir.Root().c_str());
}

}  // namespace
