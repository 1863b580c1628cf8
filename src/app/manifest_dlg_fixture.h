// The fixture of the main dialog's tests: a fresh current directory (where a save writes),
// the system's dialogs answered by a fake, and the settings file beside the test program
// absent at the start and removed at the end. Test processes run side by side, and every
// one of them uses that same settings file, so the fixture holds it for one test at a time.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/manifest_dlg.h"
#include "testing/fake_system_dialogs.h"
#include "testing/temp_tree.h"

namespace testing_support {

class MainDialogTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The settings file of the running program: the test program's path with ".ini".
    static std::wstring SettingsPath();
    static bool SettingsExist();
    static std::string ReadSettings();
    static void WriteSettings(std::string_view content);

    // Runs a main dialog as the application does, as its main window, and calls `body` with
    // the dialog and its window once it is up. The dialog is closed afterwards.
    INT_PTR RunMainDialog(const std::function<void(CManifestDlg&, HWND)>& body);

    // The texts of every row of the dialog's list, top to bottom, columns 0 to 5.
    static std::vector<std::vector<std::wstring>> ListRows(HWND dialog);
    // The indexes of the selected rows, in ascending order.
    static std::vector<int> SelectedRows(HWND dialog);
    // Selects exactly the rows `rows`.
    static void SelectRows(HWND dialog, const std::vector<int>& rows);

    // Presses "添加目录" with the picker answering `folder`.
    void AddFolder(HWND dialog, const std::wstring& folder);

    // The names of the files in the current directory, sorted.
    std::vector<std::wstring> WorkDirFiles() const;

    TempTree m_workDir;
    CFakeSystemDialogs m_dialogs;

  private:
    HANDLE m_hSettingsLock = nullptr;
    std::wstring m_strPreviousDirectory;
};

}  // namespace testing_support
