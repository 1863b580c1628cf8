#include "digest/md5.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/reference_md5.h"
#include "testing/temp_tree.h"

namespace {

std::wstring Md5Of(std::string_view text) {
    CMD5 md5;
    md5.Update(reinterpret_cast<const unsigned char*>(text.data()),
               static_cast<unsigned int>(text.size()));
    return md5.Final();
}

TEST(Md5Test, MatchesTheRfc1321TestSuite) {
    const struct {
        const char* message;
        const wchar_t* digest;
    } kCases[] = {
        {"", L"D41D8CD98F00B204E9800998ECF8427E"},
        {"a", L"0CC175B9C0F1B6A831C399E269772661"},
        {"abc", L"900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", L"F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", L"C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         L"D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         L"57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(Md5Of(c.message), c.digest) << "message \"" << c.message << "\"";
    }
}

TEST(Md5Test, PiecewiseUpdatesEqualOneUpdate) {
    const std::string data = testing_support::RandomBytes(5000, 7);
    const std::wstring whole = Md5Of(data);
    // Splits around the block and padding boundaries, and empty updates between them.
    for (unsigned int step : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 127u, 1000u}) {
        CMD5 md5;
        for (size_t at = 0; at < data.size(); at += step) {
            const size_t length = std::min<size_t>(step, data.size() - at);
            md5.Update(reinterpret_cast<const unsigned char*>(data.data() + at),
                       static_cast<unsigned int>(length));
            md5.Update(nullptr, 0);
        }
        EXPECT_EQ(md5.Final(), whole) << "step " << step;
    }
}

TEST(Md5Test, AgreesWithAnIndependentImplementationAtEveryLengthUpTo300) {
    const std::string data = testing_support::RandomBytes(300, 11);
    for (size_t length = 0; length <= data.size(); ++length) {
        const std::string_view message(data.data(), length);
        const std::wstring text = Md5Of(message);
        ASSERT_EQ(text, testing_support::ReferenceMd5(message)) << "length " << length;
    }
}

TEST(Md5Test, TextIsThirtyTwoUppercaseDigitsWithLeadingZeros) {
    // The MD5 of "a" starts with the byte 0x0C.
    const std::wstring text = Md5Of("a");
    ASSERT_EQ(text.size(), 32u);
    EXPECT_EQ(text.substr(0, 2), L"0C");
    EXPECT_EQ(text.find_first_not_of(L"0123456789ABCDEF"), std::wstring::npos);
}

}  // namespace
