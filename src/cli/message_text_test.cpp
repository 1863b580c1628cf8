#include "cli/message_text.h"

#include <gtest/gtest.h>

#include "framework/text.h"

namespace {

TEST(MessageTextTest, ControlCharactersAndUndecodableBytesBecomeHexEscapes) {
    const struct {
        std::wstring text;
        std::string expected;
    } kCases[] = {
        {L"plain/path.txt", "plain/path.txt"},
        {L"quote\"and\\backslash", "quote\"and\\backslash"},
        {L"\u4E2D\u6587 \U0001D49C", "\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9D\x92\x9C"},
        {L"line\nbreak", "line\\x0Abreak"},
        {L"\r\t\x01", "\\x0D\\x09\\x01"},
        {L"esc\x1B[31mred", "esc\\x1B[31mred"},
        {L"del\x7F c1\x85", "del\\x7F c1\\x85"},
        {L"", ""},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(MessageText(c.text), c.expected) << Utf8FromWide(c.text);
    }
    // A byte that is not valid UTF-8 is shown by its value, as it stands in the name.
    EXPECT_EQ(MessageText(WideFromUtf8("bad\xFF\xC3name")), "bad\\xFF\\xC3name");
}

}  // namespace
