/*
 * Tests CFileDialog with CFakeSystemDialogs, which records the settings of each call and plays
 * back a chosen selection. One test looks at the settings that reach the system; the others look
 * at how the returned buffer is split into paths, and at a selection too long for it.
 */
#include "framework/ui/file_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/fake_system_dialogs.h"

namespace {

using namespace std::string_literals;
using testing_support::CFakeSystemDialogs;

// Plays `selection` back as a confirmed choice and collects the paths handed out. The vector takes
// the place of the dialog's own MAX_PATH buffer, as the class allows before DoModal.
std::vector<std::wstring> SelectedPaths(const std::wstring& selection, DWORD flags) {
    CFakeSystemDialogs dialogs;
    dialogs.m_bOpenFileConfirmed = true;
    dialogs.m_strOpenFileSelection = selection;
    CFileDialog dialog(L"", L"", flags, L"All Files (*.*)|*.*||", nullptr);
    std::vector<wchar_t> buffer(1024, L'\0');
    dialog.m_ofn.lpstrFile = buffer.data();
    dialog.m_ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    EXPECT_EQ(dialog.DoModal(), IDOK);
    std::vector<std::wstring> paths;
    // GetNextPathName moves `position` itself, so the loop has no step of its own.
    for (CFileDialog::POSITION position = dialog.GetStartPosition(); position;) {
        paths.push_back(dialog.GetNextPathName(position));
    }
    return paths;
}

TEST(FileDialogTest, OpensWithTheGivenSettingsAsAnExplorerDialog) {
    CFakeSystemDialogs dialogs;
    CWnd owner(::CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr));
    CFileDialog dialog(L"txt", L"*.*", OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT,
                       L"All Files (*.*)|*.*|Text (*.txt)|*.txt||", &owner);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ::DestroyWindow(owner.m_hWnd);

    ASSERT_EQ(dialogs.m_openFileCalls.size(), 1u);
    const CFakeSystemDialogs::OpenFileCall& call = dialogs.m_openFileCalls[0];
    EXPECT_EQ(call.owner, owner.m_hWnd);
    EXPECT_EQ(call.flags, DWORD{OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_EXPLORER});
    // Each "|" has become a null character; the s suffix keeps those in the expected string, where
    // a plain literal would end at the first.
    EXPECT_EQ(call.filter, L"All Files (*.*)\0*.*\0Text (*.txt)\0*.txt\0"s);
    EXPECT_EQ(call.filterIndex, 1u);
    EXPECT_EQ(call.initialFileName, L"*.*");
    EXPECT_EQ(call.maxFile, DWORD{MAX_PATH});
    EXPECT_EQ(call.defaultExt, L"txt");
}

TEST(FileDialogTest, HandsOutEverySelectedFileAsAFullPath) {
    struct Case {
        std::wstring selection;
        std::vector<std::wstring> paths;
    };
    // A single path, a folder with two names, and a root folder with three names, whose backslash
    // must not be doubled.
    const Case cases[] = {
        {L"C:\\pub\\a.txt"s, {L"C:\\pub\\a.txt"}},
        {L"C:\\pub\0a.txt\0b.dll\0"s, {L"C:\\pub\\a.txt", L"C:\\pub\\b.dll"}},
        {L"C:\\\0a.txt\0b.dll\0c\0"s, {L"C:\\a.txt", L"C:\\b.dll", L"C:\\c"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SelectedPaths(c.selection, OFN_ALLOWMULTISELECT), c.paths);
    }
}

TEST(FileDialogTest, NothingSelectedAfterCancelOrAnOverlongSelection) {
    CFakeSystemDialogs dialogs;
    dialogs.m_bOpenFileConfirmed = true;
    // 2003 characters cannot fit in the buffer of 1024, so the run must count as cancelled
    // although the choice was confirmed.
    dialogs.m_strOpenFileSelection = L"C:\\" + std::wstring(2000, L'x');
    CFileDialog dialog(L"", L"", OFN_ALLOWMULTISELECT, L"", nullptr);
    std::vector<wchar_t> buffer(1024, L'\0');
    dialog.m_ofn.lpstrFile = buffer.data();
    dialog.m_ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.GetStartPosition(), nullptr);
}

}  // namespace
