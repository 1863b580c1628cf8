#include "framework/code_page.h"

#include <gtest/gtest.h>

namespace {

CCodePage Named(const wchar_t* name) {
    CCodePage codePage;
    EXPECT_TRUE(CCodePage::FromName(name, &codePage)) << "unknown encoding";
    return codePage;
}

TEST(CodePageTest, NamesAndNumbersGiveTheCodePagesBytes) {
    const struct {
        const wchar_t* name;
        const wchar_t* text;
        const char* bytes;
    } kCases[] = {
        {L"GBK", L"中文", "\xD6\xD0\xCE\xC4"},
        {L"gbk", L"中文", "\xD6\xD0\xCE\xC4"},
        {L"936", L"中文", "\xD6\xD0\xCE\xC4"},
        {L"CP936", L"中文", "\xD6\xD0\xCE\xC4"},
        {L"BIG5", L"中文", "\xA4\xA4\xA4\xE5"},
        {L"950", L"中文", "\xA4\xA4\xA4\xE5"},
        {L"SHIFT_JIS", L"日本", "\x93\xFA\x96\x7B"},
        {L"932", L"日本", "\x93\xFA\x96\x7B"},
        {L"EUC-KR", L"한국", "\xC7\xD1\xB1\xB9"},
        {L"949", L"한국", "\xC7\xD1\xB1\xB9"},
        {L"CP1252", L"é€", "\xE9\x80"},
        {L"1252", L"é€", "\xE9\x80"},
        {L"UTF-8", L"中é", "\xE4\xB8\xAD\xC3\xA9"},
        {L"65001", L"中é", "\xE4\xB8\xAD\xC3\xA9"},
    };
    for (const auto& c : kCases) {
        bool replaced = true;
        EXPECT_EQ(Named(c.name).FromWide(c.text, &replaced), c.bytes) << c.name;
        EXPECT_FALSE(replaced) << c.name;
    }
}

TEST(CodePageTest, UnknownNamesAreRefusedAndLeaveTheObjectAlone) {
    CCodePage codePage = Named(L"GBK");
    for (const wchar_t* name : {L"", L"no-such-charset", L"GBK//TRANSLIT", L"99999", L"中文"}) {
        EXPECT_FALSE(CCodePage::FromName(name, &codePage)) << name;
    }
    EXPECT_EQ(codePage.GetName(), L"GBK");
    EXPECT_EQ(codePage.FromWide(L"中"), "\xD6\xD0");
}

TEST(CodePageTest, MissingCharactersBecomeQuestionMarksAndAreReported) {
    const struct {
        const wchar_t* name;
        const wchar_t* text;
        const char* bytes;
    } kCases[] = {
        {L"GBK", L"a\u0E01b", "a?b"},
        {L"CP1252", L"x中y文", "x?y?"},
        {L"US-ASCII", L"x中", "x?"},
    };
    for (const auto& c : kCases) {
        bool replaced = false;
        EXPECT_EQ(Named(c.name).FromWide(c.text, &replaced), c.bytes) << c.name;
        EXPECT_TRUE(replaced) << c.name;
    }
}

// A text is carried exactly only when its bytes stand for it: a character that the code
// page writes as a similar one (Windows' best fit: "Ā" as "A", "Ł" as "L", fullwidth "Ａ" as
// "A") or replaces is not.
TEST(CodePageTest, CarriedExactlyOnlyWithoutReplacementOrBestFit) {
    const struct {
        const wchar_t* name;
        const wchar_t* text;
        bool exact;
    } kCases[] = {
        {L"1252", L"caf\u00E9 \u20AC", true},
        {L"1252", L"", true},
        {L"1252", L"\u0100rena", false},
        {L"1252", L"\u0141\u00F3d\u017A", false},
        {L"1252", L"\uFF21", false},
        {L"1252", L"\u4E2D", false},
        {L"GBK", L"\u8C61\u68CB", true},
        {L"GBK", L"\u0E01", false},
        {L"UTF-8", L"\u0100\u8C61\U0001F600", true},
        {L"UTF-8", L"a\xDCFF", false},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(Named(c.name).CarriesExactly(c.text), c.exact) << c.name << " " << c.text;
    }
}

TEST(CodePageTest, AppendingKeepsWhatTheBufferHeldAndReportsEachText) {
    const CCodePage gbk = Named(L"GBK");
    std::string out = "head:";
    bool replaced = true;
    gbk.AppendFromWide(L"中", &out, &replaced);
    EXPECT_FALSE(replaced);
    gbk.AppendFromWide(L"a\u0E01b", &out, &replaced);
    EXPECT_TRUE(replaced);
    gbk.AppendFromWide(L"", &out, &replaced);
    EXPECT_FALSE(replaced);
    // Longer than the room first made for it, so that the buffer grows mid-text.
    const std::wstring longText(50, L'文');
    gbk.AppendFromWide(longText, &out, &replaced);
    EXPECT_EQ(out, std::string("head:\xD6\xD0") + "a?b" + gbk.FromWide(longText));
}

#ifndef _WIN32
// Texts of ASCII only, in charsets that write ASCII as it is and in some that do not.
TEST(CodePageTest, AsciiTextsAreWrittenAsEachCharsetWritesThem) {
    const struct {
        const wchar_t* name;
        const wchar_t* text;
        std::string bytes;
    } kCases[] = {
        {L"GBK", L"app/games/x.lua", "app/games/x.lua"},
        {L"UTF-8", L"a\tb\x7F", "a\tb\x7F"},
        {L"ISO-2022-JP", L"ab", "ab"},
        {L"UTF-7", L"a+b", "a+-b"},
        {L"UTF-16LE", L"ab", std::string("a\0b\0", 4)},
        {L"EBCDIC-US", L"A1", "\xC1\xF1"},
    };
    for (const auto& c : kCases) {
        bool replaced = true;
        EXPECT_EQ(Named(c.name).FromWide(c.text, &replaced), c.bytes) << c.name;
        EXPECT_FALSE(replaced) << c.name;
    }
}
#endif

TEST(CodePageTest, TellsWhetherTheEncodingWritesAsciiAsItself) {
    const struct {
        const wchar_t* name;
        bool keepsAscii;
    } kCases[] = {
        {L"UTF-8", true},
        {L"GBK", true},
        {L"936", true},
        {L"1252", true},
        {L"SHIFT_JIS", true},
#ifdef _WIN32
        // UTF-7 writes "+", "~" and "\\" otherwise.
        {L"65000", false},
#else
        {L"ISO-2022-JP", true}, {L"UTF-7", false},    {L"UTF-16", false},
        {L"UTF-16LE", false},   {L"UTF-32", false},   {L"UCS-2", false},
        {L"UCS-4", false},      {L"CP037", false},    {L"EBCDIC-US", false},
#endif
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(Named(c.name).WritesAsciiAsItself(), c.keepsAscii) << c.name;
    }
    EXPECT_TRUE(CCodePage().WritesAsciiAsItself());
}

#ifdef _WIN32
// Windows converts into UTF-16 and UTF-32 only from its own calls, and knows EBCDIC code
// pages only where their tables are installed: such a code page is unknown, or known and
// found not to write ASCII as itself.
TEST(CodePageTest, WindowsUnicodeAndEbcdicCodePagesAreNeverTakenForAsciiOnes) {
    for (const wchar_t* name : {L"1200", L"1201", L"12000", L"12001", L"37", L"500", L"1140"}) {
        CCodePage codePage;
        if (CCodePage::FromName(name, &codePage)) {
            EXPECT_FALSE(codePage.WritesAsciiAsItself()) << name;
        }
    }
}
#endif

TEST(CodePageTest, LoneSurrogateIsReplacedInUtf8) {
    // On Linux such a character stands for a byte of a file name that is not UTF-8.
    const std::wstring text = L"a" + std::wstring(1, static_cast<wchar_t>(0xDCFF)) + L"b";
    bool replaced = false;
    const std::string bytes = Named(L"UTF-8").FromWide(text, &replaced);
    EXPECT_TRUE(replaced);
#ifdef _WIN32
    EXPECT_EQ(bytes,
              "a\xEF\xBF\xBD"
              "b");
#else
    EXPECT_EQ(bytes, "a?b");
#endif
}

TEST(CodePageTest, TextsOfAnyLengthAreConvertedWhole) {
    const std::wstring text(100000, L'中');
    bool replaced = true;
    const std::string bytes = Named(L"GBK").FromWide(text, &replaced);
    EXPECT_FALSE(replaced);
    ASSERT_EQ(bytes.size(), 200000u);
    EXPECT_EQ(bytes.substr(199998), "\xD6\xD0");
}

TEST(CodePageTest, ProcessCodePageKeepsAsciiAndNamesItself) {
    const CCodePage process;
    const std::wstring text = L"default/upd/app/games/chess/main.lua \"\\\t";
    bool replaced = true;
    EXPECT_EQ(process.FromWide(text, &replaced), "default/upd/app/games/chess/main.lua \"\\\t");
    EXPECT_FALSE(replaced);
    EXPECT_EQ(process.FromWide(L""), "");
    EXPECT_FALSE(process.GetName().empty());
}

}  // namespace
