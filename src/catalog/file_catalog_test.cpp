/*
 * Exercises the catalogue on real files in a temporary tree, so each add goes through the actual
 * open, digest and measuring steps. A table of add, delete and remove steps checks the order of
 * entries and the replacement of equal paths. Separate tests check that an entry keeps the root
 * values set when it was added, that adding a path again measures the file anew, and that
 * destroying a catalogue frees its entries. The last of these does its work only in an
 * address-sanitizer build and is skipped elsewhere.
 */
#include "catalog/file_catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/path.h"
#include "testing/temp_tree.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using testing_support::TempTree;

#ifdef _WIN32
constexpr bool kFoldsAsciiCase = true;
#else
constexpr bool kFoldsAsciiCase = false;
#endif

// The catalogue's paths below `tree`, oldest first, "/"-separated as the fixtures name them.
std::vector<std::wstring> RelativePaths(const CFileCatalog& catalog, const TempTree& tree) {
    std::vector<std::wstring> paths;
    for (const CFileEntry* entry : catalog.Entries()) {
        // The extra 1 drops the separator after the root: with a root of 6 characters, a path's
        // relative part starts at index 7. The path must lie below the tree, since substr throws
        // when the start is past the end.
        std::wstring path = entry->m_strFilePath.substr(tree.Root().size() + 1);
        std::replace(path.begin(), path.end(), kPathSeparator, L'/');
        paths.push_back(path);
    }
    return paths;
}

