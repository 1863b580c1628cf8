/*
 * Checks the row texts of entries loaded from files on disk: an ordinary versioned file, then a
 * sparse one longer than 32 bits can count.
 */
#include "catalog/list_row.h"

#include <gtest/gtest.h>

#include "testing/fault_hooks.h"
#include "testing/temp_tree.h"

namespace {

using testing_support::TempTree;

TEST(ListRowTest, RowHoldsTheNumberAndTheEntrysTexts) {
    const std::wstring path = testing_support::TestDataPath(L"versioned.dll");
    CFileEntry entry(path.c_str());
    ASSERT_TRUE(entry.Load());
    const auto texts = GetListRowTexts(entry, 42);
    EXPECT_EQ(texts[0], L"42");
    EXPECT_EQ(texts[1], entry.m_strMD5);
    // Rules out that the comparison above passed with both texts empty.
    EXPECT_EQ(texts[1].size(), 32u);
    EXPECT_EQ(texts[2], L"1.0.2.15");
    EXPECT_EQ(texts[3], std::to_wstring(testing_support::ReadFileBytes(path).size()));
    EXPECT_EQ(texts[4], L"versioned.dll");
    EXPECT_EQ(texts[5], path);
}

TEST(ListRowTest, LengthIsTheFull64BitLength) {
    TempTree tree;
    const std::wstring path = tree.Path(L"big.bin");
    // 0x100000005 is 4294967301; cut to 32 bits, the length would read 5.
    testing_support::MakeSparseFile(path, 0x100000005ull);
    // Fail the digest's open, so that the test need not read 4 GiB of zeros.
    testing_support::ScopedFaultHook hook(testing_support::FailFirstOpen(ERROR_SHARING_VIOLATION));
    CFileEntry entry(path.c_str());
    ASSERT_TRUE(entry.Load());
    const auto texts = GetListRowTexts(entry, 4294967295u);
    EXPECT_EQ(texts[3], L"4294967301");
    EXPECT_EQ(texts[0], L"4294967295");
    // Load still succeeds when the digest's open fails, and leaves this column empty.
    EXPECT_EQ(texts[1], L"");
}

}  // namespace
