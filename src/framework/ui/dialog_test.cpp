/*
 * Runs CDialog on real windows made from the template IDD_MAIN_DIALOG. The bodies given to
 * RunModal receive the dialog's window and act on it as an operator would, by setting text,
 * clicking buttons and sending messages; the checks then look at the members, the controls and the
 * result of the run. CProbeDialog supplies the data exchange and the message map entries that the
 * tests need.
 */
#include "framework/ui/dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "framework/file_exception.h"
#include "framework/system_error.h"
#include "framework/ui/win_app.h"
#include "res/resource.h"
#include "testing/dialog_driver.h"
#include "testing/fake_system_dialogs.h"

namespace {

using testing_support::CFakeSystemDialogs;
using testing_support::ClickButton;
using testing_support::RunModal;
using testing_support::WindowText;

// A dialog on the main window's template, with one text exchanged, one control bound, a
// command whose handler the test chooses and a notification with a result.
class CProbeDialog : public CDialog {
  public:
    CProbeDialog() : CDialog(IDD_MAIN_DIALOG) {}

    std::wstring m_strText;
    CWnd m_list;
    // Does nothing by default, since calling an empty std::function would throw.
    std::function<void()> m_onSave = [] {};

  protected:
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Control(pDX, IDC_FILE_LIST, m_list);
        DDX_Text(pDX, IDC_UPDATE_URL, m_strText);
    }
    INT_PTR DialogProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (IsCommand(message, wParam, IDC_SAVE, BN_CLICKED)) {
            m_onSave();
            return TRUE;
        }
        if (GetNotify(message, lParam, IDC_FILE_LIST, NM_DBLCLK)) {
            // 42 differs from TRUE, so a test can tell the message result from the procedure's own
            // return value.
            return SetNotifyResult(42);
        }
        // The base has to see the rest, or WM_INITDIALOG would not fill the controls and IDOK
        // would not end the run.
        return CDialog::DialogProc(message, wParam, lParam);
    }
};

TEST(DialogTest, InitialisationShowsTheMembersAndBindsTheControls) {
    CProbeDialog dialog;
    // Long enough that an exchange through a small fixed buffer would show as a cut-off text.
    dialog.m_strText = std::wstring(5000, L'u');
    RunModal(dialog, [&](HWND window) {
        EXPECT_EQ(WindowText(::GetDlgItem(window, IDC_UPDATE_URL)), dialog.m_strText);
        EXPECT_EQ(dialog.m_list.m_hWnd, ::GetDlgItem(window, IDC_FILE_LIST));
        EXPECT_EQ(dialog.m_hWnd, window);
    });
    // WM_NCDESTROY has cleared the handle by the time the run returns.
    EXPECT_EQ(dialog.m_hWnd, nullptr);
}

