// Any text survives the settings reader unchanged, and a key set in it is read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "framework/posix/ini_text.h"
#include "framework/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring text =
        WideFromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    CIniText ini(text);
    if (ini.Text() != text) {
        std::abort();
    }
    const std::optional<std::wstring> before = ini.Find(L"COMMON", L"COMMONURL");
    ini.Set(L"COMMON", L"COMMONURL", L"http://example/update");
    const CIniText again(ini.Text());
    if (again.Find(L"COMMON", L"COMMONURL") != L"http://example/update") {
        std::abort();
    }
    (void)before;
    return 0;
}
