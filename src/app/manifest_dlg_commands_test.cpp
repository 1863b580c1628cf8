// The main dialog's commands, driven through its buttons.
#include <windows.h>

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/browse_folder_callback.h"
#include "app/manifest_dlg.h"
#include "app/manifest_dlg_fixture.h"
#include "framework/code_page.h"
#include "framework/file_identity.h"
#include "framework/path.h"
#include "framework/system_error.h"
#include "framework/ui/win_app.h"
#include "testing/dialog_driver.h"
#include "testing/fault_hooks.h"
#include "testing/reference_md5.h"
#include "testing/temp_tree.h"

namespace {

using namespace std::string_literals;
using testing_support::CFakeSystemDialogs;
using testing_support::ClickButton;
using testing_support::FsPath;
using testing_support::MainDialogTest;
using testing_support::ReadFileBytes;
using testing_support::ReferenceMd5;
using testing_support::ScopedFaultHook;
using testing_support::TempTree;
using testing_support::TestDataPath;
using testing_support::WindowText;

using Rows = std::vector<std::vector<std::wstring>>;

// A folder "update" with three files, catalogued in the order a.txt, app/games/chess/x.lua,
// sub/v.dll (a library with version 1.0.2.15).
class UpdateTree {
  public:
    UpdateTree() {
        m_tree.WriteFile(L"update/a.txt", "alpha");
        m_tree.WriteFile(L"update/app/games/chess/x.lua", "print(1)");
        m_tree.WriteFile(L"update/sub/v.dll", ReadFileBytes(TestDataPath(L"versioned.dll")));
    }
    std::wstring Root() const { return m_tree.Path(L"update"); }
    // Takes a path relative to the update folder. Callers write it with either slash, and the rows
    // compare equal only if TempTree gives one spelling for both.
    std::wstring Path(std::wstring_view relative) const {
        return m_tree.Path(L"update/" + std::wstring(relative));
    }
    // The list row of a file of the tree.
    std::vector<std::wstring> Row(const wchar_t* number, std::wstring_view relative,
                                  const wchar_t* version) const {
        // Reads the file again and computes digest and size from its bytes, so the expected row
        // doesn't depend on what the catalogue measured. For a.txt, holding "alpha", the size
        // column is "5".
        const std::string bytes = ReadFileBytes(Path(relative));
        const std::wstring path = Path(relative);
        // The columns in list order: number, MD5, version, size in bytes, file name, full path.
        // The name is what follows the last backslash, so the path has to come with backslashes:
        // without one, npos + 1 wraps to 0 and the whole path would stand as the name.
        return {number,
                ReferenceMd5(bytes),
                version,
                std::to_wstring(bytes.size()),
                path.substr(path.find_last_of(L'\\') + 1),
                path};
    }

