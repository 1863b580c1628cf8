/*
 * Tests the profile functions on real files in a temporary tree. Reading is checked with a table
 * of file contents and the value each must give; writing is checked by comparing the bytes of the
 * file afterwards, so that line ends, order and encoding count as well as values. The last test
 * writes long values and reads them back in both UTF-16 and UTF-8.
 */
#include "framework/profile.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "testing/temp_tree.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempTree;
using namespace std::string_view_literals;

// Besides plain values, the table fixes the edge cases: an unmatched quote stays in the value, the
// first of two equal keys wins, a header without its closing bracket opens no section, and text
// after the bracket is ignored. A 0x1A or zero byte cuts the value off. The last three rows hold
// the same character, U+4E2D, in UTF-8 with a mark and in both UTF-16 byte orders.
TEST(ProfileTest, ReadsValuesAsTheWindowsRulesHaveThem) {
    const struct {
        // The rows use sv literals because a plain literal would end at its first zero byte, which
        // would cut the UTF-16 rows after a few bytes.
        std::string_view content;
        const wchar_t* value;  // read from COMMON / COMMONURL, default "DEF"
    } kCases[] = {
        {"[COMMON]\r\nCOMMONURL=http://x/y\r\n"sv, L"http://x/y"},
        {"[common]\r\ncommonurl=v"sv, L"v"},
        {"  [ COMMON ]  \r\n  COMMONURL  =  v w  \r\n"sv, L"v w"},
        {"\t[\tCOMMON\t]\t\r\n\tCOMMONURL\t=\tv\tw\t\r\n"sv, L"v\tw"},
        {"[COMMON]\r\nCOMMONURL=\"q v\"\r\n"sv, L"q v"},
        {"[COMMON]\r\nCOMMONURL= 'q' \r\n"sv, L"q"},
        {"[COMMON]\r\nCOMMONURL=\"q\r\n"sv, L"\"q"},
        {"[COMMON]\r\nCOMMONURL=\"q'\r\n"sv, L"\"q'"},
        {"[COMMON]\r\nCOMMONURL=\"\r\n"sv, L"\""},
        {"[COMMON]\r\nCOMMONURL=\r\n"sv, L""},
        {"[COMMON]\r\nCOMMONURL=a=b\r\n"sv, L"a=b"},
        {"[COMMON]\r\nOTHER=1\r\n"sv, L"DEF"},
        {"[X]\r\nCOMMONURL=1\r\n[COMMON]\r\n"sv, L"DEF"},
        {"COMMONURL=1\r\n[COMMON]\r\n"sv, L"DEF"},
        {"[COMMON]\r\nCOMMONURL=1\r\nCOMMONURL=2\r\n"sv, L"1"},
        // Only the first section of a name is read.
        {"[COMMON]\r\nA=1\r\n[COMMON]\r\nCOMMONURL=2\r\n"sv, L"DEF"},
        {"[COMMON]\r\n;COMMONURL=1\r\n"sv, L"DEF"},
        {"[COMMON]\r\nCOMMONURL\r\n"sv, L"DEF"},
        {"[COMMON\r\nCOMMONURL=1\r\n"sv, L"DEF"},
        {"[COMMON]junk\r\nCOMMONURL=j\r\n"sv, L"j"},
        {"[COMMON]\nCOMMONURL=lf\n"sv, L"lf"},
        {"[COMMON]\rCOMMONURL=cr\r"sv, L"cr"},
        {"[COMMON]\r\nCOMMONURL=a\x1A\r\n"sv, L"a"},
        {"[COMMON]\r\nCOMMONURL=a\0b\r\n"sv, L"a"},
        {"\xEF\xBB\xBF[COMMON]\r\nCOMMONURL=\xE4\xB8\xAD\r\n"sv, L"中"},
        {"\xFF\xFE[\0C\0O\0M\0M\0O\0N\0]\0\r\0\n\0C\0O\0M\0M\0O\0N\0U\0R\0L\0=\0\x2D\x4E"sv, L"中"},
        {"\xFE\xFF\0[\0C\0O\0M\0M\0O\0N\0]\0\n\0C\0O\0M\0M\0O\0N\0U\0R\0L\0=\x4E\x2D"sv, L"中"},
    };
    TempTree tree;
    for (const auto& c : kCases) {
        const std::wstring file = tree.WriteFile(L"settings.ini", c.content);
        // The content is printed on failure, as the rows have no names.
        EXPECT_EQ(ReadProfileString(file, L"COMMON", L"COMMONURL", L"DEF"), c.value) << c.content;
    }
}

TEST(ProfileTest, MissingFileGivesTheDefault) {
    TempTree tree;
    EXPECT_EQ(ReadProfileString(tree.Path(L"none.ini"), L"COMMON", L"COMMONURL", L"default"),
              L"default");
}

