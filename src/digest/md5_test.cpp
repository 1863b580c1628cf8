/*
 * Checks the one-call GetBytesMD5 against published digests and a second implementation, the
 * piecewise CMD5 against GetBytesMD5, and the form of the digest text.
 */
#include "digest/md5.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/reference_md5.h"
#include "testing/rfc1321_cases.h"
#include "testing/temp_tree.h"

namespace {

TEST(Md5Test, MatchesTheRfc1321TestSuite) {
    for (const auto& c : testing_support::kRfc1321Cases) {
        EXPECT_EQ(GetBytesMD5(c.m_message), c.m_digest) << "message \"" << c.m_message << "\"";
    }
}

TEST(Md5Test, PiecewiseUpdatesEqualOneUpdate) {
    const std::string data = testing_support::RandomBytes(5000, 7);
    const std::wstring whole = GetBytesMD5(data);
    // Splits around the block and padding boundaries, and empty updates between them.
    for (unsigned int step : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 127u, 1000u}) {
        CMD5 md5;
        for (size_t at = 0; at < data.size(); at += step) {
            // The last piece is whatever remains: with step 3, 1666 full pieces cover 4998 bytes
            // and the last one holds 2.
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
    // MD5 padding takes at least 9 bytes, so a 55-byte message still fits one 64-byte block and a
    // 56-byte one needs a second; lengths 0 to 300 cross that edge four times.
    for (size_t length = 0; length <= data.size(); ++length) {
        const std::string_view message(data.data(), length);
        const std::wstring text = GetBytesMD5(message);
        ASSERT_EQ(text, testing_support::ReferenceMd5(message)) << "length " << length;
    }
}

TEST(Md5Test, TextIsThirtyTwoUppercaseDigitsWithLeadingZeros) {
    // The MD5 of "a" starts with the byte 0x0C.
    const std::wstring text = GetBytesMD5("a");
    ASSERT_EQ(text.size(), 32u);
    // A byte printed without padding would give "C" here and shorten the text to 31 digits.
    EXPECT_EQ(text.substr(0, 2), L"0C");
    EXPECT_EQ(text.find_first_not_of(L"0123456789ABCDEF"), std::wstring::npos);
}

}  // namespace