TEST(DialogTest, OkReadsTheControlsAndEndsWithIdOk) {
    CProbeDialog dialog;
    // The member and the control get different texts, so "after" can reach the member only through
    // the UpdateData(TRUE) in OnOK.
    dialog.m_strText = L"before";
    const INT_PTR result = RunModal(dialog, [&](HWND window) {
        ::SetWindowTextW(::GetDlgItem(window, IDC_UPDATE_URL), L"after");
        ClickButton(window, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.m_strText, L"after");
}

TEST(DialogTest, CancelAndTheCloseBoxEndWithIdCancelAndReadNothing) {
    // The close box gets to OnCancel by a detour: the system's default handling of a dialog's
    // close sends it the IDCANCEL command.
    const std::function<void(HWND)> closers[] = {
        [](HWND window) { ClickButton(window, IDCANCEL); },
        [](HWND window) { ::SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0); },
    };
    for (const auto& close : closers) {
        CProbeDialog dialog;
        dialog.m_strText = L"before";
        const INT_PTR result = RunModal(dialog, [&](HWND window) {
            ::SetWindowTextW(::GetDlgItem(window, IDC_UPDATE_URL), L"after");
            close(window);
            // EndDialog only marks the dialog as ended; the window is destroyed once the modal
            // loop has control again, so it still exists here.
            EXPECT_TRUE(::IsWindow(window));
        });
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(dialog.m_strText, L"before");
    }
}

TEST(DialogTest, AnExceptionFromAHandlerShowsOneErrorBoxAndTheDialogStaysUsable) {
    CFakeSystemDialogs dialogs;
    CProbeDialog dialog;
    int calls = 0;
    // The first click throws a file error, the second a standard exception and the third returns
    // normally, so three calls must leave two boxes, and the dialog must still accept IDOK.
    dialog.m_onSave = [&] {
        if (++calls == 1) {
            throw CFileException(ERROR_ACCESS_DENIED, L"C:\\out\\LuaGameVersion.ini");
        }
        if (calls == 2) {
            throw std::runtime_error("out of luck");
        }
    };
    const INT_PTR result = RunModal(dialog, [&](HWND window) {
        for (int click = 0; click < 3; ++click) {
            ClickButton(window, IDC_SAVE);
        }
        ClickButton(window, IDOK);
    });
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(result, IDOK);
    ASSERT_EQ(dialogs.m_messageBoxes.size(), 2u);
    const std::wstring& fileError = dialogs.m_messageBoxes[0].text;
    EXPECT_NE(fileError.find(L"C:\\out\\LuaGameVersion.ini"), std::wstring::npos) << fileError;
    EXPECT_NE(fileError.find(GetSystemErrorText(ERROR_ACCESS_DENIED)), std::wstring::npos);
    EXPECT_NE(dialogs.m_messageBoxes[1].text.find(L"out of luck"), std::wstring::npos);
    for (const auto& box : dialogs.m_messageBoxes) {
        EXPECT_EQ(box.caption, AfxGetApp()->m_strAppName);
        EXPECT_EQ(box.type, UINT{MB_OK | MB_ICONEXCLAMATION});
    }
}

TEST(DialogTest, NotificationResultsGoBackThroughTheMessageResult) {
    CProbeDialog dialog;
    RunModal(dialog, [&](HWND window) {
        // The header is built by hand and sent straight to the dialog; SendMessageW returns what
        // SetNotifyResult stored.
        NMHDR header{::GetDlgItem(window, IDC_FILE_LIST), IDC_FILE_LIST, NM_DBLCLK};
        EXPECT_EQ(
            ::SendMessageW(window, WM_NOTIFY, IDC_FILE_LIST, reinterpret_cast<LPARAM>(&header)),
            42);
    });
}

TEST(DialogTest, WithoutAParentTheMainWindowOwnsTheDialog) {
    CWinApp* app = AfxGetApp();
    CProbeDialog outer;
    // The outer dialog plays the main window. Its own DoModal skips it as owner, while the inner
    // dialog, which has no parent either, picks it up.
    app->m_pMainWnd = &outer;
    HWND outerWindow = nullptr;
    HWND innerOwner = nullptr;
    INT_PTR innerResult = 0;
    const INT_PTR outerResult = RunModal(outer, [&](HWND window) {
        outerWindow = window;
        CProbeDialog inner;
        innerResult = RunModal(inner, [&](HWND innerWindow) {
            innerOwner = ::GetWindow(innerWindow, GW_OWNER);
            // A modal dialog keeps its owner disabled while it runs.
            EXPECT_FALSE(::IsWindowEnabled(window));
        });
    });
    // Reset because the application object outlives `outer` and would be left with a dangling
    // pointer.
    app->m_pMainWnd = nullptr;
    // Both dialogs ended as RunModal ends them; a dialog that could not be made, or that
    // something else ended before its body ran, says so here.
    EXPECT_EQ(outerResult, IDCANCEL);
    EXPECT_EQ(innerResult, IDCANCEL);
    // Two null handles would pass the comparison below, so the outer window is checked first.
    EXPECT_NE(outerWindow, nullptr);
    EXPECT_EQ(innerOwner, outerWindow);
}

TEST(DialogTest, AMissingTemplateIsAFailedRun) {
    // No template has this id, so DialogBoxParamW creates no window and DoModal passes its -1 on.
    CDialog dialog(4321);
    EXPECT_EQ(dialog.DoModal(), -1);
}

}  // namespace
