// Any byte string survives decoding to wide text and encoding back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "framework/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (Utf8FromWide(WideFromUtf8(bytes)) != bytes) {
        std::abort();
    }
    return 0;
}
