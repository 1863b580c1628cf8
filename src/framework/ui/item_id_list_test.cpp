/*
 * Turns real folders into item-id lists with the shell's parser and checks that CItemIdList gives
 * the same paths back, and that it gives none for a virtual folder or an empty list.
 */
#include "framework/ui/item_id_list.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "testing/temp_tree.h"

namespace {

using testing_support::TempTree;

// The caller owns the returned item and has to free it, here by giving it to a CItemIdList. A
// failed parse is recorded without ending the test.
PIDLIST_ABSOLUTE ParseFolder(const std::wstring& path) {
    PIDLIST_ABSOLUTE item = nullptr;
    EXPECT_EQ(::SHParseDisplayName(path.c_str(), nullptr, &item, 0, nullptr), S_OK);
    return item;
}

TEST(ItemIdListTest, GivesTheFileSystemPathOfAFolderOfAnyLength) {
    TempTree tree;
    std::vector<std::wstring> folders = {tree.MakeDir(L"update")};
    // Wine's shell cannot parse a path of MAX_PATH characters or more into an item; Windows
    // can, and the item's path then comes back whole.
    if (!testing_support::RunningUnderWine()) {
        std::wstring relative = L"update";
        // Adds levels until the full path has at least 400 characters, well past MAX_PATH (260).
        while (tree.Path(relative).size() < 400) {
            relative += L"/a-rather-long-folder-name";
        }
        folders.push_back(tree.MakeDir(relative));
    }
    for (const std::wstring& folder : folders) {
        const CItemIdList item(ParseFolder(folder));
        std::wstring path;
        ASSERT_TRUE(item.GetPath(&path)) << folder.size();
        EXPECT_EQ(path, folder);
    }
}

TEST(ItemIdListTest, NoPathForAVirtualFolderOrNoItem) {
    PIDLIST_ABSOLUTE computer = nullptr;
    ASSERT_EQ(::SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &computer), S_OK);
    std::wstring path = L"unchanged";
    // The temporary takes over `computer` and frees it at the end of the statement.
    EXPECT_FALSE(CItemIdList(computer).GetPath(&path));
    EXPECT_FALSE(CItemIdList().GetPath(&path));
    EXPECT_EQ(path, L"unchanged");
}

}  // namespace
