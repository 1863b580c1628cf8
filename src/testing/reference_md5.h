// An MD5 from an implementation other than ours, as an oracle for tests: OpenSSL on Linux,
// the system's cryptography provider on Windows.
#pragma once

#include <string>
#include <string_view>

namespace testing_support {

// The MD5 of `bytes` as 32 uppercase hexadecimal digits.
std::wstring ReferenceMd5(std::string_view bytes);

}  // namespace testing_support
