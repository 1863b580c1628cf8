/*
 * Prepares the surroundings of each dialog test and works the dialog from outside. SetUp waits for
 * a mutex shared by the test processes, removes the settings file and moves into a temporary
 * directory; TearDown leaves that directory, removes the file again and lets the mutex go. In
 * between, a test calls RunMainDialog, whose body uses the list helpers. These find the list
 * control by its id and talk to it with window messages.
 */
#include "app/manifest_dlg_fixture.h"

#include <commctrl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "framework/path.h"
#include "framework/ui/win_app.h"
#include "testing/dialog_driver.h"

namespace testing_support {

void MainDialogTest::SetUp() {
    m_hSettingsLock = ::CreateMutexW(nullptr, FALSE, L"Local\\tarnvel-tests-settings-file");
    ASSERT_NE(m_hSettingsLock, nullptr);
    // WAIT_FAILED alone is refused. WAIT_ABANDONED passes too: it hands over the mutex after its
    // holder died, and the deletion below clears a settings file left behind.
    ASSERT_NE(::WaitForSingleObject(m_hSettingsLock, INFINITE), WAIT_FAILED);
    ::DeleteFileW(SettingsPath().c_str());
    m_strPreviousDirectory = GetCurrentDirectoryPath();
    ASSERT_TRUE(::SetCurrentDirectoryW(m_workDir.Root().c_str()));
}

// The order matters. The settings file has to go while the mutex is held, or the deletion could
// hit the file of the next test. The directory is left first because Windows does not delete a
// process's current directory.
void MainDialogTest::TearDown() {
    ::SetCurrentDirectoryW(m_strPreviousDirectory.c_str());
    ::DeleteFileW(SettingsPath().c_str());
    ::ReleaseMutex(m_hSettingsLock);
    ::CloseHandle(m_hSettingsLock);
}

std::wstring MainDialogTest::SettingsPath() {
    wchar_t path[4096] = {};
    ::GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    return std::wstring(path) + L".ini";
}

bool MainDialogTest::SettingsExist() {
    return ::GetFileAttributesW(SettingsPath().c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string MainDialogTest::ReadSettings() {
    return ReadFileBytes(SettingsPath());
}

void MainDialogTest::WriteSettings(std::string_view content) {
    std::ofstream out(std::filesystem::path(SettingsPath()), std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    ASSERT_TRUE(out.good());
}

INT_PTR MainDialogTest::RunMainDialog(const std::function<void(CManifestDlg&, HWND)>& body) {
    CManifestDlg dlg;
    AfxGetApp()->m_pMainWnd = &dlg;
    const INT_PTR result = RunModal(dlg, [&](HWND window) { body(dlg, window); });
    // The dialog ends with this function, so the application must not keep a pointer to it.
    AfxGetApp()->m_pMainWnd = nullptr;
    return result;
}

std::vector<std::vector<std::wstring>> MainDialogTest::ListRows(HWND dialog) {
    const HWND list = ::GetDlgItem(dialog, IDC_FILE_LIST);
    std::vector<std::vector<std::wstring>> rows;
    const int count = ListView_GetItemCount(list);
    for (int row = 0; row < count; ++row) {
        std::vector<std::wstring> texts;
        for (int column = 0; column < 6; ++column) {
            wchar_t text[2048] = {};
            ListView_GetItemText(list, row, column, text, static_cast<int>(std::size(text)));
            texts.emplace_back(text);
        }
        rows.push_back(std::move(texts));
    }
    return rows;
}

std::vector<int> MainDialogTest::SelectedRows(HWND dialog) {
    const HWND list = ::GetDlgItem(dialog, IDC_FILE_LIST);
    std::vector<int> rows;
    // The search begins after the given row, so -1 includes row 0. It returns -1 when no selected
    // row is left.
    for (int row = ListView_GetNextItem(list, -1, LVNI_SELECTED); row >= 0;
         row = ListView_GetNextItem(list, row, LVNI_SELECTED)) {
        rows.push_back(row);
    }
    return rows;
}

void MainDialogTest::SelectRows(HWND dialog, const std::vector<int>& rows) {
    const HWND list = ::GetDlgItem(dialog, IDC_FILE_LIST);
    // Index -1 means all rows: the old selection is cleared first, so that just the given rows
    // remain.
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED);
    for (int row : rows) {
        ListView_SetItemState(list, row, LVIS_SELECTED, LVIS_SELECTED);
    }
}

void MainDialogTest::AddFolder(HWND dialog, const std::wstring& folder) {
    m_dialogs.m_pickerAnswer = CFakeSystemDialogs::PickerAnswer::Folder;
    m_dialogs.m_strPickedFolder = folder;
    ClickButton(dialog, IDC_ADD_FOLDER);
}

std::vector<std::wstring> MainDialogTest::WorkDirFiles() const {
    std::vector<std::wstring> names;
    for (const auto& item : std::filesystem::directory_iterator(m_workDir.Root())) {
        names.push_back(item.path().filename().wstring());
    }
    // A directory_iterator promises no order, and the tests compare the whole vector.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace testing_support
