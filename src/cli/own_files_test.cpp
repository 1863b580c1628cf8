/*
 * Checks which paths COwnFiles claims. Places are registered first, and Holds is then asked about
 * full paths: once with no encoding given, where a save's names are recognised by their form
 * alone, and once with an encoding, where the version file's list decides about manifests.
 */
#include "cli/own_files.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/code_page.h"
#include "framework/path.h"
#include "framework/text.h"
#include "testing/temp_tree.h"

namespace {

using testing_support::TempTree;

TEST(OwnFilesTest, KnowsTheSavesFilesAndTheCacheByFolderAndName) {
    TempTree tree;
    const std::wstring out = tree.MakeDir(L"out");
    const std::wstring other = tree.MakeDir(L"other");
    COwnFiles own;
    // With a null encoding no version file is read, so chess.json below counts as a save's file
    // although nothing lists it.
    own.AddOutputFolder(out, nullptr);
    own.AddFile(tree.Path(L"c/digest.cache"));
    const std::wstring sep(1, kPathSeparator);
    struct Case {
        std::wstring path;
        bool held;
    };
    // The near misses pin the rule for temporary files: the part before ".tmp" must be a run id,
    // so the name with "cdef" is held, while the one with "cdeg", which is not hexadecimal, is
    // not.
    const std::vector<Case> cases = {
        {out + sep + L"LuaGameVersion.ini", true},
        {out + sep + L"0.json", true},
        {out + sep + L"chess.json", true},
        {out + sep + L".tarnvel-lock", true},
        {out + sep + L".tarnvel-journal", true},
        {out + sep + L"0.json.tarnvel-0123456789abcdef.new", true},
        {out + sep + L"LuaGameVersion.ini.tarnvel-0123456789abcdef.old", true},
        {out + sep + L".json", false},
        {out + sep + L"readme.txt", false},
        {out + sep + L"digest.cache", false},
        {other + sep + L"0.json", false},
        {tree.Path(L"c/digest.cache"), true},
        {tree.Path(L"c/digest.cache.0123456789abcdef.tmp"), true},
        {tree.Path(L"c/digest.cache.tmp"), false},
        {tree.Path(L"c/digest.cache.0123456789abcdeg.tmp"), false},
        {tree.Path(L"c/0.json"), false},
        {out + sep + L"sub" + sep + L"0.json", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(own.Holds(c.path), c.held) << Utf8FromWide(c.path);
    }
}

// In an output folder that the walk reaches, a "*.json" of the user's is a file of the tree:
// only 0.json and the manifests that the version file there lists are the save's.
TEST(OwnFilesTest, TheManifestsOfAnOutputFolderAreThoseItsVersionFileLists) {
    TempTree tree;
    const std::wstring out = tree.MakeDir(L"out");
    // Lists chess but not news, so of the two manifests written below only chess.json is the
    // save's.
    tree.WriteFile(L"out/LuaGameVersion.ini",
                   "[VersionInfo]\r\nKindID_1=chess\r\nMD5_1=00000000000000000000000000000000\r\n"
                   "KindID_2=0\r\nMD5_2=00000000000000000000000000000000\r\nCount=2\r\n");
    tree.WriteFile(L"out/chess.json", "{}");
    tree.WriteFile(L"out/news.json", "{}");
    CCodePage utf8;
    ASSERT_TRUE(CCodePage::FromName(L"UTF-8", &utf8));
    COwnFiles own;
    // The list is read when Holds first needs it and then kept, so the version file has to be
    // complete before the first question.
    own.AddOutputFolder(out, &utf8);
    const std::wstring sep(1, kPathSeparator);
    EXPECT_TRUE(own.Holds(out + sep + L"chess.json"));
    EXPECT_TRUE(own.Holds(out + sep + L"0.json"));
    EXPECT_TRUE(own.Holds(out + sep + L"LuaGameVersion.ini"));
    EXPECT_TRUE(own.Holds(out + sep + L".tarnvel-lock"));
    EXPECT_FALSE(own.Holds(out + sep + L"news.json"));
    // Neither listed nor on disk: Holds goes by name and folder and does not look for the file
    // itself.
    EXPECT_FALSE(own.Holds(out + sep + L"cards.json"));
}

}  // namespace
