/*
 * Checks exclude patterns through their public methods, with tables of patterns, paths and
 * expected results. The first test gives each row a pattern set of its own, the second asks one
 * set of several patterns about different items, and the third compares the messages for malformed
 * patterns word for word. Results that depend on upper and lower case are taken from kFoldsCase,
 * so the same tables serve every platform.
 */
#include "catalog/exclude_patterns.h"

#include <gtest/gtest.h>

#include "framework/text.h"

namespace {

#ifdef _WIN32
// Rows whose pattern and path differ only in ASCII case expect this value, because paths are
// compared without regard to such case here.
constexpr bool kFoldsCase = true;
#else
constexpr bool kFoldsCase = false;
#endif

struct MatchCase {
    // Null in the table where the patterns were added beforehand; that test must not print it.
    const wchar_t* pattern;
    const wchar_t* path;
    bool isFolder;
    bool excluded;
};

// One pattern against one item: what git's ignore rules give for it.
TEST(ExcludePatternsTest, MatchesAsGitIgnoreDoes) {
    const MatchCase kCases[] = {
        // A name without "/" matches at any depth, files and folders alike.
        {L"Thumbs.db", L"Thumbs.db", false, true},
        {L"Thumbs.db", L"app/games/chess/Thumbs.db", false, true},
        {L"Thumbs.db", L"app/Thumbs.db.txt", false, false},
        {L".svn", L"app/.svn", true, true},
        // A trailing "/" matches folders only.
        {L".svn/", L"app/games/.svn", true, true},
        {L".svn/", L"app/games/.svn", false, false},
        // "*" and "?" stay within one component.
        {L"*.bak", L"a/b/c.bak", false, true},
        {L"*.bak", L"a.bak/c", false, false},
        {L"a*c", L"abbbc", false, true},
        {L"a*c", L"ab/c", false, false},
        {L"*", L"anything/at/all", false, true},
        {L"?.lua", L"x.lua", false, true},
        {L"?.lua", L"xy.lua", false, false},
        {L"?.lua", L"乗.lua", false, true},
        {L"?.lua", L"\U0001F600.lua", false, true},
        {L"*~", L"notes.txt~", false, true},
        {L"*a*a*a*b", L"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaac", false, false},
        // Sets: members, ranges, negation, "]" first.
        {L"[abc].txt", L"b.txt", false, true},
        {L"[abc].txt", L"d.txt", false, false},
        {L"file[0-9].dat", L"file7.dat", false, true},
        {L"file[0-9].dat", L"filex.dat", false, false},
        {L"file[!0-9].dat", L"filex.dat", false, true},
        {L"file[^0-9].dat", L"file5.dat", false, false},
        {L"[]]x", L"]x", false, true},
        {L"[a-]x", L"-x", false, true},
        {L"[\\]]", L"]", false, true},
        {L"[象棋]*", L"棋谱.txt", false, true},
        // A "/" at the start or in the middle anchors the pattern at the added folder.
        {L"/readme.txt", L"readme.txt", false, true},
        {L"/readme.txt", L"docs/readme.txt", false, false},
        {L"app/games", L"app/games", true, true},
        {L"games/chess", L"app/games/chess", true, false},
        {L"app/*/chess", L"app/games/chess", true, true},
        {L"app/*/chess", L"app/x/games/chess", true, false},
        // "**" for any number of folders.
        {L"**/chess", L"app/games/chess", true, true},
        {L"**/chess", L"chess", true, true},
        {L"app/**/main.lua", L"app/main.lua", false, true},
        {L"app/**/main.lua", L"app/games/chess/main.lua", false, true},
        {L"app/**/main.lua", L"other/app/main.lua", false, false},
        {L"app/**", L"app/x", false, true},
        {L"app/**", L"app/x/y", false, true},
        {L"app/**", L"app", true, false},
        {L"a**b", L"axxb", false, true},
        {L"a**b", L"ax/xb", false, false},
        // Escapes, spaces and trailing spaces.
        {L"\\*.txt", L"*.txt", false, true},
        {L"\\*.txt", L"a.txt", false, false},
        {L"\\#notes", L"#notes", false, true},
        {L"\\!important", L"!important", false, true},
        {L"my file.txt", L"dir/my file.txt", false, true},
        {L"my file.txt   ", L"my file.txt", false, true},
        {L"trailing\\ ", L"trailing ", false, true},
        {L"trailing\\ ", L"trailing", false, false},
        {L"说明 文件.txt", L"app/说明 文件.txt", false, true},
        // Case: as the path comparison compares it.
        {L"THUMBS.DB", L"Thumbs.db", false, kFoldsCase},
        {L"[A-Z].txt", L"q.txt", false, kFoldsCase},
        {L"[a-z].txt", L"Q.txt", false, kFoldsCase},
        {L"[a-z].txt", L"q.txt", false, true},
        {L"\u00C4.txt", L"\u00E4.txt", false, false},
    };
    for (const MatchCase& c : kCases) {
        // A fresh set for each row, so that no earlier pattern can decide the result.
        CExcludePatterns patterns;
        std::wstring error;
        // ASSERT ends the whole test at a pattern that does not parse, whereas a wrong match below
        // lets the other rows run.
        ASSERT_TRUE(patterns.Add(c.pattern, &error))
            << Utf8FromWide(c.pattern) << ": " << Utf8FromWide(error);
        EXPECT_EQ(patterns.IsExcluded(c.path, c.isFolder), c.excluded)
            << Utf8FromWide(c.pattern) << " against " << Utf8FromWide(c.path)
            << (c.isFolder ? " (folder)" : "");
    }
}

// Several patterns: the last one that matches decides, and "!" re-includes.
TEST(ExcludePatternsTest, LastMatchingPatternDecides) {
    // The text mixes CR LF and LF line ends, and has a comment, an empty line and a line of
    // spaces, none of which may become a pattern or an error.
    CExcludePatterns patterns;
    std::wstring error;
    ASSERT_TRUE(
        patterns.AddLines(L"# build litter\r\n"
                          L"*.log\r\n"
                          L"\r\n"
                          L"   \n"
                          L"!keep.log\n"
                          L"tmp/\n"
                          L"!tmp/\n"
                          L"cache/\n",
                          &error))
        << Utf8FromWide(error);
    // "a/keep.log" matches both "*.log" and the later "!keep.log", so it is kept. "tmp" is
    // excluded and then re-included. The row "# build litter" would be excluded if the comment
    // line had been taken as a pattern.
    const MatchCase kCases[] = {
        {nullptr, L"build.log", false, true},
        {nullptr, L"a/keep.log", false, false},
        {nullptr, L"tmp", true, false},
        {nullptr, L"x/cache", true, true},
        {nullptr, L"# build litter", false, false},
        {nullptr, L"keep.txt", false, false},
    };
    for (const MatchCase& c : kCases) {
        EXPECT_EQ(patterns.IsExcluded(c.path, c.isFolder), c.excluded) << Utf8FromWide(c.path);
    }
    EXPECT_FALSE(patterns.Empty());
    EXPECT_TRUE(CExcludePatterns().Empty());
    // Without patterns nothing is excluded.
    EXPECT_FALSE(CExcludePatterns().IsExcluded(L"any", false));
}

TEST(ExcludePatternsTest, MalformedPatternIsRefusedSayingWhy) {
    // Spaces alone are trimmed away, so they give the same message as an empty pattern. In "[]"
    // and "[!]" the "]" is the first member, which leaves the set open. For "x/[]/y" the message
    // quotes just the component at fault, not the whole pattern.
    const struct {
        const wchar_t* pattern;
        const wchar_t* error;
    } kCases[] = {
        {L"", L"an empty pattern matches nothing"},
        {L"   ", L"an empty pattern matches nothing"},
        {L"!", L"\"!\" re-includes nothing"},
        {L"/", L"it names no item, only the added folder"},
        {L"a[bc", L"the \"[\" in \"a[bc\" is not closed by a \"]\""},
        {L"x/[]/y", L"the \"[\" in \"[]\" is not closed by a \"]\""},
        {L"[!]", L"the \"[\" in \"[!]\" is not closed by a \"]\""},
        {L"[z-a]", L"the range \"z-a\" ends below its start"},
        {L"[[:alpha:]]",
         L"character classes such as [:alpha:] are not supported; write the "
         L"characters or a range, such as [a-zA-Z]"},
        {L"a//b", L"an empty component between two \"/\" matches nothing"},
        {L"abc\\", L"it ends with a backslash that escapes nothing"},
    };
    for (const auto& c : kCases) {
        CExcludePatterns patterns;
        std::wstring error;
        EXPECT_FALSE(patterns.Add(c.pattern, &error)) << Utf8FromWide(c.pattern);
        EXPECT_EQ(error, c.error) << Utf8FromWide(c.pattern);
        // A refused pattern must leave nothing behind, not even the parts before the mistake.
        EXPECT_TRUE(patterns.Empty());
    }
    CExcludePatterns patterns;
    std::wstring error;
    EXPECT_FALSE(patterns.AddLines(L"ok.txt\n# fine\n\nbad[\nnever.txt\n", &error));
    EXPECT_EQ(error,
              L"line 4: the pattern \"bad[\" is malformed: the \"[\" in \"bad[\" is not closed "
              L"by a \"]\"");
    // The pattern before the malformed line stays in force, while "never.txt" after it was not
    // reached.
    EXPECT_TRUE(patterns.IsExcluded(L"ok.txt", false));
    EXPECT_FALSE(patterns.IsExcluded(L"never.txt", false));
}

}  // namespace
