/*
 * Checks that the names a save gives its files and the classifier that recognises them agree,
 * working on strings alone with no folder touched. One test feeds fixed names, right and nearly
 * right, to ClassifyPublishLeftover. The other builds names with StagedFileName and BackupFileName
 * and sends them back through it, expecting the target to return unchanged.
 */
#include "manifest/save_names.h"

#include <gtest/gtest.h>

#include "framework/text.h"

namespace {

TEST(SaveNamesTest, LeftoversAreKnownByTheirNames) {
    // Rows of kind none expect an empty target as well. Their near misses include ids of 15 and 17
    // digits instead of 16, capital digits, a wrong ending and a missing target. The row that has
    // ".tarnvel-new" after a run id shows that just the last suffix is cut off: what stands before
    // it, id included, is the target.
    const struct {
        const wchar_t* name;
        CPublishLeftover::Kind kind;
        const wchar_t* target;
    } kCases[] = {
        {L".tarnvel-journal", CPublishLeftover::journal, L""},
        {L"0.json.tarnvel-0123456789abcdef.new", CPublishLeftover::staged, L"0.json"},
        {L"LuaGameVersion.ini.tarnvel-00000000ffffffff.old", CPublishLeftover::backup,
         L"LuaGameVersion.ini"},
        {L"象棋.json.tarnvel-fedcba9876543210.new", CPublishLeftover::staged, L"象棋.json"},
        {L"chess.json.tarnvel-new", CPublishLeftover::staged, L"chess.json"},
        {L"chess.json.tarnvel-old", CPublishLeftover::backup, L"chess.json"},
        {L"a.tarnvel-0123456789abcdef.tarnvel-new", CPublishLeftover::staged,
         L"a.tarnvel-0123456789abcdef"},
        // The lock stays between saves.
        {L".tarnvel-lock", CPublishLeftover::none, L""},
        // Alike, but no save makes them.
        {L".tarnvel-new", CPublishLeftover::none, L""},
        {L".tarnvel-0123456789abcdef.old", CPublishLeftover::none, L""},
        {L"0.json.tarnvel-0123456789ABCDEF.new", CPublishLeftover::none, L""},
        {L"0.json.tarnvel-0123456789abcde.new", CPublishLeftover::none, L""},
        {L"0.json.tarnvel-0123456789abcdef0.new", CPublishLeftover::none, L""},
        {L"0.json.tarnvel-0123456789abcdef-new", CPublishLeftover::none, L""},
        {L"0.json.tarnvel-0123456789abcdef.bak", CPublishLeftover::none, L""},
        {L"0.json.tarnvel-newer", CPublishLeftover::none, L""},
        {L"0.json.tarnvel-journal", CPublishLeftover::none, L""},
        {L"0.json", CPublishLeftover::none, L""},
        {L"", CPublishLeftover::none, L""},
    };
    for (const auto& c : kCases) {
        // Names the row in a failure message, which takes narrow text.
        SCOPED_TRACE(Utf8FromWide(c.name));
        const CPublishLeftover leftover = ClassifyPublishLeftover(c.name);
        EXPECT_EQ(leftover.m_kind, c.kind);
        EXPECT_EQ(leftover.m_strTarget, c.target);
    }
}

TEST(SaveNamesTest, TheNamesASaveMakesAreKnownAsItsLeftovers) {
    const std::wstring run = L"0123456789abcdef";
    // Fatal, because with an id that is not accepted the expectations below would fail for that
    // reason and say nothing about the names.
    ASSERT_TRUE(IsRunId(run));
    for (const std::wstring target : {L"0.json", L"LuaGameVersion.ini", L"象棋.json"}) {
        SCOPED_TRACE(Utf8FromWide(target));
        const CPublishLeftover staged = ClassifyPublishLeftover(StagedFileName(target, run));
        EXPECT_EQ(staged.m_kind, CPublishLeftover::staged);
        EXPECT_EQ(staged.m_strTarget, target);
        const CPublishLeftover backup = ClassifyPublishLeftover(BackupFileName(target, run));
        EXPECT_EQ(backup.m_kind, CPublishLeftover::backup);
        EXPECT_EQ(backup.m_strTarget, target);
    }
    EXPECT_EQ(ClassifyPublishLeftover(kJournalFileName).m_kind, CPublishLeftover::journal);
    EXPECT_EQ(ClassifyPublishLeftover(kLockFileName).m_kind, CPublishLeftover::none);
}

}  // namespace
