// The manifest and element readers on any bytes, in UTF-8 or GBK as the first byte chooses:
// elements only on success, a reason on failure, never a crash or an over-read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "manifest/manifest_reader.h"

namespace {

CManifestEncoding Learn(const wchar_t* name) {
    CCodePage codePage;
    if (!CCodePage::FromName(name, &codePage)) {
        std::abort();
    }
    return CManifestEncoding(codePage);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    static const CManifestEncoding utf8 = Learn(L"UTF-8");
    static const CManifestEncoding gbk = Learn(L"GBK");
    const CManifestEncoding& encoding = (data[0] & 1) ? gbk : utf8;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<CManifestElement> elements;
    std::string error;
    if (!ReadManifest(bytes, encoding, &elements, &error)) {
        if (!elements.empty() || error.empty()) {
            std::abort();
        }
    }
    CManifestElement element;
    if (!ReadManifestElement(bytes, encoding, &element, &error) && error.empty()) {
        std::abort();
    }
    return 0;
}