// Each case gets its own tree and catalogue, runs its steps in order and compares only the final
// list, so a case's outcome cannot depend on the one before it.
TEST(FileCatalogTest, AddAndRemoveKeepTheOrderOfAddition) {
    enum Action { kAdd, kDelete, kRemove };
    struct Step {
        Action action;
        const wchar_t* file;
        bool added;  // what kAdd returns
    };
    const struct {
        const char* title;
        std::vector<const wchar_t*> files;
        std::vector<Step> steps;
        std::vector<std::wstring> expected;
    } kCases[] = {
        {"the same path twice leaves one entry, now last",
         {L"a.txt", L"b.txt"},
         {{kAdd, L"a.txt", true}, {kAdd, L"b.txt", true}, {kAdd, L"a.txt", true}},
         {L"b.txt", L"a.txt"}},
        {"paths differing in ASCII case replace each other only where case is ignored",
         {L"dir/File.txt", L"DIR/FILE.TXT"},
         {{kAdd, L"dir/File.txt", true}, {kAdd, L"DIR/FILE.TXT", true}},
         kFoldsAsciiCase ? std::vector<std::wstring>{L"DIR/FILE.TXT"}
                         : std::vector<std::wstring>{L"dir/File.txt", L"DIR/FILE.TXT"}},
        {"paths differing in the case of other letters are two entries",
         {L"\u00E9.txt", L"\u00C9.txt"},
         {{kAdd, L"\u00E9.txt", true}, {kAdd, L"\u00C9.txt", true}},
         {L"\u00E9.txt", L"\u00C9.txt"}},
        {"a catalogued file deleted and added again is dropped",
         {L"a.txt", L"b.txt"},
         {{kAdd, L"a.txt", true},
          {kAdd, L"b.txt", true},
          {kDelete, L"a.txt", false},
          {kAdd, L"a.txt", false}},
         {L"b.txt"}},
        {"a file that cannot be measured is not added", {}, {{kAdd, L"missing.txt", false}}, {}},
        {"removing one of three keeps the others in their order",
         {L"first", L"second", L"third"},
         {{kAdd, L"first", true},
          {kAdd, L"second", true},
          {kAdd, L"third", true},
          {kRemove, L"second", false}},
         {L"first", L"third"}},
        {"removing an entry the catalogue does not hold changes nothing",
         {L"a.txt"},
         {{kAdd, L"a.txt", true}, {kRemove, nullptr, false}},
         {L"a.txt"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.title);
        TempTree tree;
        for (const wchar_t* file : c.files) {
            tree.WriteFile(file, "content");
        }
        CFileCatalog catalog;
        for (const Step& step : c.steps) {
            switch (step.action) {
                case kAdd:
                    EXPECT_EQ(catalog.AddFile(tree.Path(step.file)), step.added) << step.file;
                    break;
                case kDelete:
                    // Only the file on disk goes; its entry stays catalogued until the next
                    // AddFile for that path, which erases the old entry before measuring fails.
                    // That is why the case ends with b.txt alone.
                    std::filesystem::remove(testing_support::FsPath(tree.Path(step.file)));
                    break;
                case kRemove: {
                    // Stays null when the step names no file or no entry matches, so RemoveEntry
                    // is then called with null and must leave the list as it was.
                    CFileEntry* found = nullptr;
                    for (CFileEntry* entry : catalog.Entries()) {
                        if (step.file && entry->m_strFilePath == tree.Path(step.file)) {
                            found = entry;
                        }
                    }
                    // Called after the loop has ended, because removal erases the list node that
                    // the loop's iterator could be standing on.
                    catalog.RemoveEntry(found);
                    break;
                }
            }
        }
        EXPECT_EQ(RelativePaths(catalog, tree), c.expected);
    }
}

TEST(FileCatalogTest, NewEntriesCopyTheRootNameAndFolderOfTheirTime) {
    TempTree tree;
    CFileCatalog catalog;
    catalog.m_strRootName = L"one";
    catalog.m_strRootFolder = tree.MakeDir(L"one");
    ASSERT_TRUE(catalog.AddFile(tree.WriteFile(L"one/sub/a.txt", "a")));
    // Changing the catalogue's root values must not reach the entry already added, which holds its
    // own copy of the name and a relative folder computed during its Load.
    catalog.m_strRootName = L"two";
    catalog.m_strRootFolder = tree.MakeDir(L"two");
    ASSERT_TRUE(catalog.AddFile(tree.WriteFile(L"two/b.txt", "b")));
    const CFileEntry* first = catalog.Entries().front();
    const CFileEntry* second = catalog.Entries().back();
    EXPECT_EQ(first->m_strRootName, L"one");
    // Below the first root the path is sub/a.txt, 9 characters; taking off the 5 of the file name
    // leaves "sub/", with its closing slash.
    EXPECT_EQ(first->m_strRelativeDir, L"sub/");
    EXPECT_EQ(second->m_strRootName, L"two");
    EXPECT_EQ(second->m_strRelativeDir, L"");
}

TEST(FileCatalogTest, AFileAddedAgainIsMeasuredAgain) {
    TempTree tree;
    const std::wstring path = tree.WriteFile(L"a.txt", "abc");
    CFileCatalog catalog;
    ASSERT_TRUE(catalog.AddFile(path));
    tree.WriteFile(L"a.txt", "abcd");
    ASSERT_TRUE(catalog.AddFile(path));
    // Checked before front() is used, which is undefined on an empty list, and shows that the
    // second add replaced the first entry.
    ASSERT_EQ(catalog.Entries().size(), 1u);
    EXPECT_EQ(catalog.Entries().front()->m_nLength, 4u);
    // The digest of the new content abcd in upper-case hex; a digest kept from the first add would
    // be that of abc.
    EXPECT_EQ(catalog.Entries().front()->m_strMD5, L"E2FC714C4727EE9395F324CD2E7F331F");
}

#if defined(__SANITIZE_ADDRESS__)
// Fills a catalogue on the heap and destroys it, so that no pointer into it stays behind in
// this test's frame for the leak checker to find.
__attribute__((noinline)) void FillAndDestroyCatalogue(const TempTree& tree) {
    auto* catalog = new CFileCatalog;
    for (const wchar_t* name : {L"a.txt", L"b.txt", L"c.txt"}) {
        EXPECT_TRUE(catalog->AddFile(tree.WriteFile(name, "x")));
    }
    delete catalog;
}
#endif

TEST(FileCatalogTest, DestroyingACatalogueDeletesEveryEntry) {
#if defined(__SANITIZE_ADDRESS__)
    TempTree tree;
    FillAndDestroyCatalogue(tree);
    // The recoverable check reports leaks through its return value and lets the process go on, so
    // a leak fails this test without ending the run.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "entries outlived their catalogue";
#else
    GTEST_SKIP() << "needs the leak checker of the sanitizer build (make asan)";
#endif
}

}  // namespace