  private:
    // Must still hold its files when a test calls Row, which reads them from disk at that moment.
    TempTree m_tree;
};

// The fake dialogs record the arguments of the picker call, so the test can compare them with the
// fields that OnAddFolder sets, then check the rows that the refill leaves.
TEST_F(MainDialogTest, AddFolderOpensAnOwnerlessPickerAndListsTheTreeNewestFirst) {
    UpdateTree update;
    RunMainDialog([&](CManifestDlg& dlg, HWND window) {
        AddFolder(window, update.Root());
        ASSERT_EQ(m_dialogs.m_browseCalls.size(), 1u);
        const CFakeSystemDialogs::BrowseCall& call = m_dialogs.m_browseCalls[0];
        // A null owner keeps the main window usable while the picker is open; passing the dialog's
        // window would disable it.
        EXPECT_EQ(call.owner, nullptr);
        EXPECT_EQ(call.root, nullptr);
        EXPECT_EQ(call.displayName, nullptr);
        EXPECT_EQ(call.title, L"Pick a Directory");
        EXPECT_EQ(call.flags, 0u);
        EXPECT_EQ(call.callback, &BrowseFolderCallback);
        EXPECT_EQ(call.data, 0);

        // Files were catalogued as a.txt, x.lua, v.dll. Read from the top, the list is the
        // reverse, with the numbers running 3, 2, 1.
        EXPECT_EQ(ListRows(window), (Rows{update.Row(L"3", L"sub\\v.dll", L"1.0.2.15"),
                                          update.Row(L"2", L"app\\games\\chess\\x.lua", L""),
                                          update.Row(L"1", L"a.txt", L"")}));
        EXPECT_EQ(SelectedRows(window), (std::vector<int>{0, 1, 2}));
        // The dialog keeps its own copy of the root name because OnAddFiles later gives it to
        // files that were picked singly. The catalogue and each entry must agree with it after an
        // addition.
        EXPECT_EQ(dlg.m_strRootName, L"update");
        EXPECT_EQ(dlg.m_catalog.m_strRootName, L"update");
        for (const CFileEntry* entry : dlg.m_catalog.m_entries) {
            EXPECT_EQ(entry->m_strRootName, L"update");
        }
        EXPECT_TRUE(m_dialogs.m_messageBoxes.empty());
    });
}

// Each addition empties the list and fills it again from the whole catalogue, so three old entries
// and one new one give rows 4 to 1. The older entries keep their numbers because numbering starts
// at the oldest.
TEST_F(MainDialogTest, AddingAnotherFolderKeepsTheFirstAndPutsTheNewOnTop) {
    UpdateTree update;
    TempTree other;
    other.WriteFile(L"patch/new.txt", "new");
    RunMainDialog([&](CManifestDlg& dlg, HWND window) {
        AddFolder(window, update.Root());
        AddFolder(window, other.Path(L"patch"));
        const Rows rows = ListRows(window);
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_EQ(rows[0][0], L"4");
        EXPECT_EQ(rows[0][5], other.Path(L"patch/new.txt"));
        EXPECT_EQ(rows[3], update.Row(L"1", L"a.txt", L""));
        EXPECT_EQ(dlg.m_strRootName, L"patch");
        // The front of the catalogue is the oldest entry. It keeps the root name it was added
        // with, although the dialog's root name has moved on to "patch".
        EXPECT_EQ(dlg.m_catalog.m_entries.front()->m_strRootName, L"update");
        EXPECT_EQ(SelectedRows(window).size(), 4u);
    });
}

// Covers two early returns of OnAddFolder: no item chosen, and an item that has no file system
// path. Both come before the root name is assigned and before the catalogue is changed.
TEST_F(MainDialogTest, CancelledPickerOrAnItemWithoutPathLeavesTheListAlone) {
    UpdateTree update;
    RunMainDialog([&](CManifestDlg& dlg, HWND window) {
        AddFolder(window, update.Root());
        // One selected row out of three makes a refill visible, since the row texts alone would be
        // the same before and after it.
        SelectRows(window, {1});
        for (auto answer : {CFakeSystemDialogs::PickerAnswer::Cancel,
                            CFakeSystemDialogs::PickerAnswer::VirtualItem}) {
            m_dialogs.m_pickerAnswer = answer;
            ClickButton(window, IDC_ADD_FOLDER);
            // A refill would have selected every row again.
            EXPECT_EQ(SelectedRows(window), std::vector<int>{1});
            EXPECT_EQ(ListRows(window).size(), 3u);
            EXPECT_EQ(dlg.m_strRootName, L"update");
        }
    });
}

// Files picked one by one belong to no added folder, so they take the root name of the folder
// added last, here "update".
TEST_F(MainDialogTest, AddFilesAddsEachSelectedFileWithTheLastRootName) {
    UpdateTree update;
    TempTree loose;
    loose.WriteFile(L"one.txt", "1");
    loose.WriteFile(L"two.txt", "22");
    RunMainDialog([&](CManifestDlg& dlg, HWND window) {
        AddFolder(window, update.Root());
        m_dialogs.m_bOpenFileConfirmed = true;
        // The selection is laid out as the common dialog returns it: the folder, then each name,
        // separated by nulls. The s suffix keeps the embedded nulls, where a plain literal would
        // end at the first. The names are not in alphabetical order, so the rows show that the
        // order of the selection counts.
        m_dialogs.m_strOpenFileSelection = loose.Root() + L"\0two.txt\0one.txt\0"s;
        ClickButton(window, IDC_ADD_FILES);

        ASSERT_EQ(m_dialogs.m_openFileCalls.size(), 1u);
        const CFakeSystemDialogs::OpenFileCall& call = m_dialogs.m_openFileCalls[0];
        EXPECT_EQ(call.owner, window);
        // OnAddFiles passes only the first two flags; OFN_EXPLORER is added by the dialog class.
        // With it a multiple selection is separated by nulls, not spaces.
        EXPECT_EQ(call.flags, DWORD{OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_EXPLORER});
        // The bars in the filter that OnAddFiles passes must arrive as nulls, so this too needs
        // the s suffix to be compared beyond the first part.
        EXPECT_EQ(call.filter, L"All Files (*.*)\0*.*\0"s);
        EXPECT_EQ(call.initialFileName, L"");
        // The limit counts characters and covers the folder and all names together, not each name.
        EXPECT_EQ(call.maxFile, 1024u);
        EXPECT_EQ(call.defaultExt, L"");

        const Rows rows = ListRows(window);
        ASSERT_EQ(rows.size(), 5u);
        // one.txt came last in the selection, so it is the newest entry: number 5 on top, with
        // two.txt below it.
        EXPECT_EQ(rows[0][0], L"5");
        EXPECT_EQ(rows[0][5], loose.Path(L"one.txt"));
        EXPECT_EQ(rows[1][5], loose.Path(L"two.txt"));
        EXPECT_EQ(dlg.m_catalog.m_entries.back()->m_strRootName, L"update");
        EXPECT_EQ(SelectedRows(window).size(), 5u);
    });
}

// The first click is cancelled; the second is confirmed with a selection too long for the buffer.
// Neither may count as IDOK, and since the settings are stored only after IDOK, a missing settings
// file shows that the command stopped there.
TEST_F(MainDialogTest, AddFilesCancelledOrOverlongAddsAndStoresNothing) {
    TempTree loose;
    loose.WriteFile(L"one.txt", "1");
    RunMainDialog([&](CManifestDlg&, HWND window) {
        ClickButton(window, IDC_ADD_FILES);
        m_dialogs.m_bOpenFileConfirmed = true;
        // The 1100 characters of the last name alone exceed the buffer of 1024.
        m_dialogs.m_strOpenFileSelection =
            loose.Root() + L"\0one.txt\0"s + std::wstring(1100, L'x');
        ClickButton(window, IDC_ADD_FILES);
        // Two recorded calls prove that both clicks opened the dialog, so the empty list isn't due
        // to a button that did nothing.
        EXPECT_EQ(m_dialogs.m_openFileCalls.size(), 2u);
        EXPECT_TRUE(ListRows(window).empty());
        EXPECT_FALSE(SettingsExist());
    });
}

TEST_F(MainDialogTest, DeleteAnsweredYesRemovesTheSelectedEntries) {
    UpdateTree update;
    RunMainDialog([&](CManifestDlg& dlg, HWND window) {
        AddFolder(window, update.Root());
        // Rows 0 and 2 are v.dll and a.txt. With a gap between them, the walk over the selection
        // has to step past a row that must stay.
        SelectRows(window, {0, 2});
        m_dialogs.m_nMessageBoxAnswer = IDYES;
        ClickButton(window, IDC_DELETE_SELECTED);

        ASSERT_EQ(m_dialogs.m_messageBoxes.size(), 1u);
        const CFakeSystemDialogs::MessageBoxCall& box = m_dialogs.m_messageBoxes[0];
        EXPECT_EQ(box.text, L"确实要删除这 2 项吗？");
        EXPECT_EQ(box.caption, L"系统提示");
        EXPECT_EQ(box.type, UINT{MB_YESNOCANCEL});
        EXPECT_EQ(box.owner, window);
        // x.lua had number 2. The refill numbers the remaining entries afresh, so it now has
        // number 1, and it is selected like every refilled row.
        EXPECT_EQ(ListRows(window), Rows{update.Row(L"1", L"app\\games\\chess\\x.lua", L"")});
        EXPECT_EQ(SelectedRows(window), std::vector<int>{0});
        EXPECT_EQ(dlg.m_catalog.m_entries.size(), 1u);

        // Right after an addition every row is selected: the question counts them all.
        AddFolder(window, update.Root());
        // One entry was left and the folder has three files, yet the question below counts 3, not
        // 4: x.lua is in the catalogue already and gets no second entry.
        ClickButton(window, IDC_DELETE_SELECTED);
        EXPECT_EQ(m_dialogs.m_messageBoxes.back().text, L"确实要删除这 3 项吗？");
        EXPECT_TRUE(ListRows(window).empty());
        EXPECT_TRUE(dlg.m_catalog.m_entries.empty());
    });
}

// Only IDYES goes on to the deletion. The selection is compared as well as the rows, because a
// refill without a deletion would leave equal rows but select them all.
TEST_F(MainDialogTest, DeleteAnsweredNoOrCancelOrWithNothingSelectedChangesNothing) {
    UpdateTree update;
    RunMainDialog([&](CManifestDlg& dlg, HWND window) {
        AddFolder(window, update.Root());
        SelectRows(window, {1});
        const Rows before = ListRows(window);
        for (int answer : {IDNO, IDCANCEL}) {
            m_dialogs.m_nMessageBoxAnswer = answer;
            ClickButton(window, IDC_DELETE_SELECTED);
            EXPECT_EQ(ListRows(window), before);
            EXPECT_EQ(SelectedRows(window), std::vector<int>{1});
            EXPECT_EQ(dlg.m_catalog.m_entries.size(), 3u);
        }
        EXPECT_EQ(m_dialogs.m_messageBoxes.size(), 2u);

        // With nothing selected the command returns before it asks. The answer is set to Yes so
        // that a question asked by mistake would delete something, and the count of boxes stays at
        // the two from above.
        SelectRows(window, {});
        m_dialogs.m_nMessageBoxAnswer = IDYES;
        ClickButton(window, IDC_DELETE_SELECTED);
        EXPECT_EQ(m_dialogs.m_messageBoxes.size(), 2u);
        EXPECT_EQ(ListRows(window), before);
    });
}

TEST_F(MainDialogTest, SaveWritesTheManifestsIntoTheCurrentDirectoryAndSaysSo) {
    UpdateTree update;
    RunMainDialog([&](CManifestDlg&, HWND window) {
        // An empty list over a folder without a release is saved without a question and yields
        // just the two general files. chess.json appears only once a file below app/games/chess is
        // listed.
        ClickButton(window, IDC_SAVE);
        EXPECT_EQ(WorkDirFiles(), (std::vector<std::wstring>{L"0.json", L"LuaGameVersion.ini"}));

        AddFolder(window, update.Root());
        ClickButton(window, IDC_SAVE);
        ClickButton(window, IDC_SAVE);
    });
    // The names are expected in order of character code, in which the capital L comes before the
    // small c.
    EXPECT_EQ(WorkDirFiles(),
              (std::vector<std::wstring>{L"0.json", L"LuaGameVersion.ini", L"chess.json"}));
    const std::string catalogue = ReadFileBytes(m_workDir.Path(L"0.json"));
    // The URL joins the update URL, which is "default" when no settings exist, the root name and
    // the path below the folder, with forward slashes.
    EXPECT_NE(catalogue.find("default/update/sub/v.dll"), std::string::npos) << catalogue;
    ASSERT_EQ(m_dialogs.m_messageBoxes.size(), 3u);
    for (const auto& box : m_dialogs.m_messageBoxes) {
        EXPECT_EQ(box.text, L"保存成功");
        EXPECT_EQ(box.caption, AfxGetApp()->m_strAppName);
        // OnSave passes MB_OK alone. The exclamation icon is what AfxMessageBox adds when the
        // caller names no icon.
        EXPECT_EQ(box.type, UINT{MB_OK | MB_ICONEXCLAMATION});
    }
}

// The save of an unchanged list replaces nothing: every file keeps its identity and time.
TEST_F(MainDialogTest, SavingAnUnchangedListLeavesEveryFileUntouched) {
    UpdateTree update;
    // Takes identity and write time together: a file replaced by an identical new one would differ
    // in identity, and one rewritten in place would differ in time.
    const auto stamps = [&] {
        std::vector<std::pair<CFileIdentity, std::filesystem::file_time_type>> result;
        for (const std::wstring& name : WorkDirFiles()) {
            CFileIdentity identity;
            EXPECT_TRUE(GetFileIdentity(m_workDir.Path(name), &identity));
            result.emplace_back(identity,
                                std::filesystem::last_write_time(FsPath(m_workDir.Path(name))));
        }
        return result;
    };
    RunMainDialog([&](CManifestDlg&, HWND window) {
        AddFolder(window, update.Root());
        ClickButton(window, IDC_SAVE);
        const auto before = stamps();
        // Guards the comparison below, which two empty lists would also pass.
        ASSERT_EQ(before.size(), 3u);
        ClickButton(window, IDC_SAVE);
        EXPECT_EQ(stamps(), before);
    });
    EXPECT_EQ(m_dialogs.MessageTexts(), (std::vector<std::wstring>{L"保存成功", L"保存成功"}));
}

// Saving an empty list over a release that lists files asks first: No leaves the folder
// as it was; Yes writes the empty release, and the window removes no manifest.
TEST_F(MainDialogTest, SavingAnEmptyListOverAReleaseWithFilesAsksFirst) {
    UpdateTree update;
    RunMainDialog([&](CManifestDlg&, HWND window) {
        AddFolder(window, update.Root());
        ClickButton(window, IDC_SAVE);
        const std::string general = ReadFileBytes(m_workDir.Path(L"0.json"));
        m_dialogs.m_nMessageBoxAnswer = IDYES;
        ClickButton(window, IDC_DELETE_SELECTED);
        ASSERT_TRUE(ListRows(window).empty());
        // Drops the boxes of the first save and of the deletion, so that the next count covers the
        // question alone.
        m_dialogs.m_messageBoxes.clear();

        // After No the command returns before saving, so the question is the only box and no
        // success message follows.
        m_dialogs.m_nMessageBoxAnswer = IDNO;
        ClickButton(window, IDC_SAVE);
        ASSERT_EQ(m_dialogs.m_messageBoxes.size(), 1u);
        const CFakeSystemDialogs::MessageBoxCall& question = m_dialogs.m_messageBoxes[0];
        EXPECT_EQ(question.owner, window);
        EXPECT_EQ(question.caption, L"系统提示");
        EXPECT_EQ(question.type, UINT{MB_YESNO});
        EXPECT_NE(question.text.find(L"列表为空"), std::wstring::npos);
        EXPECT_EQ(ReadFileBytes(m_workDir.Path(L"0.json")), general);

        m_dialogs.m_nMessageBoxAnswer = IDYES;
        ClickButton(window, IDC_SAVE);
        EXPECT_EQ(m_dialogs.MessageTexts().back(), L"保存成功");
        // The complete text of a general manifest without entries.
        EXPECT_EQ(ReadFileBytes(m_workDir.Path(L"0.json")), "{\"FileList\":[\r\n]}");
        EXPECT_EQ(WorkDirFiles(),
                  (std::vector<std::wstring>{L"0.json", L"LuaGameVersion.ini", L"chess.json"}));
        // Over the empty release, an empty list is saved without a question.
        m_dialogs.m_messageBoxes.clear();
        ClickButton(window, IDC_SAVE);
        EXPECT_EQ(m_dialogs.MessageTexts(), std::vector<std::wstring>{L"保存成功"});
    });
}

// Names the code page cannot carry, and two added folders holding one path, would publish
// URLs that no client can fetch: the save is refused in a box that names the first files
// and how many there are, and the previous release stays byte for byte.
TEST_F(MainDialogTest, SaveRefusesAReleaseThatClientsCannotFetchWhole) {
    UpdateTree update;
    TempTree other;
    // Twelve files are more than the message lists by name, which lets the test tell the total
    // from the shortened list.
    for (int i = 0; i < 12; ++i) {
        other.WriteFile(L"中/文" + std::to_wstring(i) + L".txt", "x");
    }
    // Both files are a.txt once the folder that was added is taken off, which makes them one path
    // held twice.
    other.WriteFile(L"A/a.txt", "one");
    other.WriteFile(L"B/a.txt", "two");
    RunMainDialog([&](CManifestDlg& dlg, HWND window) {
        // Set directly on the catalogue before the first save. Code page 1252 has no Chinese
        // characters, so the names below 中 cannot be written in it, while those of the update tree
        // can.
        ASSERT_TRUE(CCodePage::FromName(L"1252", &dlg.m_catalog.m_codePage));
        AddFolder(window, update.Root());
        ClickButton(window, IDC_SAVE);
        const std::string before = ReadFileBytes(m_workDir.Path(L"0.json")) +
                                   ReadFileBytes(m_workDir.Path(L"LuaGameVersion.ini"));
        m_dialogs.m_messageBoxes.clear();

        AddFolder(window, other.Path(L"中"));
        ClickButton(window, IDC_SAVE);
        ASSERT_EQ(m_dialogs.m_messageBoxes.size(), 1u);
        std::wstring text = m_dialogs.m_messageBoxes[0].text;
        EXPECT_EQ(m_dialogs.m_messageBoxes[0].type & MB_ICONMASK, UINT{MB_ICONERROR});
        EXPECT_NE(text.find(L"共 12 个文件"), std::wstring::npos) << text;
        EXPECT_NE(text.find(other.Path(L"中/文0.txt")), std::wstring::npos) << text;
        // A heading with all twelve files on lines of their own below it would need twelve line
        // feeds; eleven show that the list was cut, although the total above still says 12.
        EXPECT_EQ(std::count(text.begin(), text.end(), L'\n'), 11) << text;
        EXPECT_EQ(ReadFileBytes(m_workDir.Path(L"0.json")) +
                      ReadFileBytes(m_workDir.Path(L"LuaGameVersion.ini")),
                  before);

        // Every row is selected after an addition, so this empties the catalogue, the update tree
        // included. The next refusal can then come only from the folders A and B.
        m_dialogs.m_nMessageBoxAnswer = IDYES;
        ClickButton(window, IDC_DELETE_SELECTED);
        m_dialogs.m_messageBoxes.clear();
        AddFolder(window, other.Path(L"A"));
        AddFolder(window, other.Path(L"B"));
        ClickButton(window, IDC_SAVE);
        ASSERT_EQ(m_dialogs.m_messageBoxes.size(), 1u);
        text = m_dialogs.m_messageBoxes[0].text;
        EXPECT_NE(text.find(L"共 1 个路径"), std::wstring::npos) << text;
        // The leading line feed ties the match to the start of a line, so a full path that merely
        // ends in a.txt would not pass.
        EXPECT_NE(text.find(L"\na.txt"), std::wstring::npos) << text;
        EXPECT_EQ(ReadFileBytes(m_workDir.Path(L"0.json")) +
                      ReadFileBytes(m_workDir.Path(L"LuaGameVersion.ini")),
                  before);
    });
}

// One manifest that cannot be put in place makes SaveManifests return false, so the box shows the
// report's message with the error icon instead of the success text.
TEST_F(MainDialogTest, AFailedSaveListsTheFilesNotWrittenInsteadOfSuccess) {
    UpdateTree update;
    // A folder where the chess manifest should go: that file cannot be put in place.
    m_workDir.MakeDir(L"chess.json");
    RunMainDialog([&](CManifestDlg&, HWND window) {
        AddFolder(window, update.Root());
        ClickButton(window, IDC_SAVE);
    });
    ASSERT_EQ(m_dialogs.m_messageBoxes.size(), 1u);
    const CFakeSystemDialogs::MessageBoxCall& box = m_dialogs.m_messageBoxes[0];
    EXPECT_NE(box.text, L"保存成功");
    EXPECT_NE(box.text.find(L"chess.json"), std::wstring::npos) << box.text;
    EXPECT_EQ(box.type & MB_ICONMASK, UINT{MB_ICONERROR});
}

TEST_F(MainDialogTest, AWriteErrorDuringSaveIsShownAndTheWindowStaysUsable) {
    UpdateTree update;
    RunMainDialog([&](CManifestDlg&, HWND window) {
        AddFolder(window, update.Root());
        {
            // While the hook lives, each write fails with a full disk; returning 0 lets the other
            // operations run. The inner block ends it before the second save, which must then
            // succeed in the same window.
            const ScopedFaultHook failWrites([](FileOperation operation, const std::wstring&) {
                return operation == FileOperation::Write ? DWORD{ERROR_DISK_FULL} : DWORD{0};
            });
            ClickButton(window, IDC_SAVE);
        }
        ASSERT_EQ(m_dialogs.m_messageBoxes.size(), 1u);
        const std::wstring error = m_dialogs.m_messageBoxes[0].text;
        EXPECT_NE(error.find(m_workDir.Root()), std::wstring::npos) << error;
        EXPECT_NE(error.find(GetSystemErrorText(ERROR_DISK_FULL)), std::wstring::npos) << error;
        // The failed save leaves nothing behind in the folder, neither a manifest nor a temporary
        // file.
        EXPECT_TRUE(WorkDirFiles().empty());

        ClickButton(window, IDC_SAVE);
        EXPECT_EQ(m_dialogs.MessageTexts().back(), L"保存成功");
    });
}

TEST_F(MainDialogTest, AReadErrorDuringTheScanIsShownAndTheListShowsWhatWasAdded) {
    UpdateTree update;
    // Written with backslashes because the hook compares the whole path for equality with the one
    // being read.
    const std::wstring failing = update.Path(L"app\\games\\chess\\x.lua");
    RunMainDialog([&](CManifestDlg&, HWND window) {
        {
            const ScopedFaultHook failRead([&](FileOperation operation, const std::wstring& path) {
                return operation == FileOperation::Read && path == failing ? DWORD{ERROR_READ_FAULT}
                                                                           : DWORD{0};
            });
            AddFolder(window, update.Root());
        }
        ASSERT_EQ(m_dialogs.m_messageBoxes.size(), 1u);
        EXPECT_NE(m_dialogs.m_messageBoxes[0].text.find(failing), std::wstring::npos);
        // The scan reaches a.txt, then fails on x.lua, so v.dll is not added either. ChangeCatalog
        // refills the list before it passes the exception on, which is why the row of a.txt is
        // there.
        EXPECT_EQ(ListRows(window), Rows{update.Row(L"1", L"a.txt", L"")});

        // Adding the folder again after the fault completes the catalogue: a.txt keeps its single
        // entry and the other two join it, which makes 3.
        AddFolder(window, update.Root());
        EXPECT_EQ(ListRows(window).size(), 3u);
    });
}

TEST_F(MainDialogTest, DebugButtonOnlyShowsItsMessage) {
    UpdateTree update;
    RunMainDialog([&](CManifestDlg&, HWND window) {
        AddFolder(window, update.Root());
        // A single selected row would reveal a refill, as in the other tests where nothing may
        // change.
        SelectRows(window, {2});
        const Rows before = ListRows(window);
        ClickButton(window, IDC_DEBUG_TEST);
        ASSERT_EQ(m_dialogs.m_messageBoxes.size(), 1u);
        EXPECT_EQ(m_dialogs.m_messageBoxes[0].text, L"Debug版本才有这个功能");
        EXPECT_EQ(m_dialogs.m_messageBoxes[0].caption, AfxGetApp()->m_strAppName);
        EXPECT_EQ(m_dialogs.m_messageBoxes[0].type, UINT{MB_OK | MB_ICONEXCLAMATION});
        EXPECT_EQ(m_dialogs.m_messageBoxes[0].owner, window);
        EXPECT_EQ(ListRows(window), before);
        EXPECT_EQ(SelectedRows(window), std::vector<int>{2});
    });
    EXPECT_TRUE(WorkDirFiles().empty());
}

TEST_F(MainDialogTest, RightClickInTheListDoesNothing) {
    UpdateTree update;
    RunMainDialog([&](CManifestDlg&, HWND window) {
        AddFolder(window, update.Root());
        SelectRows(window, {0});
        const Rows before = ListRows(window);
        // The notification is built by hand as the list view would send it for a right click on
        // row 0. SendMessageW returns only after the handler has run, so its effects can be
        // checked at once.
        NMITEMACTIVATE click{};
        click.hdr = {::GetDlgItem(window, IDC_FILE_LIST), IDC_FILE_LIST, UINT(NM_RCLICK)};
        click.iItem = 0;
        // The 0 is the result that OnFileListRClick sets; it tells the control to go on with its
        // default handling.
        EXPECT_EQ(
            ::SendMessageW(window, WM_NOTIFY, IDC_FILE_LIST, reinterpret_cast<LPARAM>(&click)), 0);
        EXPECT_EQ(ListRows(window), before);
        EXPECT_EQ(SelectedRows(window), std::vector<int>{0});
        EXPECT_TRUE(m_dialogs.m_messageBoxes.empty());
    });
}

}  // namespace
