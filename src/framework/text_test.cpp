#include "framework/text.h"

#include <gtest/gtest.h>

#include "testing/temp_tree.h"

namespace {

TEST(TextTest, ValidUtf8DecodesToItsCharacters) {
    EXPECT_EQ(WideFromUtf8("abc"), L"abc");
    EXPECT_EQ(WideFromUtf8("\xE6\x96\x87\xE4\xBB\xB6"), L"\u6587\u4EF6");
    EXPECT_EQ(WideFromUtf8("\xF0\x9F\x98\x80"), L"\U0001F600");
    EXPECT_EQ(Utf8FromWide(L"\u6587\u4EF6\U0001F600"), "\xE6\x96\x87\xE4\xBB\xB6\xF0\x9F\x98\x80");
    EXPECT_FALSE(HasUndecodableBytes(L"\u6587\U0001F600"));
}

TEST(TextTest, InvalidBytesSurviveTheRoundTrip) {
    const std::string kCases[] = {
        "\xFF",
        "a\x80z",
        "\xC3",              // truncated sequence
        "\xC0\xAF",          // overlong encoding
        "\xED\xB2\x80",      // an encoded surrogate
        "\xF4\x90\x80\x80",  // beyond U+10FFFF
        "\xE6\x96",          // truncated three-byte sequence
    };
    for (const std::string& bytes : kCases) {
        const std::wstring wide = WideFromUtf8(bytes);
        EXPECT_TRUE(HasUndecodableBytes(wide));
        EXPECT_EQ(Utf8FromWide(wide), bytes);
    }
    const std::string random = testing_support::RandomBytes(100000, 5);
    EXPECT_EQ(Utf8FromWide(WideFromUtf8(random)), random);
}

TEST(TextTest, LoneSurrogatesThatStandForNoByteBecomeTheReplacementCharacter) {
    std::wstring text = L"a";
    text += static_cast<wchar_t>(0xD800);
    EXPECT_EQ(Utf8FromWide(text), "a\xEF\xBF\xBD");
}

}  // namespace
