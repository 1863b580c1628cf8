/*
 * Lays out folders as a killed save would leave them, runs RepairInterruptedSaves on them and
 * checks the files and the report that result. Small helpers write the journal and the files of
 * one fixed run, and a second run id stands for another dead save. Where the whole folder is
 * compared, a journal or run file left behind fails the test as well as wrong content. The last
 * test needs no folder and checks the form of run file names directly.
 */
#include "manifest/save_recovery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "framework/path.h"
#include "framework/text.h"
#include "manifest/save_journal.h"
#include "manifest/save_names.h"
#include "manifest/save_report.h"
#include "testing/temp_tree.h"

namespace {

using testing_support::FsPath;
using testing_support::ReadFileBytes;
using testing_support::TempTree;

// Both ids must have the form that IsRunId accepts, 16 lowercase hexadecimal digits; otherwise the
// files made from them would not be recognised and the journal would be refused.
constexpr wchar_t kRun[] = L"00000042aaaabbbb";
constexpr wchar_t kOtherRun[] = L"0000004300001111";

// Name and content of every file in a folder.
std::map<std::wstring, std::string> FolderFiles(const TempTree& tree) {
    // The map makes the comparison independent of the order in which the folder is listed. Each
    // item is read as a file, so a test that puts a folder into the tree checks single files
    // instead.
    std::map<std::wstring, std::string> files;
    for (const auto& item : std::filesystem::directory_iterator(FsPath(tree.Root()))) {
        const std::wstring name = item.path().filename().wstring();
        files[name] = ReadFileBytes(tree.Path(name));
    }
    return files;
}

void WriteJournal(const TempTree& tree, CSaveJournal::State state,
                  std::vector<std::wstring> targets, std::vector<std::wstring> removals = {}) {
    CSaveJournal journal;
    journal.strRunId = kRun;
    journal.state = state;
    journal.targets = std::move(targets);
    journal.removals = std::move(removals);
    // A failed ASSERT in a helper leaves only the helper; the calling test goes on with its next
    // line.
    ASSERT_TRUE(journal.Write(tree.Root()));
}

// A save killed among its renames: a.json replaced, b.json moved aside, c.json untouched.
void WriteKilledCommit(const TempTree& tree) {
    tree.WriteFile(L"a.json", "new a");
    // A backup without a staged file shows that the replacement of a.json was finished.
    tree.WriteFile(BackupFileName(L"a.json", kRun), "old a");
    // b.json has a backup and a staged file but no file of its own name: the state between the two
    // renames.
    tree.WriteFile(BackupFileName(L"b.json", kRun), "old b");
    tree.WriteFile(StagedFileName(L"b.json", kRun), "new b");
    tree.WriteFile(L"c.json", "old c");
    tree.WriteFile(StagedFileName(L"c.json", kRun), "new c");
}

TEST(SaveRecoveryTest, CommittingJournalCompletesTheSave) {
    TempTree tree;
    WriteKilledCommit(tree);
    WriteJournal(tree, CSaveJournal::committing, {L"a.json", L"b.json", L"c.json"});
    CSaveReport report;
    ASSERT_TRUE(RepairInterruptedSaves(tree.Root(), report));
    // The exact comparison also shows that both backups and the journal are gone.
    EXPECT_EQ(FolderFiles(tree),
              (std::map<std::wstring, std::string>{
                  {L"a.json", "new a"}, {L"b.json", "new b"}, {L"c.json", "new c"}}));
    ASSERT_EQ(report.m_repairs.size(), 1u);
    EXPECT_EQ(report.m_repairs[0].kind, CSaveReport::Repair::completed);
    // Of the three targets, a.json was already in place, so only the renames of b.json and c.json
    // are counted.
    EXPECT_EQ(report.m_repairs[0].nFiles, 2u);
    EXPECT_EQ(report.m_repairs[0].strRunId, kRun);
}

// The files that the killed save removes go too: one moved aside already (its backup), one
// not yet; a file that the journal does not name stays.
TEST(SaveRecoveryTest, CommittingJournalCompletesTheRemovals) {
    TempTree tree;
    WriteKilledCommit(tree);
    tree.WriteFile(BackupFileName(L"gone.json", kRun), "old gone");
    tree.WriteFile(L"stale.json", "old stale");
    tree.WriteFile(L"extra.json", "not ours");
    WriteJournal(tree, CSaveJournal::committing, {L"a.json", L"b.json", L"c.json"},
                 {L"gone.json", L"stale.json"});
    CSaveReport report;
    ASSERT_TRUE(RepairInterruptedSaves(tree.Root(), report));
    // The backup of gone.json goes in the sweep of run files, while stale.json is removed because
    // the journal names it.
    EXPECT_EQ(FolderFiles(tree),
              (std::map<std::wstring, std::string>{{L"a.json", "new a"},
                                                   {L"b.json", "new b"},
                                                   {L"c.json", "new c"},
                                                   {L"extra.json", "not ours"}}));
}

TEST(SaveRecoveryTest, CompletionCutShortByAFolderInTheWaySaysTheFolderIsHalfDone) {
    TempTree tree;
    tree.WriteFile(L"a.json", "old a");
    tree.WriteFile(StagedFileName(L"a.json", kRun), "new a");
    // Writing a file below b.json makes b.json a folder, which the rename cannot replace.
    tree.WriteFile(L"b.json/inside.txt", "a folder at a target's name");
    tree.WriteFile(StagedFileName(L"b.json", kRun), "new b");
    // The order matters: a.json is renamed first, so one file has been moved when b.json fails,
    // and that sets m_bUnfinished. With b.json first, no file would have been moved and the flag
    // would stay false.
    WriteJournal(tree, CSaveJournal::committing, {L"a.json", L"b.json"});
    CSaveReport report;
    EXPECT_FALSE(RepairInterruptedSaves(tree.Root(), report));
    EXPECT_EQ(ReadFileBytes(tree.Path(L"a.json")), "new a");
    EXPECT_TRUE(report.m_bUnfinished);
    ASSERT_EQ(report.m_failures.size(), 1u);
    EXPECT_EQ(report.m_failures[0].strFileName, L"b.json");
    EXPECT_EQ(report.m_failures[0].reason, CSaveReport::cannotRepair);
    // The journal stays, so that the next save can go on once the folder is gone.
    EXPECT_TRUE(std::filesystem::exists(FsPath(tree.Path(std::wstring(kJournalFileName)))));
}

TEST(SaveRecoveryTest, StagingJournalRemovesTheRunsFilesAndKeepsOlderNames) {
    TempTree tree;
    tree.WriteFile(L"a.json", "old a");
    tree.WriteFile(StagedFileName(L"a.json", kRun), "new a");
    // This file carries another run's id, so it is counted as a leftover and not as part of the
    // undone save.
    tree.WriteFile(StagedFileName(L"z.json", kOtherRun), "dead");
    tree.WriteFile(L"a.json.tarnvel-new", "older version's");
    // The journal names no targets, yet a.json's staged file must go: undoing works from the names
    // in the folder, not from the journal's list.
    WriteJournal(tree, CSaveJournal::staging, {});
    CSaveReport report;
    ASSERT_TRUE(RepairInterruptedSaves(tree.Root(), report));
    EXPECT_EQ(FolderFiles(tree),
              (std::map<std::wstring, std::string>{{L"a.json", "old a"},
                                                   {L"a.json.tarnvel-new", "older version's"}}));
    // The order is fixed: the entry for the journal's own run is added before the one for other
    // runs.
    ASSERT_EQ(report.m_repairs.size(), 2u);
    EXPECT_EQ(report.m_repairs[0].kind, CSaveReport::Repair::undone);
    EXPECT_EQ(report.m_repairs[0].nFiles, 1u);
    EXPECT_EQ(report.m_repairs[1].kind, CSaveReport::Repair::leftovers);
    EXPECT_EQ(report.m_repairs[1].nFiles, 1u);
}

// Journals that cannot be trusted are removed, never followed.
TEST(SaveRecoveryTest, MalformedJournalsAreRemovedWithoutRenaming) {
    // Apart from the empty text, each case departs from the format in one point, such as the
    // version, the order of lines, the run id, the state or a name. The last lacks only its final
    // LF, so a last line that may have been cut short is not believed.
    const std::string cases[] = {
        "",
        "tarnvel-journal 3\nrun 00000042aaaabbbb\nstate committing\ntarget a.json\n",
        "tarnvel-journal 1\nrun 00000042aaaabbbb\nstate committing\ntarget a.json\nremove "
        "b.json\n",
        "tarnvel-journal 2\nrun 00000042aaaabbbb\nstate committing\nremove b.json\ntarget "
        "a.json\n",
        "tarnvel-journal 2\nrun 00000042aaaabbbb\nstate committing\ntarget a.json\nremove "
        "../b.json\n",
        // A save removes manifests only.
        "tarnvel-journal 2\nrun 00000042aaaabbbb\nstate committing\ntarget a.json\nremove "
        "notes.txt\n",
        "tarnvel-journal 1\nrun 00000042AAAABBBB\nstate committing\ntarget a.json\n",
        "tarnvel-journal 1\nrun 00000042aaaabbbb\nstate done\ntarget a.json\n",
        "tarnvel-journal 1\nrun 00000042aaaabbbb\nstate committing\ntarget ../a.json\n",
        "tarnvel-journal 1\nrun 00000042aaaabbbb\nstate committing\ntarget ..\n",
        "tarnvel-journal 1\nrun 00000042aaaabbbb\nstate committing\ntarget a.json",
    };
    for (const std::string& text : cases) {
        TempTree tree;
        tree.WriteFile(L"a.json", "old a");
        // This staged file shows whether a journal was followed: a rename would turn a.json into
        // "new a".
        tree.WriteFile(StagedFileName(L"a.json", kRun), "new a");
        tree.WriteFile(std::wstring(kJournalFileName), text);
        CSaveReport report;
        ASSERT_TRUE(RepairInterruptedSaves(tree.Root(), report)) << text;
        // The staged file must be gone as well, since the sweep does not depend on a readable
        // journal.
        EXPECT_EQ(FolderFiles(tree), (std::map<std::wstring, std::string>{{L"a.json", "old a"}}))
            << text;
        ASSERT_FALSE(report.m_repairs.empty()) << text;
        // Only the first entry is checked, because the removed staged file may add a leftovers
        // entry after it.
        EXPECT_EQ(report.m_repairs[0].kind, CSaveReport::Repair::unreadableJournal) << text;
    }
}

TEST(SaveRecoveryTest, CleanFolderIsLeftAlone) {
    TempTree tree;
    tree.WriteFile(L"a.json", "a");
    CSaveReport report;
    ASSERT_TRUE(RepairInterruptedSaves(tree.Root(), report));
    // With no journal and no run files there is nothing to report, not even an entry with a count
    // of zero.
    EXPECT_TRUE(report.m_repairs.empty());
    EXPECT_EQ(FolderFiles(tree), (std::map<std::wstring, std::string>{{L"a.json", "a"}}));
}

TEST(SaveRecoveryTest, RunFileNamesAreRecognisedExactly) {
    std::wstring run;
    EXPECT_TRUE(IsRunFileName(L"a.json.tarnvel-0123456789abcdef.new", &run));
    EXPECT_EQ(run, L"0123456789abcdef");
    // Any name may stand before the mark, not only a manifest's, and the id need not be asked for.
    EXPECT_TRUE(IsRunFileName(L"LuaGameVersion.ini.tarnvel-0123456789abcdef.old"));
    // Refused are the two older forms, a name without a target, uppercase digits, a short id, a
    // foreign suffix and a plain name. With 15 digits, the tail of 29 characters starts at the "n"
    // of "json", so the mark does not match.
    for (const wchar_t* name :
         {L"a.json.tarnvel-new", L"a.json.tarnvel-old", L".tarnvel-0123456789abcdef.new",
          L"a.json.tarnvel-0123456789ABCDEF.new", L"a.json.tarnvel-0123456789abcde.new",
          L"a.json.tarnvel-0123456789abcdef.tmp", L"a.json"}) {
        EXPECT_FALSE(IsRunFileName(name)) << Utf8FromWide(name);
    }
}

}  // namespace
