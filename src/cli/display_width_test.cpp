#include "cli/display_width.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayWidthTest, WideCharactersCountTwiceAndCombiningMarksNone) {
    const struct {
        const char* text;
        std::size_t width;
    } kCases[] = {
        {"", 0},
        {"abc.txt", 7},
        {"麻将馆.json", 11},
        {"象棋", 4},
        {"한국어", 6},
        {"ｶﾅ", 2},                // halfwidth katakana: narrow
        {"ＡＢ", 4},              // fullwidth Latin: wide
        {"e\xCC\x81", 1},         // e and a combining acute accent
        {"\xF0\xA0\x80\x80", 2},  // U+20000, CJK Extension B
        {"\xF0\x9F\x98\x80", 2},  // an emoji
        {"\xFF\xFE", 2},          // bytes that are not UTF-8 count one each
        {"\xE4\xB8", 2},          // a character cut short
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(DisplayWidth(c.text), c.width) << c.text;
    }
}

}  // namespace
