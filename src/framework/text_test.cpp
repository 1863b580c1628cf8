/*
 * Tests the conversions in both directions: valid text must give the expected characters, and
 * invalid bytes must come back unchanged. UndecodableByteAt is checked at each position, so that
 * an escape is neither missed nor reported for a real character.
 */
#include "framework/text.h"

#include <gtest/gtest.h>

#include "testing/temp_tree.h"

namespace {

TEST(TextTest, ValidUtf8DecodesToItsCharacters) {
    EXPECT_EQ(WideFromUtf8("abc"), L"abc");
    EXPECT_EQ(WideFromUtf8("\xE6\x96\x87\xE4\xBB\xB6"), L"\u6587\u4EF6");
    EXPECT_EQ(WideFromUtf8("\xF0\x9F\x98\x80"), L"\U0001F600");
    EXPECT_EQ(Utf8FromWide(L"\u6587\u4EF6\U0001F600"), "\xE6\x96\x87\xE4\xBB\xB6\xF0\x9F\x98\x80");
    // In UTF-16 the low half of U+10080 is DC80, which lies in the escape range and must still
    // give -1.
    const std::wstring valid = L"\u6587\U0001F600\U00010080";
    for (std::size_t i = 0; i < valid.size(); ++i) {
        EXPECT_EQ(UndecodableByteAt(valid, i), -1) << i;
    }
}

TEST(TextTest, InvalidBytesSurviveTheRoundTrip) {
    const struct {
        std::string bytes;
        // Where the invalid bytes stand in the decoded text.
        std::size_t first;
        std::size_t count;
    } kCases[] = {
        {"\xFF", 0, 1},
        {"a\x80z", 1, 1},
        {"\xC3", 0, 1},              // truncated sequence
        {"\xC0\xAF", 0, 2},          // overlong encoding
        {"\xED\xB2\x80", 0, 3},      // an encoded surrogate
        {"\xF4\x90\x80\x80", 0, 4},  // beyond U+10FFFF
        {"\xE6\x96", 0, 2},          // truncated three-byte sequence
    };
    for (const auto& c : kCases) {
        const std::wstring wide = WideFromUtf8(c.bytes);
        // Each invalid byte becomes one character and the rest is ASCII, so positions in the text
        // and in the bytes agree.
        ASSERT_EQ(wide.size(), c.bytes.size()) << c.bytes;
        for (std::size_t i = 0; i < wide.size(); ++i) {
            const bool invalid = i >= c.first && i < c.first + c.count;
            EXPECT_EQ(UndecodableByteAt(wide, i),
                      invalid ? static_cast<unsigned char>(c.bytes[i]) : -1)
                << c.bytes << " at " << i;
        }
        EXPECT_EQ(Utf8FromWide(wide), c.bytes);
    }
    const std::string random = testing_support::RandomBytes(100000, 5);
    EXPECT_EQ(Utf8FromWide(WideFromUtf8(random)), random);
}

TEST(TextTest, LoneSurrogatesThatStandForNoByteBecomeTheReplacementCharacter) {
    std::wstring text = L"a";
    // D800 lies outside the escape range DC80 to DCFF, so it is encoded as U+FFFD, the bytes EF BF
    // BD.
    text += static_cast<wchar_t>(0xD800);
    EXPECT_EQ(Utf8FromWide(text), "a\xEF\xBF\xBD");
}

}  // namespace
