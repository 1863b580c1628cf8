// The settings file as the main dialog reads and writes it.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "app/manifest_dlg.h"
#include "app/manifest_dlg_fixture.h"
#include "testing/dialog_driver.h"

namespace {

using testing_support::CFakeSystemDialogs;
using testing_support::ClickButton;
using testing_support::MainDialogTest;
using testing_support::TempTree;
using testing_support::WindowText;

// The line breaks put around both sides let the first line of the file match, and nothing less
// than a whole line does: COMMONURL=default is not found in COMMONURL=default2. The last line
// counts only if a line break ends it.
bool HasLine(const std::string& text, const std::string& line) {
    return ("\r\n" + text).find("\r\n" + line + "\r\n") != std::string::npos;
}

TEST_F(MainDialogTest, UrlBoxShowsTheStoredUrlOrTheDefault) {
    // 23 characters and 1000 more make 1023, to show that a long URL is not cut when it is read.
    const std::string longUrl = "http://cdn.example.com/" + std::string(1000, 'u');
    struct Case {
        std::optional<std::string> settings;
        std::string shown;
    };
    // A missing file, section or key gives the default, while a key with nothing after the equals
    // sign is a stored empty URL. Section and key are found regardless of case.
    const Case cases[] = {
        {std::nullopt, "default"},
        {"[Other]\r\nCOMMONURL=http://elsewhere\r\n", "default"},
        {"[COMMON]\r\nOTHER=http://elsewhere\r\n", "default"},
        {"[COMMON]\r\nCOMMONURL=\r\n", ""},
        {"[COMMON]\r\nCOMMONURL=http://cdn.example.com/update\r\n",
         "http://cdn.example.com/update"},
        {"[common]\r\ncommonurl=http://cdn.example.com\r\n", "http://cdn.example.com"},
        {"[COMMON]\r\nCOMMONURL=" + longUrl + "\r\n", longUrl},
    };
    for (const Case& c : cases) {
        ::DeleteFileW(SettingsPath().c_str());
        if (c.settings) {
            WriteSettings(*c.settings);
        }
        // Widening character by character is right because these URLs are plain ASCII.
        const std::wstring shown(c.shown.begin(), c.shown.end());
        RunMainDialog([&](CManifestDlg& dlg, HWND window) {
            EXPECT_EQ(WindowText(::GetDlgItem(window, IDC_UPDATE_URL)), shown);
            EXPECT_EQ(dlg.m_strUpdateURL, shown);
            // The catalogue receives the URL only when it is stored.
            EXPECT_EQ(dlg.m_catalog.m_strUpdateURL, L"");
        });
    }
}

TEST_F(MainDialogTest, FirstStoreCreatesTheSettingsFileWithTheDefault) {
    TempTree update;
    update.WriteFile(L"a.txt", "a");
    RunMainDialog([&](CManifestDlg& dlg, HWND window) {
        // The addition writes the default to the file and hands it to the catalogue.
        AddFolder(window, update.Root());
        EXPECT_EQ(dlg.m_catalog.m_strUpdateURL, L"default");
    });
    const std::string settings = ReadSettings();
    EXPECT_TRUE(HasLine(settings, "[COMMON]")) << settings;
    EXPECT_TRUE(HasLine(settings, "COMMONURL=default")) << settings;
}

TEST_F(MainDialogTest, AddFolderAndSaveWriteTheWindowsUrlBackOverEdits) {
    const std::string longUrl = "http://cdn.example.com/" + std::string(600, 'u');
    const std::string kept = "[Other]\r\nkeep=1\r\n";
    WriteSettings(kept + "[COMMON]\r\nCOMMONURL=" + longUrl + "\r\n");
    const std::wstring wideUrl(longUrl.begin(), longUrl.end());
    TempTree update;
    update.WriteFile(L"a.txt", "a");
    // The two commands run in the same window, and the file is edited before each, so each has to
    // write the URL back itself.
    const std::function<void(HWND)> stores[] = {
        [&](HWND window) { AddFolder(window, update.Root()); },
        [](HWND window) { ClickButton(window, IDC_SAVE); },
    };
    RunMainDialog([&](CManifestDlg& dlg, HWND window) {
        for (const auto& store : stores) {
            // An edit of the file while the window is open does not reach the window.
            WriteSettings(kept + "[COMMON]\r\nCOMMONURL=http://edited\r\n");
            store(window);
            const std::string settings = ReadSettings();
            EXPECT_TRUE(HasLine(settings, "COMMONURL=" + longUrl)) << settings;
            // The other section survives: a store replaces the one key, not the whole file.
            EXPECT_TRUE(HasLine(settings, "keep=1")) << settings;
            EXPECT_EQ(dlg.m_catalog.m_strUpdateURL, wideUrl);
        }
    });
}

TEST_F(MainDialogTest, OnlyAddingAndSavingStoreTheSettings) {
    TempTree update;
    update.WriteFile(L"a.txt", "a");
    RunMainDialog([&](CManifestDlg& dlg, HWND window) {
        // Cancelled picker and file dialog, delete answered either way, the debug button,
        // a right click, the about box.
        m_dialogs.m_pickerAnswer = CFakeSystemDialogs::PickerAnswer::Cancel;
        ClickButton(window, IDC_ADD_FOLDER);
        ClickButton(window, IDC_ADD_FILES);
        EXPECT_FALSE(SettingsExist());

        AddFolder(window, update.Root());
        // The addition has stored the file. It is then deleted, so that one found after the next
        // commands must come from them.
        ASSERT_TRUE(SettingsExist());
        ::DeleteFileW(SettingsPath().c_str());
        // After the addition all rows are selected, so both answers get a question. No comes first
        // because Yes empties the list, which the entry count below confirms.
        for (int answer : {IDNO, IDYES}) {
            m_dialogs.m_nMessageBoxAnswer = answer;
            ClickButton(window, IDC_DELETE_SELECTED);
        }
        ClickButton(window, IDC_DEBUG_TEST);
        NMHDR header{::GetDlgItem(window, IDC_FILE_LIST), IDC_FILE_LIST, NM_RCLICK};
        ::SendMessageW(window, WM_NOTIFY, IDC_FILE_LIST, reinterpret_cast<LPARAM>(&header));
        EXPECT_FALSE(SettingsExist());
        EXPECT_EQ(dlg.m_catalog.m_entries.size(), 0u);

        // A picked item without a file-system path still stores.
        m_dialogs.m_pickerAnswer = CFakeSystemDialogs::PickerAnswer::VirtualItem;
        ClickButton(window, IDC_ADD_FOLDER);
        EXPECT_TRUE(SettingsExist());
    });
}

TEST_F(MainDialogTest, AnUnwritableSettingsFileIsNotReported) {
    // A folder in the settings file's place can be neither read nor written.
    ASSERT_TRUE(::CreateDirectoryW(SettingsPath().c_str(), nullptr));
    RunMainDialog([&](CManifestDlg& dlg, HWND window) {
        // Settings that cannot be read count as settings without the URL.
        EXPECT_EQ(WindowText(::GetDlgItem(window, IDC_UPDATE_URL)), L"default");
        ClickButton(window, IDC_SAVE);
        // The catalogue gets the URL although writing the file failed. The save goes on with it,
        // and the success box is the one message shown.
        EXPECT_EQ(dlg.m_catalog.m_strUpdateURL, L"default");
    });
    ::RemoveDirectoryW(SettingsPath().c_str());
    EXPECT_EQ(m_dialogs.MessageTexts(), std::vector<std::wstring>{L"保存成功"});
}

}  // namespace
