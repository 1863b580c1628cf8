#include "app/browse_folder_callback.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "app/manifest_dlg_fixture.h"
#include "testing/dialog_driver.h"

namespace {

using testing_support::CFakeSystemDialogs;
using testing_support::CIdleAction;
using testing_support::ClickButton;
using testing_support::MainDialogTest;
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

TEST_F(MainDialogTest, TheRealPickerOpensOnTheCurrentDirectory) {
    m_workDir.WriteFile(L"here.txt", "here");
    RunMainDialog([&](CManifestDlg&, HWND window) {
        m_dialogs.m_pickerAnswer = CFakeSystemDialogs::PickerAnswer::Real;
        std::wstring pickerCaption;
        const CIdleAction confirm([&] {
            const HWND picker = ::GetActiveWindow();
            pickerCaption = WindowText(picker);
            EXPECT_NE(picker, window);
            // Without an owner the picker leaves the main window usable.
            EXPECT_TRUE(::IsWindowEnabled(window));
            ClickButton(picker, IDOK);
        });
        ClickButton(window, IDC_ADD_FOLDER);
        EXPECT_TRUE(confirm.HasRun());
        const auto rows = ListRows(window);
        ASSERT_EQ(rows.size(), 1u) << pickerCaption;
        EXPECT_EQ(rows[0][5], m_workDir.Path(L"here.txt"));
    });
}

}  // namespace
