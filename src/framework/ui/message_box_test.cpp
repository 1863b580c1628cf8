/*
 * Checks, through the boxes that CFakeSystemDialogs records, which text, caption, type and owner
 * AfxMessageBox passes on, and that the answer comes back to the caller.
 */
#include "framework/ui/message_box.h"

#include <gtest/gtest.h>

#include "framework/ui/win_app.h"
#include "testing/fake_system_dialogs.h"

namespace {

using testing_support::CFakeSystemDialogs;

TEST(MessageBoxTest, CaptionIsTheAppNameAndOkBoxesGetTheExclamationIcon) {
    struct Case {
        UINT type;
        UINT shown;
    };
    // Only the first type is changed: MB_YESNO and MB_OKCANCEL have no icon either, but they are
    // not MB_OK boxes.
    const Case cases[] = {
        {MB_OK, MB_OK | MB_ICONEXCLAMATION},
        {MB_OK | MB_ICONERROR, MB_OK | MB_ICONERROR},
        {MB_YESNO, MB_YESNO},
        {MB_OKCANCEL, MB_OKCANCEL},
    };
    for (const Case& c : cases) {
        // A new fake for each case keeps the count of recorded boxes at one.
        CFakeSystemDialogs dialogs;
        // IDNO is no answer of a real MB_OK box, so getting it back shows that the result is
        // passed through untouched.
        dialogs.m_nMessageBoxAnswer = IDNO;
        EXPECT_EQ(AfxMessageBox(L"text", c.type), IDNO);
        ASSERT_EQ(dialogs.m_messageBoxes.size(), 1u);
        EXPECT_EQ(dialogs.m_messageBoxes[0].text, L"text");
        EXPECT_EQ(dialogs.m_messageBoxes[0].caption, AfxGetApp()->m_strAppName);
        EXPECT_EQ(dialogs.m_messageBoxes[0].type, c.shown) << c.type;
    }
}

TEST(MessageBoxTest, OwnedByTheMainWindowWhileThereIsOne) {
    CWinApp* app = AfxGetApp();
    CWnd mainWindow(::CreateWindowExW(0, L"STATIC", L"main", WS_POPUP, 0, 0, 10, 10, nullptr,
                                      nullptr, nullptr, nullptr));
    // Without a real window the last check would compare null with null.
    ASSERT_TRUE(mainWindow.IsWindow());
    CFakeSystemDialogs dialogs;

    AfxMessageBox(L"without");
    app->m_pMainWnd = &mainWindow;
    AfxMessageBox(L"with");
    // Reset because the application object outlives `mainWindow`.
    app->m_pMainWnd = nullptr;
    ::DestroyWindow(mainWindow.m_hWnd);

    ASSERT_EQ(dialogs.m_messageBoxes.size(), 2u);
    EXPECT_EQ(dialogs.m_messageBoxes[0].owner, nullptr);
    EXPECT_EQ(dialogs.m_messageBoxes[1].owner, mainWindow.m_hWnd);
}

}  // namespace
