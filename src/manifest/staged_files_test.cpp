/*
 * Tests commits, rollbacks and cleanup on real files in a temporary folder. Most tests stage files
 * through Add and CreateWith, call Commit, then compare the contents and the full list of names in
 * the folder. Where a rename or a removal has to fail, a scoped fault hook returns an error for
 * the chosen operation, and it is gone again before the results are checked.
 */
#include "manifest/staged_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "framework/fault_injection.h"
#include "framework/file.h"
#include "framework/file_system.h"
#include "framework/path.h"
#include "manifest/save_journal.h"
#include "manifest/save_names.h"
#include "testing/fault_hooks.h"
#include "testing/temp_tree.h"

namespace {

using testing_support::FsPath;
using testing_support::ReadFileBytes;
using testing_support::ScopedFaultHook;
using testing_support::TempTree;

// Fixed, so that the tests can spell out or compute the staged and backup names.
constexpr wchar_t kRun[] = L"00000001abcdef12";

// The ASSERT leaves only this helper, so a failed create marks the test as failed but the caller
// goes on.
void CreateWith(const std::wstring& path, const std::string& content) {
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreateNew | CFile::modeWrite));
    file.Write(content.data(), static_cast<UINT>(content.size()));
    file.Close();
}

// Comparing the whole set also catches a journal, staged file or backup left behind, without
// naming each of them.
std::set<std::wstring> Names(const std::wstring& folder) {
    std::set<std::wstring> names;
    for (const auto& item : std::filesystem::directory_iterator(FsPath(folder))) {
        names.insert(item.path().filename().wstring());
    }
    return names;
}

TEST(StagedFilesTest, CommitPutsEveryFileInPlaceAndLeavesNothingElse) {
    TempTree tree;
    tree.WriteFile(L"a.json", "old a");
    {
        // The inner block makes the destructor run before the checks below, so they also show that
        // it leaves a committed save alone.
        CStagedFiles staged(tree.Root(), kRun);
        ASSERT_TRUE(staged.Begin());
        EXPECT_EQ(GetPathKind(tree.Path(L".tarnvel-journal")), PathKind::file);
        const std::wstring a = staged.Add(L"a.json");
        EXPECT_EQ(a, tree.Path(L"a.json.tarnvel-00000001abcdef12.new"));
        CreateWith(a, "new a");
        // b.json has no earlier version, so its move aside finds no file and the commit goes on
        // without a backup.
        CreateWith(staged.Add(L"b.json"), "new b");
        std::wstring failed;
        ASSERT_TRUE(staged.Commit(&failed));
        EXPECT_TRUE(staged.Leftovers().empty());
    }
    EXPECT_EQ(ReadFileBytes(tree.Path(L"a.json")), "new a");
    EXPECT_EQ(ReadFileBytes(tree.Path(L"b.json")), "new b");
    EXPECT_EQ(Names(tree.Root()), (std::set<std::wstring>{L"a.json", L"b.json"}));
}

TEST(StagedFilesTest, UncommittedFilesAndTheJournalAreRemoved) {
    TempTree tree;
    tree.WriteFile(L"a.json", "old a");
    {
        CStagedFiles staged(tree.Root(), kRun);
        // No Commit follows; the cleanup at the end of the block is the destructor's work alone.
        ASSERT_TRUE(staged.Begin());
        CreateWith(staged.Add(L"a.json"), "new a");
        // Registered but never written: removing its staged file finds nothing, which must not
        // count as an error.
        staged.Add(L"never-created.json");
    }
    EXPECT_EQ(ReadFileBytes(tree.Path(L"a.json")), "old a");
    EXPECT_EQ(Names(tree.Root()), std::set<std::wstring>{L"a.json"});
}

TEST(StagedFilesTest, TargetThatIsAFolderRestoresEverything) {
    TempTree tree;
    tree.WriteFile(L"a.json", "old a");
    // The folder is the last target added, yet a.json is not touched, since Commit looks for
    // folders before its first rename.
    tree.MakeDir(L"c.json");
    CStagedFiles staged(tree.Root(), kRun);
    ASSERT_TRUE(staged.Begin());
    CreateWith(staged.Add(L"a.json"), "new a");
    CreateWith(staged.Add(L"b.json"), "new b");
    CreateWith(staged.Add(L"c.json"), "new c");
    std::wstring failed;
    EXPECT_FALSE(staged.Commit(&failed));
    EXPECT_EQ(failed, L"c.json");
    // Abandon runs before Commit returns and must not wipe out the error.
    EXPECT_NE(GetLastError(), 0u);
    EXPECT_FALSE(staged.Unfinished());
    EXPECT_EQ(ReadFileBytes(tree.Path(L"a.json")), "old a");
    EXPECT_TRUE(std::filesystem::is_directory(FsPath(tree.Path(L"c.json"))));
    EXPECT_EQ(Names(tree.Root()), (std::set<std::wstring>{L"a.json", L"c.json"}));
}

