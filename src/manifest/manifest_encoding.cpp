#include "manifest/manifest_encoding.h"

#include <algorithm>

namespace {

// Separates the characters in the one conversion of the whole plane: no encoding that the
// writer can use has it inside a character.
constexpr wchar_t kSeparator = L'\n';

bool IsSurrogate(wchar_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

}  // namespace

CManifestEncoding::CManifestEncoding(const CCodePage& codePage) : m_codePage(codePage) {
    std::wstring plane;
    plane.reserve(2 * 0x10000);
    for (unsigned int c = 1; c <= 0xFFFF; ++c) {
        const auto character = static_cast<wchar_t>(c);
        if (character != kSeparator && !IsSurrogate(character)) {
            plane += character;
            plane += kSeparator;
        }
    }
    const std::string converted = m_codePage.FromWide(plane);
    const std::string separator = m_codePage.FromWide(std::wstring(1, kSeparator));
    // The separator is a character too; below it there are only other ASCII controls, which
    // the encoding writes as themselves.
    m_characters.try_emplace(separator, kSeparator);
    size_t position = 0;
    for (const wchar_t character : plane) {
        if (character == kSeparator) {
            continue;
        }
        const size_t end = converted.find(separator, position);
        if (end == std::string::npos) {
            break;
        }
        std::string bytes = converted.substr(position, end - position);
        position = end + separator.size();
        if (bytes.empty()) {
            continue;
        }
        if (bytes.size() > 1) {
            m_leadBytes[static_cast<unsigned char>(bytes[0])] = true;
        }
        m_nLongest = std::max(m_nLongest, bytes.size());
        m_characters.try_emplace(std::move(bytes), character);
    }
}

std::wstring CManifestEncoding::ToWide(std::string_view bytes) const {
    std::wstring text;
    size_t position = 0;
    while (position < bytes.size()) {
        size_t length = std::min(m_nLongest, bytes.size() - position);
        for (; length > 0; --length) {
            const auto found = m_characters.find(std::string(bytes.substr(position, length)));
            if (found != m_characters.end()) {
                text += found->second;
                break;
            }
        }
        if (length == 0) {
            text += L'\uFFFD';
            length = 1;
        }
        position += length;
    }
    return text;
}
