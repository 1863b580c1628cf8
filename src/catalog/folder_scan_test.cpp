#include "catalog/folder_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "framework/file_exception.h"
#include "framework/file_system.h"
#include "framework/path.h"
#include "framework/text.h"
#include "testing/fault_hooks.h"
#include "testing/found_files.h"
#include "testing/reference_md5.h"
#include "testing/temp_tree.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "testing/other_user.h"
#endif

namespace {

using testing_support::CollectFolderFiles;
using testing_support::CPendingFile;

using testing_support::FsPath;
using testing_support::MakeDirectoryLink;
using testing_support::TempTree;

// The catalogue's files as relative folder plus name, oldest first.
std::vector<std::wstring> CataloguedFiles(const CFileCatalog& catalog) {
    std::vector<std::wstring> files;
    for (const CFileEntry* entry : catalog.Entries()) {
        files.push_back(entry->m_strRelativeDir + entry->m_strFileName);
    }
    return files;
}

// The path separator that does not count: "/" on Windows, "\" elsewhere.
const wchar_t kOtherSlash = kPathSeparator == L'\\' ? L'/' : L'\\';

TEST(FolderScanTest, RootNameIsTheTextAfterTheLastSeparator) {
    const std::wstring sep(1, kPathSeparator);
    const struct {
        std::wstring folder;
        std::wstring rootName;
    } kCases[] = {
        {L"D:" + sep + L"pub" + sep + L"update", L"update"},
        {sep + L"srv" + sep + L"pub" + sep + L"update", L"update"},
        // A drive root, the file system's root, any path ending with a separator.
        {L"D:" + sep, L""},
        {sep, L""},
        {L"D:" + sep + L"pub" + sep + L"update" + sep, L""},
        // No separator: the whole path.
        {L"update", L"update"},
        {L"D:", L"D:"},
        {std::wstring(L"pub") + kOtherSlash + L"update",
         std::wstring(L"pub") + kOtherSlash + L"update"},
        {L"", L""},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(GetRootName(c.folder), c.rootName) << c.folder;
    }
}

// A tree whose names tell NTFS order from plain code-point order and from UTF-32 order.
// None differ only in case, so that it can be made on every file system.
const wchar_t* const kFixtureFiles[] = {
    L"b.txt",
    L"A.txt",
    L"a1.txt",
    L"_under.txt",
    L"[x].txt",
    L"Mid/x.txt",
    L"only/deeper/f.txt",
    L"zeta.txt",
    L"\u00E9.txt",
    L"\u00CA.txt",
    L"\u00DF.txt",
    L"\u03A9.txt",
    L"\u03C92.txt",
    L"\u4E2D.txt",
    L"\U0001D49C.txt",
    L"\uFF5A.txt",
    L".hidden",
};

// The fixture's files as the scan must catalogue them, in both builds.
const std::vector<std::wstring> kFixtureOrder = {
    L".hidden",           L"A.txt",      L"a1.txt",     L"b.txt",       L"Mid/x.txt",
    L"only/deeper/f.txt", L"zeta.txt",   L"[x].txt",    L"_under.txt",  L"\u00E9.txt",
    L"\u00CA.txt",        L"\u00DF.txt", L"\u03A9.txt", L"\u03C92.txt", L"\u4E2D.txt",
    L"\U0001D49C.txt",    L"\uFF5A.txt",
};

// Makes the fixture below `folder` in `tree`, with an empty folder and, on Windows, the
// hidden file marked hidden and system.
void MakeFixture(const TempTree& tree, const std::wstring& folder) {
    for (const wchar_t* file : kFixtureFiles) {
        tree.WriteFile(folder + L"/" + file, "content");
    }
    tree.MakeDir(folder + L"/empty");
#ifdef _WIN32
    EXPECT_TRUE(SetFileAttributesW(tree.Path(folder + L"/.hidden").c_str(),
                                   FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
#endif
}

TEST(FolderScanTest, CataloguesTheTreeDepthFirstInNtfsOrder) {
    TempTree tree;
    MakeFixture(tree, L"update");
    CFileCatalog catalog;
    ScanFolder(catalog, tree.Path(L"update"), L"update");
    EXPECT_EQ(CataloguedFiles(catalog), kFixtureOrder);
    for (const CFileEntry* entry : catalog.Entries()) {
        EXPECT_EQ(entry->m_strRootName, L"update");
        EXPECT_EQ(entry->m_strFilePath,
                  tree.Path(L"update/" + entry->m_strRelativeDir + entry->m_strFileName));
    }
    EXPECT_EQ(catalog.m_strRootName, L"update");
}

TEST(FolderScanTest, FolderGivenWithATrailingSeparatorOrRelativelyGivesTheSamePaths) {
    TempTree tree;
    tree.WriteFile(L"update/sub/a.txt", "a");
    tree.WriteFile(L"update/b.txt", "b");
    const std::vector<std::wstring> expected = {tree.Path(L"update/b.txt"),
                                                tree.Path(L"update/sub/a.txt")};
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(FsPath(tree.Root()));
    for (const std::wstring& folder : {tree.Path(L"update/"), std::wstring(L"update")}) {
        CFileCatalog catalog;
        ScanFolder(catalog, folder, L"update");
        std::vector<std::wstring> paths;
        for (const CFileEntry* entry : catalog.Entries()) {
            paths.push_back(entry->m_strFilePath);
        }
        EXPECT_EQ(paths, expected) << folder;
        EXPECT_EQ(CataloguedFiles(catalog), (std::vector<std::wstring>{L"b.txt", L"sub/a.txt"}));
    }
    std::filesystem::current_path(previous);
}

TEST(FolderScanTest, EmptyFoldersAddNothing) {
    TempTree tree;
    tree.MakeDir(L"empty");
    tree.MakeDir(L"nested/a/b");
    tree.MakeDir(L"nested/c");
    for (const wchar_t* folder : {L"empty", L"nested", L"missing", L""}) {
        CFileCatalog catalog;
        ScanFolder(catalog, *folder ? tree.Path(folder) : std::wstring(), L"x");
        EXPECT_TRUE(catalog.Entries().empty()) << folder;
    }
}

TEST(FolderScanTest, SecondFolderKeepsTheFirstOnesEntriesAndTheirRootName) {
    TempTree tree;
    tree.WriteFile(L"one/lib/a.dll", "a");
    tree.WriteFile(L"pub/two/b.txt", "b");
    CFileCatalog catalog;
    ScanFolder(catalog, tree.Path(L"one"), L"one");
    ScanFolder(catalog, tree.Path(L"pub/two"), L"two");
    ASSERT_EQ(catalog.Entries().size(), 2u);
    const CFileEntry* first = catalog.Entries().front();
    const CFileEntry* second = catalog.Entries().back();
    EXPECT_EQ(first->m_strFileName, L"a.dll");
    EXPECT_EQ(first->m_strRootName, L"one");
    EXPECT_EQ(first->m_strRelativeDir, L"lib/");
    EXPECT_EQ(second->m_strRootName, L"two");
    EXPECT_EQ(second->m_strRelativeDir, L"");
    EXPECT_EQ(catalog.m_strRootName, L"two");

    // Scanning the first folder again measures its files again and moves them last.
    ScanFolder(catalog, tree.Path(L"one"), L"one");
    EXPECT_EQ(CataloguedFiles(catalog), (std::vector<std::wstring>{L"b.txt", L"lib/a.dll"}));
}

TEST(FolderScanTest, FolderThatCannotBeEnumeratedAddsNothingWhileItsSiblingsAreWalked) {
    TempTree tree;
    tree.WriteFile(L"root/a/x.txt", "x");
    tree.WriteFile(L"root/b/y.txt", "y");
    tree.WriteFile(L"root/b/deeper/z.txt", "z");
    tree.WriteFile(L"root/c/w.txt", "w");
    tree.WriteFile(L"root/d.txt", "d");
    const std::wstring refused = tree.Path(L"root/b/");
    testing_support::ScopedFaultHook hook([&](FileOperation operation, const std::wstring& path) {
        return operation == FileOperation::Enumerate && path == refused ? ERROR_ACCESS_DENIED
                                                                        : DWORD{0};
    });
    CFileCatalog catalog;
    ScanFolder(catalog, tree.Path(L"root"), L"root");
    EXPECT_EQ(CataloguedFiles(catalog),
              (std::vector<std::wstring>{L"a/x.txt", L"c/w.txt", L"d.txt"}));

    std::vector<CPendingFile> files;
    std::vector<CScanSkip> skipped;
    CollectFolderFiles(tree.Path(L"root"), L"root", &files, &skipped);
    EXPECT_EQ(files.size(), 3u);
    EXPECT_EQ(skipped, (std::vector<CScanSkip>{{tree.Path(L"root/b"), CScanSkip::folderNotListed,
                                                ERROR_ACCESS_DENIED}}));
}

TEST(FolderScanTest, FolderRemovedDuringTheScanIsNamedAndTheRestCatalogued) {
    TempTree tree;
    tree.WriteFile(L"root/a/x.txt", "x");
    tree.WriteFile(L"root/b/y.txt", "y");
    tree.WriteFile(L"root/b/deeper/z.txt", "z");
    tree.WriteFile(L"root/c.txt", "c");
    // The folder goes away after its parent listed it and before it is listed itself.
    const std::wstring doomed = tree.Path(L"root/b/");
    testing_support::ScopedFaultHook hook([&](FileOperation operation, const std::wstring& path) {
        if (operation == FileOperation::Enumerate && path == doomed) {
            std::filesystem::remove_all(FsPath(doomed));
        }
        return DWORD{0};
    });
    std::vector<CPendingFile> files;
    std::vector<CScanSkip> skipped;
    CollectFolderFiles(tree.Path(L"root"), L"root", &files, &skipped);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].m_strPath, tree.Path(L"root/a/x.txt"));
    EXPECT_EQ(files[1].m_strPath, tree.Path(L"root/c.txt"));
    EXPECT_EQ(skipped, (std::vector<CScanSkip>{{tree.Path(L"root/b"), CScanSkip::folderNotListed,
                                                ERROR_PATH_NOT_FOUND}}));
}

// The walk over a folder of 100,000 names: each found once, in order, nothing left out.
// (Measuring so many files is the catalogue benchmark's subject, not a test's.) Linux only:
// under Wine making the folder alone takes minutes.
#ifndef _WIN32
TEST(FolderScanTest, HundredThousandFilesInOneFolderAreEachFoundOnce) {
    constexpr int kCount = 100000;
    TempTree tree;
    const std::filesystem::path folder = FsPath(tree.MakeDir(L"root/many"));
    for (int i = 0; i < kCount; ++i) {
        std::ofstream(folder / std::to_string(i));
    }
    tree.WriteFile(L"root/z.txt", "z");
    std::vector<CPendingFile> files;
    std::vector<CScanSkip> skipped;
    CollectFolderFiles(tree.Path(L"root"), L"root", &files, &skipped);
    EXPECT_TRUE(skipped.empty());
    ASSERT_EQ(files.size(), static_cast<size_t>(kCount) + 1);
    EXPECT_EQ(files.back().m_strPath, tree.Path(L"root/z.txt"));
    files.pop_back();
    const std::wstring prefix = tree.Path(L"root/many") + kPathSeparator;
    std::vector<bool> seen(kCount);
    std::wstring previous;
    for (const CPendingFile& file : files) {
        ASSERT_TRUE(file.m_strPath.starts_with(prefix)) << Utf8FromWide(file.m_strPath);
        const std::wstring name = file.m_strPath.substr(prefix.size());
        const int number = std::stoi(name);
        ASSERT_EQ(std::to_wstring(number), name);
        ASSERT_FALSE(seen[number]) << number;
        seen[number] = true;
        // Names of digits alone: NTFS order is the order of their texts.
        ASSERT_LT(previous, name);
        previous = name;
        ASSERT_EQ(file.m_root->m_strRootName, L"root");
    }
}
#endif

TEST(FolderScanTest, ExceptionOutOfAddFileEndsTheScanAndKeepsWhatWasAdded) {
    TempTree tree;
    tree.WriteFile(L"root/a/1.txt", "1");
    const std::wstring failing = tree.WriteFile(L"root/a/2.txt", "2");
    tree.WriteFile(L"root/a/3.txt", "3");
    tree.WriteFile(L"root/b.txt", "b");
    CFileCatalog catalog;
    {
        testing_support::ScopedFaultHook hook(
            [&](FileOperation operation, const std::wstring& path) {
                return operation == FileOperation::Read && path == failing ? ERROR_READ_FAULT
                                                                           : DWORD{0};
            });
        EXPECT_THROW(ScanFolder(catalog, tree.Path(L"root"), L"root"), CFileException);
    }
    EXPECT_EQ(CataloguedFiles(catalog), (std::vector<std::wstring>{L"a/1.txt"}));
    // Without the fault, scanning again catalogues the whole tree.
    ScanFolder(catalog, tree.Path(L"root"), L"root");
    EXPECT_EQ(CataloguedFiles(catalog),
              (std::vector<std::wstring>{L"a/1.txt", L"a/2.txt", L"a/3.txt", L"b.txt"}));
}

TEST(FolderScanTest, LinksAreFollowedButALoopIsNotEnteredAgain) {
    TempTree tree;
    tree.WriteFile(L"root/a/f.txt", "f");
    tree.WriteFile(L"root/g.txt", "g");
    tree.WriteFile(L"elsewhere/e.txt", "e");
    const bool linked = MakeDirectoryLink(tree.Path(L"root"), tree.Path(L"root/a/up")) &&
                        MakeDirectoryLink(tree.Path(L"root/a"), tree.Path(L"root/a/self")) &&
                        MakeDirectoryLink(tree.Path(L"elsewhere"), tree.Path(L"root/out"));
#ifdef _WIN32
    if (!linked) {
        GTEST_SKIP() << "directory links cannot be made here";
    }
#else
    ASSERT_TRUE(linked);
#endif
    CFileCatalog catalog;
    ScanFolder(catalog, tree.Path(L"root"), L"root");
    // "up" and "self" lead to folders being walked; "out" leads elsewhere and is followed.
    EXPECT_EQ(CataloguedFiles(catalog),
              (std::vector<std::wstring>{L"a/f.txt", L"g.txt", L"out/e.txt"}));

    std::vector<CPendingFile> files;
    std::vector<CScanSkip> skipped;
    CollectFolderFiles(tree.Path(L"root"), L"root", &files, &skipped);
    EXPECT_EQ(files.size(), 3u);
    EXPECT_EQ(skipped, (std::vector<CScanSkip>{{tree.Path(L"root/a/self"), CScanSkip::loop},
                                               {tree.Path(L"root/a/up"), CScanSkip::loop}}));
}

#ifndef _WIN32
TEST(FolderScanTest, LinuxSpecialFilesAndBrokenLinksAreLeftOutWithoutBlocking) {
    TempTree tree;
    tree.WriteFile(L"root/a.txt", "a");
    tree.WriteFile(L"root/sub/z.txt", "z");
    const auto native = [&](const wchar_t* relative) { return Utf8FromWide(tree.Path(relative)); };
    ASSERT_EQ(mkfifo(native(L"root/pipe").c_str(), 0600), 0);
    ASSERT_EQ(mknod(native(L"root/sub/socket").c_str(), S_IFSOCK | 0600, 0), 0);
    ASSERT_EQ(symlink("pipe", native(L"root/to-pipe").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", native(L"root/dangling").c_str()), 0);
    ASSERT_EQ(symlink("loop", native(L"root/loop").c_str()), 0);
    // A device node can be made only with the privilege to do so.
    const bool device = mknod(native(L"root/null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;

    CFileCatalog catalog;
    ScanFolder(catalog, tree.Path(L"root"), L"root");
    EXPECT_EQ(CataloguedFiles(catalog), (std::vector<std::wstring>{L"a.txt", L"sub/z.txt"}));

    // The links that lead nowhere are found as files, which then cannot be measured; the
    // special files are left out by the walk and named.
    std::vector<CPendingFile> files;
    std::vector<CScanSkip> skipped;
    CollectFolderFiles(tree.Path(L"root"), L"root", &files, &skipped);
    std::vector<std::wstring> found;
    for (const CPendingFile& file : files) {
        found.push_back(file.m_strPath);
    }
    EXPECT_EQ(found,
              (std::vector<std::wstring>{tree.Path(L"root/a.txt"), tree.Path(L"root/dangling"),
                                         tree.Path(L"root/loop"), tree.Path(L"root/sub/z.txt")}));
    std::vector<CScanSkip> expected;
    if (device) {
        expected.push_back({tree.Path(L"root/null"), CScanSkip::notRegularFile});
    }
    expected.push_back({tree.Path(L"root/pipe"), CScanSkip::notRegularFile});
    expected.push_back({tree.Path(L"root/sub/socket"), CScanSkip::notRegularFile});
    expected.push_back({tree.Path(L"root/to-pipe"), CScanSkip::notRegularFile});
    EXPECT_EQ(skipped, expected);
}

// As on Windows, where the write time is read through an open for reading, a file that the
// user may not read cannot be measured: it is left out, and the scan names it.
TEST(FolderScanTest, FileTheUserMayNotReadIsLeftOutAndNamed) {
    TempTree tree;
    tree.WriteFile(L"root/a.txt", "a");
    const std::wstring secret = tree.WriteFile(L"root/sub/secret.txt", "s");
    tree.WriteFile(L"root/sub/z.txt", "zz");
    testing_support::OpenToEveryone(tree.Root());
    ASSERT_EQ(chmod(Utf8FromWide(secret).c_str(), 0), 0);
    std::string whyNot;
    const auto seen = testing_support::RunAsOtherUser(
        tree.Root(),
        [&] {
            CFileCatalog catalog;
            std::vector<std::wstring> unmeasured;
            ScanFolder(catalog, tree.Path(L"root"), L"root", nullptr, &unmeasured);
            std::string text;
            for (const CFileEntry* entry : catalog.Entries()) {
                text += Utf8FromWide(entry->m_strRelativeDir + entry->m_strFileName + L" " +
                                     entry->m_strMD5 + L" " + std::to_wstring(entry->m_nLength)) +
                        "\n";
            }
            for (const std::wstring& path : unmeasured) {
                text += "unmeasured " + Utf8FromWide(path) + "\n";
            }
            return text;
        },
        &whyNot);
    if (!seen) {
        GTEST_SKIP() << whyNot;
    }
    EXPECT_EQ(*seen, "a.txt " + Utf8FromWide(testing_support::ReferenceMd5("a")) +
                         " 1\nsub/z.txt " + Utf8FromWide(testing_support::ReferenceMd5("zz")) +
                         " 2\nunmeasured " + Utf8FromWide(secret) + "\n");
}

TEST(FolderScanTest, LinuxNamesWithAnyBytesAreCataloguedAndReachable) {
    // Every byte but "/" and NUL may stand in a Linux name, also bytes that are not UTF-8.
    const char* const kNames[] = {
        "quote\"d",        "back\\slash", "new\nline", "ctl\x01\x1f\x7f", "tab\tand space ",
        "bad\xff\xfeutf8", "\xc3(",       "*?<>|:",    " lead",           "trail.",
    };
    TempTree tree;
    std::vector<std::wstring> expected;
    for (const char* name : kNames) {
        const std::wstring wide = WideFromUtf8(name);
        tree.WriteFile(L"root/" + wide, name);
        expected.push_back(wide);
    }
    CFileCatalog catalog;
    ScanFolder(catalog, tree.Path(L"root"), L"root");
    std::vector<std::wstring> catalogued = CataloguedFiles(catalog);
    std::sort(catalogued.begin(), catalogued.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(catalogued, expected);
    // Each was read through its exact name: the digest is that of its own content.
    for (const CFileEntry* entry : catalog.Entries()) {
        const std::string content = Utf8FromWide(entry->m_strFileName);
        EXPECT_EQ(entry->m_strMD5, testing_support::ReferenceMd5(content)) << content;
    }
}
#endif

TEST(FolderScanTest, LongComponentsAreCataloguedAndTooLongOnesRefused) {
    // 255 characters is the longest component that NTFS and the Linux file systems take.
    const std::wstring longName(255, L'n');
    TempTree tree;
    const std::wstring deep = longName + L"/" + longName + L"/" + longName;
    tree.WriteFile(L"root/" + deep + L"/" + longName, "x");
    tree.WriteFile(L"root/short.txt", "s");
    CFileCatalog catalog;
    ScanFolder(catalog, tree.Path(L"root"), L"root");
    EXPECT_EQ(CataloguedFiles(catalog),
              (std::vector<std::wstring>{deep + L"/" + longName, L"short.txt"}));
    ASSERT_EQ(catalog.Entries().size(), 2u);
    EXPECT_EQ(catalog.Entries().front()->m_strMD5, testing_support::ReferenceMd5("x"));
#ifdef _WIN32
    // The temporary tree's removal cannot reach paths this long on Windows: take the long
    // part apart from the bottom, in the extended-length form.
    EXPECT_TRUE(RemoveFile(catalog.Entries().front()->m_strFilePath));
    for (std::wstring folder = tree.Path(L"root/" + deep); folder != tree.Path(L"root");
         folder.resize(folder.rfind(kPathSeparator))) {
        EXPECT_TRUE(RemoveDirectoryW((L"\\\\?\\" + folder).c_str()));
    }
#endif

    // A folder named with a 300-character component cannot exist: it is refused and named.
    const std::wstring tooLong = tree.Path(L"root/" + std::wstring(300, L'n'));
    std::vector<CPendingFile> files;
    std::vector<CScanSkip> skipped;
    CollectFolderFiles(tooLong, L"n", &files, &skipped);
    EXPECT_TRUE(files.empty());
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(skipped[0].m_strPath, tooLong);
    EXPECT_EQ(skipped[0].m_reason, CScanSkip::folderNotListed);
    EXPECT_NE(skipped[0].m_dwError, ERROR_SUCCESS);
}

// Nests `depth` folders "d" in the root of `tree`, each holding a file "f". Built from the
// bottom up and taken apart from the top down, so that every call names a short path
// however deep the tree is.
class NestedTree {
  public:
    NestedTree(const TempTree& tree, int depth) : m_root(FsPath(tree.Root())), m_depth(depth) {
        for (int level = 0; level < m_depth; ++level) {
            std::filesystem::create_directory(m_root / "new");
            std::ofstream(m_root / "new" / "f") << "f";
            if (level > 0) {
                std::filesystem::rename(m_root / "d", m_root / "new" / "d");
            }
            std::filesystem::rename(m_root / "new", m_root / "d");
        }
    }
    ~NestedTree() {
        std::error_code error;
        for (int level = 0; level < m_depth; ++level) {
            std::filesystem::rename(m_root / "d" / "d", m_root / "next", error);
            std::filesystem::remove(m_root / "d" / "f", error);
            std::filesystem::remove(m_root / "d", error);
            std::filesystem::rename(m_root / "next", m_root / "d", error);
        }
    }
    NestedTree(const NestedTree&) = delete;
    NestedTree& operator=(const NestedTree&) = delete;

  private:
    std::filesystem::path m_root;
    int m_depth;
};

TEST(FolderScanTest, FiveThousandNestedFoldersAreWalkedWithoutRecursion) {
    // Wine resolves every path component by component, so that a walk costs time growing
    // with the square of the depth: there the tree is shallower.
    const int depth = testing_support::RunningUnderWine() ? 250 : 5000;
    TempTree tree;
    NestedTree nested(tree, depth);
    CFileCatalog catalog;
    std::vector<CScanSkip> skipped;
    ScanFolder(catalog, tree.Path(L"d"), L"d", &skipped);
    // Folders whose path is too long for the system are not enumerated: Linux allows 4,095
    // bytes, which stops the walk after about 2,000 levels; Windows 32,767 characters.
    const size_t reached = catalog.Entries().size();
#ifdef _WIN32
    EXPECT_EQ(reached, static_cast<size_t>(depth));
#else
    EXPECT_GE(reached, 1000u);
#endif
    // The folder where the walk had to stop is named; nothing deeper is lost silently. Its
    // parent's file may lie just past the limit that the parent's own path is within, and
    // then fails to be measured.
    if (reached < static_cast<size_t>(depth)) {
        ASSERT_EQ(skipped.size(), 1u);
        EXPECT_EQ(skipped[0].m_reason, CScanSkip::folderNotListed);
        EXPECT_EQ(skipped[0].m_dwError, ERROR_FILENAME_EXCED_RANGE);
        std::wstring unlisted = tree.Path(L"d");
        for (size_t level = 0; level < reached; ++level) {
            unlisted += kPathSeparator + std::wstring(L"d");
        }
        if (skipped[0].m_strPath.size() > unlisted.size()) {
            unlisted += kPathSeparator + std::wstring(L"d");
        }
        EXPECT_EQ(skipped[0].m_strPath, unlisted);
    } else {
        EXPECT_TRUE(skipped.empty());
    }
    // "d" comes before "f", so each folder's subtree is catalogued before its file: the
    // deepest file first.
    size_t level = reached;
    for (const CFileEntry* entry : catalog.Entries()) {
        std::wstring relative;
        for (size_t above = 1; above < level; ++above) {
            relative += L"d/";
        }
        ASSERT_EQ(entry->m_strRelativeDir, relative);
        ASSERT_EQ(entry->m_strFileName, L"f");
        --level;
    }
}

}  // namespace