TEST(ProfileTest, ReadsTheWholeFileWhateverItsSize) {
    TempTree tree;
    std::string content = "[COMMON]\r\nCOMMONURL=http://real/\r\n";
    // Each line is 2 + 98 + 2 = 102 bytes and starts with a semicolon, so it is a comment and
    // defines no key.
    const std::string padding = "; " + std::string(98, 'x') + "\r\n";
    // 17 MiB is many times the 64 KiB buffer of the POSIX reader, so the content has to be put
    // together from many reads.
    while (content.size() < (17u << 20)) {
        content += padding;
    }
    content += "[LAST]\r\nKEY=end\r\n";
    const std::wstring file = tree.WriteFile(L"large.ini", content);
    EXPECT_EQ(ReadProfileString(file, L"COMMON", L"COMMONURL", L"default"), L"http://real/");
    // This key stands behind the padding and is found only if the file was read to its end.
    EXPECT_EQ(ReadProfileString(file, L"LAST", L"KEY", L"default"), L"end");
}

TEST(ProfileTest, WritesCreateTheFileThenReplaceAndAddKeysAndSections) {
    TempTree tree;
    const std::wstring file = tree.Path(L"app.exe.ini");
    ASSERT_TRUE(WriteProfileString(file, L"COMMON", L"COMMONURL", L"default"));
    EXPECT_EQ(ReadFileBytes(file), "[COMMON]\r\nCOMMONURL=default\r\n");
    // Names in another case must match the existing lines, and the file keeps its own spelling of
    // them.
    ASSERT_TRUE(WriteProfileString(file, L"common", L"commonurl", L"http://h/u"));
    EXPECT_EQ(ReadFileBytes(file), "[COMMON]\r\nCOMMONURL=http://h/u\r\n");
    // A new key goes to the end of its section, a new section to the end of the file.
    ASSERT_TRUE(WriteProfileString(file, L"COMMON", L"OTHER", L"o"));
    ASSERT_TRUE(WriteProfileString(file, L"SECOND", L"K", L"s"));
    EXPECT_EQ(ReadFileBytes(file),
              "[COMMON]\r\nCOMMONURL=http://h/u\r\nOTHER=o\r\n[SECOND]\r\nK=s\r\n");
    EXPECT_EQ(ReadProfileString(file, L"COMMON", L"COMMONURL", L""), L"http://h/u");
    EXPECT_EQ(ReadProfileString(file, L"SECOND", L"K", L""), L"s");
}

TEST(ProfileTest, WriteKeepsTheRestOfTheFile) {
    TempTree tree;
    const std::wstring file = tree.WriteFile(
        L"s.ini", "[X]\r\nY=1\r\n[COMMON]\r\nA=1\r\nCOMMONURL=old\r\n[Z]\r\nW=2\r\n");
    ASSERT_TRUE(WriteProfileString(file, L"COMMON", L"COMMONURL", L"new"));
    EXPECT_EQ(ReadFileBytes(file),
              "[X]\r\nY=1\r\n[COMMON]\r\nA=1\r\nCOMMONURL=new\r\n[Z]\r\nW=2\r\n");
    // The last line has no line end; the write must add one, or the new header would be joined to
    // "Y=1".
    const std::wstring other = tree.WriteFile(L"t.ini", "[X]\r\nY=1");
    ASSERT_TRUE(WriteProfileString(other, L"COMMON", L"COMMONURL", L"n"));
    EXPECT_EQ(ReadFileBytes(other), "[X]\r\nY=1\r\n[COMMON]\r\nCOMMONURL=n\r\n");
}

TEST(ProfileTest, LongAndUnicodeValuesSurviveTheRoundTrip) {
    TempTree tree;
    // A UTF-16 little-endian file holding only the header [X].
    const std::wstring file = tree.WriteFile(L"u.ini", "\xFF\xFE[\0X\0]\0\r\0\n\0"sv);
    const std::wstring chinese = L"http://更新.例子/" + std::wstring(3000, L'路');
    ASSERT_TRUE(WriteProfileString(file, L"COMMON", L"COMMONURL", chinese));
    // The old content is still UTF-16 after the write, so the edit did not convert the file.
    EXPECT_TRUE(ReadFileBytes(file).starts_with("\xFF\xFE[\0X\0]\0"sv));
    EXPECT_EQ(ReadProfileString(file, L"COMMON", L"COMMONURL", L""), chinese);
    // The key was added under COMMON and must not show up in X, the section before it.
    EXPECT_EQ(ReadProfileString(file, L"X", L"COMMONURL", L"none"), L"none");
    // This file does not exist yet, so the write creates it as UTF-8.
    const std::wstring ascii = tree.Path(L"a.ini");
    const std::wstring longUrl = L"http://host/" + std::wstring(5000, L'p');
    ASSERT_TRUE(WriteProfileString(ascii, L"COMMON", L"COMMONURL", longUrl));
    EXPECT_EQ(ReadProfileString(ascii, L"COMMON", L"COMMONURL", L""), longUrl);
}

}  // namespace
