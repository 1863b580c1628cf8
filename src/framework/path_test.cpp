/*
 * Runs the path functions over tables that serve both platforms: the constants and SEP below carry
 * the differences, so a case that only Windows treats as equal expects kFoldsCase instead of true.
 * The comparison, its key, its hash and its character fold are checked against the same pairs,
 * because an index relies on their agreement. The process's own locations have no fixed expected
 * values and are checked by their relation to each other.
 */
#include "framework/path.h"

#include <gtest/gtest.h>

namespace {

#ifdef _WIN32
constexpr bool kFoldsCase = true;
constexpr bool kReservesDeviceNames = true;
// A macro, not a constant, because the tables join it to neighbouring string literals at compile
// time.
#define SEP L"\\"
#else
constexpr bool kFoldsCase = false;
constexpr bool kReservesDeviceNames = false;
#define SEP L"/"
#endif

// The index key and hash agree with the comparison.
TEST(PathTest, SamePathComparesExactlyExceptAsciiCaseOnWindows) {
    // The pair with U+00C4 and U+00E4 is false on Windows too, since the fold covers ASCII letters
    // only. The two slashes are different characters in both builds.
    const struct {
        const wchar_t* a;
        const wchar_t* b;
        bool same;
    } kCases[] = {
        {L"dir" SEP L"File.txt", L"dir" SEP L"File.txt", true},
        {L"DIR" SEP L"FILE.TXT", L"dir" SEP L"file.txt", kFoldsCase},
        {L"dir" SEP L"\u00C4.txt", L"dir" SEP L"\u00E4.txt", false},
        {L"dir" SEP L"a.txt", L"dir" SEP L"a.txt ", false},
        {L"dir/a.txt", L"dir\\a.txt", false},
        {L"", L"", true},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(IsSamePath(c.a, c.b), c.same) << c.a << " vs " << c.b;
        EXPECT_EQ(PathComparisonKey(c.a) == PathComparisonKey(c.b), c.same) << c.a << " vs " << c.b;
        // Different paths may share a hash by chance, so only equal ones have their hashes
        // compared.
        if (c.same) {
            EXPECT_EQ(PathHash(c.a), PathHash(c.b)) << c.a << " vs " << c.b;
        }
        const std::wstring_view a = c.a;
        const std::wstring_view b = c.b;
        // Rebuilds the comparison from single characters; starting from equal lengths keeps b[i]
        // in range.
        bool folded = a.size() == b.size();
        for (std::size_t i = 0; folded && i < a.size(); ++i) {
            folded = FoldPathCharacter(a[i]) == FoldPathCharacter(b[i]);
        }
        EXPECT_EQ(folded, c.same) << c.a << " vs " << c.b;
    }
}

// One folder of NTFS holds names that differ only in case, beyond ASCII too, as one file;
// other file systems hold them apart. The catalogue's own comparison stays narrower.
TEST(PathTest, FileNamesShareAKeyWhenNtfsTakesThemForOneFile) {
    // The sigma pair shows why the key is in upper case: U+03C2 upper-cases to U+03A3, while
    // lower-casing U+03A3 gives U+03C3 and would leave the two names apart.
    const struct {
        const wchar_t* a;
        const wchar_t* b;
        bool oneFile;
    } kCases[] = {
        {L"chess.json", L"chess.json", true},
        {L"Chess.json", L"chess.json", kFoldsCase},
        {L"\u00C4pfel.json", L"\u00E4pfel.json", kFoldsCase},
        {L"\u0428\u0430\u0445.json", L"\u0448\u0410\u0425.json", kFoldsCase},
        {L"\u03A3.json", L"\u03C2.json", kFoldsCase},
        // NTFS maps no letter to two: "ß" and "SS" are two files everywhere.
        {L"stra\u00DFe.json", L"STRASSE.json", false},
        {L"a.json", L"a.json ", false},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(FileNameKey(c.a) == FileNameKey(c.b), c.oneFile) << c.a << " vs " << c.b;
    }
    // On Windows FileNameKey joins this pair; the path key must hold it apart in both builds.
    EXPECT_NE(PathComparisonKey(L"\u00C4.json"), PathComparisonKey(L"\u00E4.json"));
}

TEST(PathTest, PathBelowAFolderGoesByWholeComponents) {
    const struct {
        const wchar_t* path;
        const wchar_t* folder;
        bool below;
        const wchar_t* rest;
    } kCases[] = {
        {SEP L"pub" SEP L"update" SEP L"a.txt", SEP L"pub" SEP L"update", true, L"a.txt"},
        {SEP L"pub" SEP L"update" SEP L"x" SEP L"a.txt", SEP L"pub" SEP L"update", true,
         L"x" SEP L"a.txt"},
        {SEP L"pub" SEP L"updates" SEP L"a.txt", SEP L"pub" SEP L"update", false, L""},
        {SEP L"pub" SEP L"update", SEP L"pub" SEP L"update", false, L""},
        {SEP L"x" SEP L"a.txt", SEP, true, L"x" SEP L"a.txt"},
        {SEP L"x" SEP L"a.txt", L"", false, L""},
    };
    for (const auto& c : kCases) {
        std::wstring_view rest;
        EXPECT_EQ(IsPathBelow(c.path, c.folder, &rest), c.below) << c.path << " in " << c.folder;
        // IsPathBelow writes the rest only on success, so the empty rest in the false cases is a
        // filler.
        if (c.below) {
            EXPECT_EQ(rest, c.rest);
        }
    }
}

TEST(PathTest, FullPathOfARelativePathStartsWithTheCurrentDirectory) {
    const std::wstring current = GetCurrentDirectoryPath();
    // An empty directory would make the prefix check below pass for whatever full path came back.
    ASSERT_FALSE(current.empty());
    const std::wstring full = GetFullPath(L"name.txt");
    EXPECT_EQ(full.substr(0, current.size()), current);
    // Nine characters: the separator and the eight of "name.txt".
    EXPECT_EQ(full.substr(full.size() - 9), SEP L"name.txt");
    EXPECT_FALSE(GetExecutablePath().empty());
}

TEST(PathTest, DeviceNamesAreReservedOnWindowsOnly) {
    // What stands before the first dot decides, less its trailing blanks: "PRN.tar.gz" counts as
    // PRN and "aux .txt" as aux, but ".CON" has nothing there. The digit must be 1 to 9 or a
    // superscript, so COM0 and the fullwidth U+FF11 are ordinary.
    const struct {
        const wchar_t* name;
        bool reserved;
    } kCases[] = {
        {L"CON", true},      {L"con", true},   {L"Nul.json", true},   {L"PRN.tar.gz", true},
        {L"aux .txt", true}, {L"COM1", true},  {L"lpt9.json", true},  {L"COM\u00B9", true},
        {L"NUL.", true},     {L"COM0", false}, {L"COM10", false},     {L"LPT", false},
        {L"CONSOLE", false}, {L"xCON", false}, {L"NULL.json", false}, {L"con_x.json", false},
        {L".CON", false},    {L"", false},     {L"COM\uFF11", false}, {L"c\u00D6n", false},
        {L"0.json", false},
    };
    for (const auto& c : kCases) {
        // The table holds the Windows answers; elsewhere the constant turns each expectation into
        // false.
        EXPECT_EQ(IsReservedFileName(c.name), c.reserved && kReservesDeviceNames) << c.name;
    }
}

}  // namespace
