/*
 * Compares the whole text after an edit, so a stray change to a neighbouring line or line end
 * fails as well. Fixed cases cover adding, replacing and starting from nothing; the last runs
 * parse, edit and reread over 300 seeded texts.
 */
#include "framework/posix/ini_text.h"

#include <gtest/gtest.h>

#include "framework/text.h"
#include "testing/temp_tree.h"

namespace {

TEST(IniTextTest, AddsAKeyAfterTheSectionsLastLineThatIsNotBlank) {
    CIniText text(L"[COMMON]\r\nA=1\r\n\r\n  \r\n[X]\r\nY=1\r\n");
    text.Set(L"COMMON", L"COMMONURL", L"n");
    EXPECT_EQ(text.Text(), L"[COMMON]\r\nA=1\r\nCOMMONURL=n\r\n\r\n  \r\n[X]\r\nY=1\r\n");
}

TEST(IniTextTest, ReplacedKeyKeepsItsSpellingAndLineEnd) {
    CIniText text(L"; note\n[Common]  \n  CommonUrl = old ; c\n\n[X]\nY=1");
    text.Set(L"COMMON", L"COMMONURL", L"new");
    // The indent and "; c" go, since the value is all that follows "=", while the bare LF stays.
    EXPECT_EQ(text.Text(), L"; note\n[Common]  \nCommonUrl=new\n\n[X]\nY=1");
}

TEST(IniTextTest, EmptyTextGetsTheSectionAndKey) {
    CIniText text(L"");
    EXPECT_FALSE(text.Find(L"COMMON", L"COMMONURL"));
    text.Set(L"COMMON", L"COMMONURL", L"default");
    EXPECT_EQ(text.Text(), L"[COMMON]\r\nCOMMONURL=default\r\n");
}

// Any text, however malformed, comes back unchanged, and a key set in it reads back.
TEST(IniTextTest, ArbitraryTextRoundTripsAndTakesAKey) {
    const std::string pieces[] = {"[",      "]",
                                  "=",      "\r",
                                  "\n",     " ",
                                  "\t",     "\"",
                                  "'",      std::string(1, '\0'),
                                  "COMMON", "commonurl",
                                  "x",      "\xE4\xB8\xAD",
                                  "\xFF"};
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        const std::string noise = testing_support::RandomBytes(64, seed);
        std::string bytes;
        for (unsigned char byte : noise) {
            // An odd byte picks a piece, an even one stands for itself: 41 gives 41 % 15 = 11,
            // "commonurl", and 32 gives a space.
            bytes += byte % 2 ? pieces[byte % std::size(pieces)]
                              : std::string(1, static_cast<char>(byte));
        }
        const std::wstring original = WideFromUtf8(bytes);
        CIniText text(original);
        ASSERT_EQ(text.Text(), original) << seed;
        text.Set(L"COMMON", L"COMMONURL", L"http://v/");
        // Parsing the output again also proves that the added lines split correctly.
        EXPECT_EQ(CIniText(text.Text()).Find(L"COMMON", L"COMMONURL"), L"http://v/") << seed;
    }
}

}  // namespace
