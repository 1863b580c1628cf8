#include "cli/own_files.h"

#include <gtest/gtest.h>

#include <vector>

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
    own.AddOutputFolder(out);
    own.AddFile(tree.Path(L"c/digest.cache"));
    const std::wstring sep(1, kPathSeparator);
    struct Case {
        std::wstring path;
        bool held;
    };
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

}  // namespace
