// Reading CSV back in tests, strictly.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

using Records = std::vector<std::vector<std::string>>;

// An RFC 4180 reader: records end with CRLF, a quoted field may hold commas, CR, LF and
// doubled quotes. Fails the test on anything else.
Records ReadCsv(const std::string& text);

}  // namespace testing_support
