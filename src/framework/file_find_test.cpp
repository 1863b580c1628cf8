/*
 * Runs CFileFind over small folders built on disk and compares what it hands out with fixed lists,
 * paths and error codes. The tests fill a TempTree, start an enumeration with FindFile, and then
 * mostly let FindAll turn each item into a Found, a plain value that compares field by field.
 * FindFile alone makes no item current, so FindNextFile has to run before a name is read. The test
 * that sets a fault hook stores its results, removes the hook and only then checks them.
 */
#include "framework/file_find.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/fault_injection.h"
#include "framework/path.h"
#include "testing/temp_tree.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include "framework/text.h"
#endif

namespace {

using testing_support::TempTree;

// One enumerated item reduced to what the tests compare. The default of the last field lets the
// expected lists leave it out for ordinary names.
struct Found {
    std::wstring name;
    bool directory;
    bool dots;
    // A FIFO, socket or device node (Linux only).
    bool device = false;

    bool operator==(const Found&) const = default;
};

// Every item of the enumeration of `pattern`, in the order handed out.
std::vector<Found> FindAll(CFileFind& find) {
    std::vector<Found> items;
    bool more = true;
    // FindNextFile tells whether a further name follows, not whether it got one, so the item is
    // stored before the result is tested. For a folder with one file the calls return true, true,
    // false and three items are stored; looping on the call itself would lose the last. FindFile
    // must have succeeded before.
    while (more) {
        more = find.FindNextFile();
        items.push_back({find.GetFileName(), find.MatchesMask(FILE_ATTRIBUTE_DIRECTORY) != 0,
                         find.IsDots() != 0, find.MatchesMask(FILE_ATTRIBUTE_DEVICE) != 0});
    }
    return items;
}

TEST(FileFindTest, HandsOutDotsFirstThenNamesInNtfsOrder) {
    TempTree tree;
    for (const wchar_t* name : {L"b.txt", L"_x.txt", L"A.txt", L"\u00E9.txt", L"F.txt"}) {
        tree.WriteFile(std::wstring(L"dir/") + name, "x");
    }
    tree.MakeDir(L"dir/c");
    CFileFind find;
    ASSERT_TRUE(find.FindFile((tree.Path(L"dir") + kPathSeparator + L"*.*").c_str()));
    // The order follows upper-cased letters: c counts as C and falls between b.txt and F.txt, and
    // the underscore (0x5F) comes after F (0x46). Comparing in lower case would put the underscore
    // before the letters.
    const std::vector<Found> expected = {
        {L".", true, true},        {L"..", true, true},           {L"A.txt", false, false},
        {L"b.txt", false, false},  {L"c", true, false},           {L"F.txt", false, false},
        {L"_x.txt", false, false}, {L"\u00E9.txt", false, false},
    };
    EXPECT_EQ(FindAll(find), expected);
    // The last item stays current.
    EXPECT_EQ(find.GetFilePath(), tree.Path(L"dir/\u00E9.txt"));
    // One more call at the end must neither start again nor clear the current name.
    EXPECT_FALSE(find.FindNextFile());
    EXPECT_EQ(find.GetFileName(), L"\u00E9.txt");
}

TEST(FileFindTest, FilePathIsTheFolderASeparatorAndTheName) {
    TempTree tree;
    tree.WriteFile(L"dir/f.txt", "x");
    // A folder that ends with a separator gets no second one.
    for (const std::wstring& folder : {tree.Path(L"dir"), tree.Path(L"dir/")}) {
        const std::wstring pattern =
            folder + (folder.back() == kPathSeparator ? L"" : std::wstring(1, kPathSeparator)) +
            L"*.*";
        CFileFind find;
        ASSERT_TRUE(find.FindFile(pattern.c_str()));
        // Nothing is current before the first FindNextFile.
        EXPECT_EQ(find.GetFilePath(), L"");
        EXPECT_FALSE(find.IsDots());
        // No body is needed: the call that returns FALSE has already made the last name current,
        // here f.txt after the two dot items.
        while (find.FindNextFile()) {
        }
        EXPECT_EQ(find.GetFilePath(), tree.Path(L"dir/f.txt"));
    }
}

TEST(FileFindTest, FailsForWhatCannotBeEnumerated) {
    TempTree tree;
    const std::wstring file = tree.WriteFile(L"f.txt", "x");
    const std::wstring sep(1, kPathSeparator);
    CFileFind find;
    EXPECT_FALSE(find.FindFile((tree.Path(L"missing") + sep + L"*.*").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // A file stands where the folder should be. Only the presence of an error is required, not a
    // particular code.
    EXPECT_FALSE(find.FindFile((file + sep + L"*.*").c_str()));
    EXPECT_NE(GetLastError(), ERROR_SUCCESS);
    // A failed FindFile leaves no current item behind, so the path is empty.
    EXPECT_EQ(find.GetFilePath(), L"");
}

TEST(FileFindTest, InjectedEnumerateFaultFailsTheFolder) {
    TempTree tree;
    tree.WriteFile(L"dir/f.txt", "x");
    std::wstring folderSeen;
    SetFaultHook([&](FileOperation operation, const std::wstring& path) -> DWORD {
        // Zero lets an operation go on, so nothing but the enumeration is made to fail.
        if (operation != FileOperation::Enumerate) {
            return 0;
        }
        folderSeen = path;
        return ERROR_ACCESS_DENIED;
    });
    CFileFind find;
    const BOOL found = find.FindFile((tree.Path(L"dir") + kPathSeparator + L"*.*").c_str());
    // Read at once, since later calls may change the last error.
    const DWORD error = GetLastError();
    // The hook refers to the local folderSeen and so must not outlive this test.
    SetFaultHook({});
    EXPECT_FALSE(found);
    EXPECT_EQ(error, ERROR_ACCESS_DENIED);
    // The hook is given the folder with its closing separator and without the name pattern.
    EXPECT_EQ(folderSeen, tree.Path(L"dir/"));
    // Without the fault the same object enumerates the folder.
    EXPECT_TRUE(find.FindFile((tree.Path(L"dir") + kPathSeparator + L"*.*").c_str()));
}

#ifndef _WIN32
TEST(FileFindTest, LinuxFollowsLinksMarksSpecialFilesAndRefusesOtherPatterns) {
    TempTree tree;
    tree.WriteFile(L"dir/target/f.txt", "x");
    const auto native = [&](const wchar_t* relative) { return Utf8FromWide(tree.Path(relative)); };
    // A relative link target is resolved from the folder that holds the link, so this one leads to
    // dir/target.
    ASSERT_EQ(symlink("target", native(L"dir/to-dir").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", native(L"dir/dangling").c_str()), 0);
    ASSERT_EQ(symlink("target/f.txt", native(L"dir/to-file").c_str()), 0);
    ASSERT_EQ(symlink("loop", native(L"dir/loop").c_str()), 0);
    ASSERT_EQ(mkfifo(native(L"dir/pipe").c_str(), 0600), 0);
    ASSERT_EQ(symlink("pipe", native(L"dir/to-pipe").c_str()), 0);
    // Makes the directory entry of a socket without opening or binding one.
    ASSERT_EQ(mknod(native(L"dir/socket").c_str(), S_IFSOCK | 0600, 0), 0);
    CFileFind find;
    ASSERT_TRUE(find.FindFile((tree.Path(L"dir") + L"/*").c_str()));
    // Links that lead nowhere or into themselves count as files.
    const std::vector<Found> expected = {
        {L".", true, true},
        {L"..", true, true},
        {L"dangling", false, false},
        {L"loop", false, false},
        {L"pipe", false, false, true},
        {L"socket", false, false, true},
        {L"target", true, false},
        {L"to-dir", true, false},
        {L"to-file", false, false},
        {L"to-pipe", false, false, true},
    };
    // The links to-dir and to-pipe carry the attributes of what they lead to, not of a link.
    EXPECT_EQ(FindAll(find), expected);
    // The folder was enumerated a moment ago, so the name pattern alone is the reason for the
    // refusal.
    EXPECT_FALSE(find.FindFile((tree.Path(L"dir") + L"/*.txt").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}
#endif

}  // namespace
