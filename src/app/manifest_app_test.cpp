/*
 * Runs the real InitInstance and checks the main window pointer while the dialog is up and after
 * it closes.
 */
#include "app/manifest_app.h"

#include <gtest/gtest.h>

#include "app/manifest_dlg_fixture.h"
#include "testing/dialog_driver.h"

namespace {

using testing_support::CIdleAction;
using testing_support::ClickButton;
using testing_support::MainDialogTest;
using testing_support::WindowText;

TEST_F(MainDialogTest, InitInstanceRunsTheMainDialogAsMainWindowAndReturnsFalse) {
    EXPECT_EQ(AfxGetApp(), &theApp);
    HWND shown = nullptr;
    HWND mainWindow = nullptr;
    // InitInstance returns only once the dialog closes, so the action that closes it must exist
    // before the call. It keeps both handles for the checks afterwards.
    const CIdleAction close([&] {
        shown = ::GetActiveWindow();
        mainWindow = theApp.m_pMainWnd ? theApp.m_pMainWnd->GetSafeHwnd() : nullptr;
        EXPECT_EQ(WindowText(shown), L"服务器配置自动生成XML");
        EXPECT_EQ(::GetWindow(shown, GW_OWNER), nullptr);
        ClickButton(shown, IDOK);
    });
    EXPECT_FALSE(theApp.InitInstance());
    EXPECT_TRUE(close.HasRun());
    EXPECT_NE(shown, nullptr);
    EXPECT_EQ(mainWindow, shown);
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
}

}  // namespace