// A rename that fails in the middle of the commit: the renames before it are undone.
TEST(StagedFilesTest, RenameThatFailsMidwayUndoesTheOthers) {
    TempTree tree;
    tree.WriteFile(L"a.json", "old a");
    tree.WriteFile(L"c.json", "old c");
    CStagedFiles staged(tree.Root(), kRun);
    ASSERT_TRUE(staged.Begin());
    CreateWith(staged.Add(L"a.json"), "new a");
    CreateWith(staged.Add(L"b.json"), "new b");
    const std::wstring c = staged.Add(L"c.json");
    CreateWith(c, "new c");
    std::wstring failed;
    {
        // Only the rename that starts from c's staged path fails. By then a.json and b.json are in
        // place and the old c.json is at its backup path, so the undo has to handle a file that is
        // half done as well as finished ones.
        ScopedFaultHook hook([&](FileOperation operation, const std::wstring& path) -> DWORD {
            return operation == FileOperation::Rename && path == c ? ERROR_WRITE_FAULT
                                                                   : ERROR_SUCCESS;
        });
        EXPECT_FALSE(staged.Commit(&failed));
    }
    EXPECT_EQ(failed, L"c.json");
    EXPECT_EQ(ReadFileBytes(tree.Path(L"a.json")), "old a");
    EXPECT_EQ(ReadFileBytes(tree.Path(L"c.json")), "old c");
    // b.json is absent because it did not exist before: its undo moves the new file back to the
    // staged path, where Abandon removes it.
    EXPECT_EQ(Names(tree.Root()), (std::set<std::wstring>{L"a.json", L"c.json"}));
}

// An undo that fails too leaves the journal "committing" with every staged file that is
// not in place, so that the next save completes the commit.
TEST(StagedFilesTest, UndoThatFailsKeepsTheJournalForCompletion) {
    TempTree tree;
    tree.WriteFile(L"a.json", "old a");
    CStagedFiles staged(tree.Root(), kRun);
    ASSERT_TRUE(staged.Begin());
    CreateWith(staged.Add(L"a.json"), "new a");
    const std::wstring b = staged.Add(L"b.json");
    CreateWith(b, "new b");
    std::wstring failed;
    {
        // Every rename after a.json's two fails: b's, and the undo of a's.
        int renames = 0;
        // Renames 1 and 2 put a.json in place. Rename 3 tries to move b.json aside and finds no
        // file. Rename 4, b's staged file to its target, is the first to be failed, and rename 5,
        // the undo of a.json, fails as well.
        ScopedFaultHook hook([&](FileOperation operation, const std::wstring&) -> DWORD {
            return operation == FileOperation::Rename && ++renames > 3 ? ERROR_WRITE_FAULT
                                                                       : ERROR_SUCCESS;
        });
        EXPECT_FALSE(staged.Commit(&failed));
    }
    EXPECT_TRUE(staged.Unfinished());
    CSaveJournal journal;
    // The journal is read back from disk, as a later save would find it.
    ASSERT_EQ(journal.Read(tree.Root()), CSaveJournal::valid);
    EXPECT_EQ(journal.state, CSaveJournal::committing);
    EXPECT_EQ(journal.strRunId, kRun);
    EXPECT_EQ(journal.targets, (std::vector<std::wstring>{L"a.json", L"b.json"}));
    // a.json keeps its new content because its undo failed, while b's new content still waits at
    // the staged path.
    EXPECT_EQ(ReadFileBytes(tree.Path(L"a.json")), "new a");
    EXPECT_EQ(ReadFileBytes(b), "new b");
}

TEST(StagedFilesTest, BackupThatCannotBeRemovedIsListed) {
    TempTree tree;
    tree.WriteFile(L"a.json", "old a");
    CStagedFiles staged(tree.Root(), kRun);
    ASSERT_TRUE(staged.Begin());
    CreateWith(staged.Add(L"a.json"), "new a");
    const std::wstring backup = tree.Path(BackupFileName(L"a.json", kRun));
    std::wstring failed;
    bool committed = false;
    {
        // Only the removal of this one backup fails; the renames and the removal of the journal go
        // through.
        ScopedFaultHook hook([&](FileOperation operation, const std::wstring& path) -> DWORD {
            return operation == FileOperation::Remove && path == backup ? ERROR_ACCESS_DENIED
                                                                        : ERROR_SUCCESS;
        });
        committed = staged.Commit(&failed);
    }
    // A backup that stays behind does not make the commit fail; it is only reported through
    // Leftovers.
    EXPECT_TRUE(committed);
    EXPECT_EQ(ReadFileBytes(tree.Path(L"a.json")), "new a");
    ASSERT_EQ(staged.Leftovers(), std::vector<std::wstring>{backup});
    EXPECT_EQ(ReadFileBytes(backup), "old a");
}

}  // namespace
