// The exclude patterns on any bytes: the text before the first NUL is a pattern file, the
// lines after it are paths matched against it. A path is also matched against itself
// written as an anchored pattern with every character escaped, which must match it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "catalog/exclude_patterns.h"
#include "framework/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = bytes.find('\0');
    CExcludePatterns patterns;
    std::wstring error;
    if (!patterns.AddLines(WideFromUtf8(bytes.substr(0, nul)), &error) &&
        error.rfind(L"line ", 0) != 0) {
        std::abort();
    }
    if (nul == std::string_view::npos) {
        return 0;
    }
    std::string_view paths = bytes.substr(nul + 1);
    while (!paths.empty()) {
        const std::size_t end = paths.find('\n');
        const std::wstring path = WideFromUtf8(paths.substr(0, end));
        paths = end == std::string_view::npos ? std::string_view() : paths.substr(end + 1);
        patterns.IsExcluded(path, false);
        patterns.IsExcluded(path, true);
        if (path.empty() || path.front() == L'/' || path.back() == L'/' ||
            path.find(L"//") != std::wstring::npos) {
            continue;
        }
        std::wstring exact = L"/";
        for (const wchar_t c : path) {
            if (c != L'/') {
                exact += L'\\';
            }
            exact += c;
        }
        CExcludePatterns itself;
        if (!itself.Add(exact, &error) || !itself.IsExcluded(path, false) ||
            !itself.IsExcluded(path, true) || itself.IsExcluded(path + L"x", false)) {
            std::abort();
        }
    }
    return 0;
}
