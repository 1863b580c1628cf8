/*
 * Checks the name derivation on literal paths, then on the running test program, whose application
 * object must exist before the tests start.
 */
#include "framework/ui/win_app.h"

#include <gtest/gtest.h>

#include "framework/path.h"

namespace {

TEST(WinAppTest, AppNameIsTheExecutableFileNameWithoutExtension) {
    struct Case {
        const wchar_t* path;
        const wchar_t* name;
    };
    // The folder "a.b" proves that the dot is sought after the last separator only; a search of
    // the whole path would cut "noextension" away.
    const Case cases[] = {
        {L"C:\\Program Files\\Tarnvel\\Tarnvel.exe", L"Tarnvel"},
        {L"D:\\tools\\Other.exe", L"Other"},
        {L"C:\\a.b\\name.with.dots.exe", L"name.with.dots"},
        {L"C:\\a.b\\noextension", L"noextension"},
        {L"\\\\server\\share\\prog.EXE", L"prog"},
        {L"prog.exe", L"prog"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppNameFromExecutablePath(c.path), c.name) << c.path;
    }
}

TEST(WinAppTest, TheApplicationObjectIsNamedAfterTheRunningExecutable) {
    const CWinApp* app = AfxGetApp();
    ASSERT_NE(app, nullptr);
    // Holds only while the test executable's file is named tarnvel_tests.
    EXPECT_EQ(app->m_strAppName, L"tarnvel_tests");
    EXPECT_EQ(AfxGetInstanceHandle(), ::GetModuleHandleW(nullptr));
}

}  // namespace
