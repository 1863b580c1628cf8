/*
 * Checks what CFileEntry::Load derives from a path, an added folder and a root name, and what it
 * measures from the file itself. The cases work on real files in a temporary tree, and fault hooks
 * or a second open handle stand in for failures. Together they pin down that a missing digest
 * alone does not fail Load, while a missing file does, and that the length and name can be filled
 * in even when Load returns false.
 */
#include "catalog/file_entry.h"

#include <gtest/gtest.h>

#include <cstring>

#include "framework/file.h"
#include "framework/path.h"
#include "testing/fault_hooks.h"
#include "testing/temp_tree.h"

namespace {

using testing_support::TempTree;

// Loads the file at `path` as the catalogue would after the operator added `folder`.
CFileEntry LoadEntry(const std::wstring& path, const std::wstring& folder,
                     const std::wstring& rootName) {
    CFileEntry entry(path.c_str());
    // Load receives only the folder, so the root name has to be in the entry beforehand.
    entry.m_strRootName = rootName;
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; after a
    // failure the entry is still returned.
    EXPECT_TRUE(entry.Load(folder)) << "cannot load the fixture";
    return entry;
}

// The added folder takes precedence over a search for the root name: for
// "update/pub/update/bin/a.dll" below "update/pub/update" the result is "bin/", where the first
// "update" would give "pub/update/bin/".
TEST(FileEntryTest, RelativeFolderIsThePathBelowTheAddedFolder) {
    TempTree tree;
    const struct {
        const wchar_t* file;    // below the tree, "/"-separated
        const wchar_t* folder;  // the added folder, below the tree
        const wchar_t* rootName;
        const wchar_t* relative;
    } kCases[] = {
        {L"update/readme.txt", L"update", L"update", L""},
        {L"update/bin/a.dll", L"update", L"update", L"bin/"},
        {L"pub/update/app/games/hall/lua/main.lua", L"pub/update", L"update",
         L"app/games/hall/lua/"},
        // The root name occurs earlier in the path than the added folder.
        {L"update/pub/update/bin/a.dll", L"update/pub/update", L"update", L"bin/"},
        // The root name occurs inside a longer component.
        {L"apps/app/x/f.txt", L"apps/app", L"app", L"x/"},
        // A file outside the added folder: the first occurrence of the root name counts.
        {L"zone/other/q/f.txt", L"elsewhere/other", L"other", L"q/"},
        // The root name occurs only in the file name: no folder.
        {L"x/qqlogqq.txt", L"elsewhere/qqlogqq", L"qqlogqq", L""},
    };
    for (const auto& c : kCases) {
        const std::wstring path = tree.WriteFile(c.file, "x");
        const CFileEntry entry = LoadEntry(path, tree.Path(c.folder), c.rootName);
        EXPECT_EQ(entry.m_strRelativeDir, c.relative) << c.file;
    }
}

// With "zzz" absent from the path, its length of 3 is still skipped: "/tmp/t/x/y/f.txt" gives
// "p/t/x/y/", the file name being cut off as well.
TEST(FileEntryTest, RootNameFoundNowhereDropsThatManyLeadingCharacters) {
    TempTree tree;
    const std::wstring path = tree.WriteFile(L"x/y/f.txt", "x");
    const CFileEntry entry = LoadEntry(path, L"", L"zzz");
    std::wstring expected = path.substr(3, path.size() - 3 - std::wcslen(L"f.txt"));
    for (wchar_t& c : expected) {
        c = c == kPathSeparator ? L'/' : c;
    }
    EXPECT_EQ(entry.m_strRelativeDir, expected);
}

#ifdef _WIN32
TEST(FileEntryTest, DriveRootGivesThePathBelowTheDrive) {
    TempTree tree;
    const std::wstring path = tree.WriteFile(L"sub/f.txt", "x");
    const std::wstring drive = path.substr(0, 3);
    // The three-character cut is a drive root only on a lettered drive; a temporary tree on a
    // network share stops the test here.
    ASSERT_EQ(drive.substr(1), L":\\");
    const CFileEntry entry = LoadEntry(path, drive, L"");
    std::wstring expected = tree.Path(L"sub/").substr(3);
    for (wchar_t& c : expected) {
        c = c == L'\\' ? L'/' : c;
    }
    EXPECT_EQ(entry.m_strRelativeDir, expected);
}
#endif

TEST(FileEntryTest, MeasuresDigestLengthNameVersionAndTime) {
    TempTree tree;
    const std::wstring path = tree.WriteFile(L"root/lua/main.lua", "abc");
    const CFileEntry entry = LoadEntry(path, tree.Path(L"root"), L"root");
    // The standard MD5 test value for "abc"; the comparison is exact, so the digits must be upper
    // case.
    EXPECT_EQ(entry.m_strMD5, L"900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(entry.m_nLength, 3u);
    EXPECT_EQ(entry.m_strFileName, L"main.lua");
    EXPECT_EQ(entry.m_strFilePath, path);
    EXPECT_EQ(entry.m_strRelativeDir, L"lua/");
    // A text file has no version resource, but its write time keeps it.
    EXPECT_EQ(entry.m_strFileVersion, L"");
    EXPECT_EQ(entry.m_fixedInfo.dwFileVersionMS, 0u);
    // The high half of a FILETIME advances about every 429 seconds from 1601, so a real
    // present-day time never has it zero.
    EXPECT_NE(entry.m_ftLastWrite.dwHighDateTime, 0u);
    EXPECT_EQ(entry.m_strURL, L"");
}

TEST(FileEntryTest, ReadsTheVersionOfALibrary) {
    const std::wstring path = testing_support::TestDataPath(L"versioned.dll");
    CFileEntry entry(path.c_str());
    ASSERT_TRUE(entry.Load());
    EXPECT_EQ(entry.m_strFileVersion, L"1.0.2.15");
    // Each half packs two 16-bit parts: 1.0 is 0x0001 and 0x0000, 2.15 is 0x0002 and 0x000F.
    EXPECT_EQ(entry.m_fixedInfo.dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(entry.m_fixedInfo.dwFileVersionLS, 0x0002000Fu);
    EXPECT_EQ(entry.m_strFileName, L"versioned.dll");
}

TEST(FileEntryTest, MissingOrEmptyPathGivesFalseAndLeavesEveryMemberInitial) {
    TempTree tree;
    for (const std::wstring& path : {tree.Path(L"gone.txt"), std::wstring()}) {
        CFileEntry entry(path.c_str());
        // With a root name set, deriving the relative folder before noticing that the file is
        // missing would leave text in m_strRelativeDir.
        entry.m_strRootName = L"root";
        EXPECT_FALSE(entry.Load());
        EXPECT_EQ(entry.m_strMD5, L"");
        EXPECT_EQ(entry.m_nLength, 0u);
        EXPECT_EQ(entry.m_strFileName, L"");
        EXPECT_EQ(entry.m_strRelativeDir, L"");
        EXPECT_EQ(entry.m_strFileVersion, L"");
        EXPECT_EQ(entry.m_ftLastWrite.dwLowDateTime | entry.m_ftLastWrite.dwHighDateTime, 0u);
        EXPECT_EQ(entry.m_strFilePath, path);
    }
    // A null path counts as an empty one.
    CFileEntry null(nullptr);
    EXPECT_EQ(null.m_strFilePath, L"");
    EXPECT_FALSE(null.Load());
}

TEST(FileEntryTest, FileOver4GiBHasItsFullLength) {
    TempTree tree;
    const std::wstring path = tree.Path(L"big.bin");
    // 4 GiB plus 5 bytes: a length cut to 32 bits would come out as 5.
    testing_support::MakeSparseFile(path, 0x100000005ull);
    // Fail the digest's open, so that the test need not read 4 GiB of zeros.
    testing_support::ScopedFaultHook hook(testing_support::FailFirstOpen(ERROR_SHARING_VIOLATION));
    CFileEntry entry(path.c_str());
    EXPECT_TRUE(entry.Load());
    EXPECT_EQ(entry.m_strMD5, L"");
    EXPECT_EQ(entry.m_nLength, 0x100000005ull);
}

// Zero becomes E_FAIL, so that a failure without an error code cannot pass for success. Other
// codes keep their low 16 bits under 0x8007, so 0x12345 gives 0x80072345, and a value with the top
// bit set is already an HRESULT and stays as it is.
TEST(FileEntryTest, HResultFromLastErrorFollowsTheWin32Rule) {
    const struct {
        DWORD lastError;
        HRESULT result;
    } kCases[] = {
        {0, E_FAIL},
        {ERROR_FILE_NOT_FOUND, static_cast<HRESULT>(0x80070002)},
        {0x12345, static_cast<HRESULT>(0x80072345)},
        {0x80004005, static_cast<HRESULT>(0x80004005)},
    };
    for (const auto& c : kCases) {
        SetLastError(c.lastError);
        EXPECT_EQ(CFileEntry::HResultFromLastError(), c.result) << c.lastError;
    }
}

#ifdef _WIN32
TEST(FileEntryTest, FileHeldOpenForWritingHasNoDigestAndNoWriteTime) {
    TempTree tree;
    const std::wstring path = tree.WriteFile(L"held.txt", "abc");
    CFile writer;
    // The writer itself denies nothing to others, so the failures below come from opens in Load
    // that do not tolerate a writer.
    ASSERT_TRUE(writer.Open(path.c_str(), CFile::modeWrite | CFile::shareDenyNone));
    CFileEntry entry(path.c_str());
    // No version resource and no write time: the entry is not usable.
    EXPECT_FALSE(entry.Load());
    EXPECT_EQ(entry.m_strMD5, L"");
    // Unlike for a missing file, the length and name are filled in although Load returned false.
    EXPECT_EQ(entry.m_nLength, 3u);
    EXPECT_EQ(entry.m_strFileName, L"held.txt");
}
#endif

}  // namespace
