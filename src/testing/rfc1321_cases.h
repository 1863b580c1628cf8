// The test suite of RFC 1321 (appendix A.5): messages and their MD5 texts.
#pragma once

namespace testing_support {

// The message ends at its first null character, so a case cannot hold a message with a null
// inside.
struct CRfc1321Case {
    const char* m_message;
    const wchar_t* m_digest;
};

// The digests are uppercase, as ReferenceMd5 spells them. The last two messages, of 62 and 80
// bytes, need a second 64-byte block once padded.
inline constexpr CRfc1321Case kRfc1321Cases[] = {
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

}  // namespace testing_support
