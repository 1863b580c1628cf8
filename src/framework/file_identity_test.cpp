/*
 * Checks that two spellings of one folder give equal identities, that another folder gives a
 * different one, and that a missing path fails with an error set.
 */
#include "framework/file_identity.h"

#include <gtest/gtest.h>

#include "testing/temp_tree.h"

namespace {

using testing_support::TempTree;

TEST(FileIdentityTest, TwoSpellingsOfOneFolderHaveOneIdentity) {
    TempTree tree;
    tree.MakeDir(L"a/inner");
    tree.MakeDir(L"b");
    CFileIdentity a;
    CFileIdentity again;
    CFileIdentity b;
    ASSERT_TRUE(GetFileIdentity(tree.Path(L"a"), &a));
    // Leads back to a through inner: another text, the same object.
    ASSERT_TRUE(GetFileIdentity(tree.Path(L"a/inner/.."), &again));
    ASSERT_TRUE(GetFileIdentity(tree.Path(L"b"), &b));
    EXPECT_EQ(a, again);
    EXPECT_NE(a, b);
    CFileIdentity missing;
    EXPECT_FALSE(GetFileIdentity(tree.Path(L"missing"), &missing));
    EXPECT_NE(GetLastError(), ERROR_SUCCESS);
}

}  // namespace
