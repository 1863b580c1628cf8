/*
 * Learns an encoding by converting wide characters through CCodePage and cutting the result at
 * line feeds. The constructor's pass records which bytes start a multi-byte character and how long
 * the longest one is. The first ToWide makes a second pass, under a once flag, to build the
 * reverse table, then decodes by longest match within that length.
 */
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
    ForEachCharacter([this](wchar_t, std::string_view bytes) {
        if (bytes.size() > 1) {
            m_leadBytes[static_cast<unsigned char>(bytes[0])] = true;
        }
        m_nLongest = std::max(m_nLongest, bytes.size());
    });
}

void CManifestEncoding::ForEachCharacter(
    const std::function<void(wchar_t, std::string_view)>& visit) const {
    const std::string separator = m_codePage.FromWide(std::wstring(1, kSeparator));
    // The separator is a character too; below it there are only other ASCII controls, which
    // the encoding writes as themselves.
    visit(kSeparator, separator);
    constexpr unsigned int kPiece = 4096;
    std::wstring piece;
    piece.reserve(2 * kPiece);
    for (unsigned int first = 1; first <= 0xFFFF; first += kPiece) {
        piece.clear();
        for (unsigned int c = first; c < first + kPiece && c <= 0xFFFF; ++c) {
            const auto character = static_cast<wchar_t>(c);
            if (character != kSeparator && !IsSurrogate(character)) {
                piece += character;
                piece += kSeparator;
            }
        }
        const std::string converted = m_codePage.FromWide(piece);
        std::size_t position = 0;
        for (const wchar_t character : piece) {
            if (character == kSeparator) {
                continue;
            }
            // Each character has its own separator, so one that converts to nothing leaves an
            // empty run; stepping past that run keeps later characters paired with their own
            // bytes.
            const std::size_t end = converted.find(separator, position);
            if (end == std::string::npos) {
                break;
            }
            const std::string_view bytes(converted.data() + position, end - position);
            position = end + separator.size();
            if (!bytes.empty()) {
                visit(character, bytes);
            }
        }
    }
}

std::wstring CManifestEncoding::ToWide(std::string_view bytes) const {
    std::call_once(m_charactersMade, [this] {
        ForEachCharacter([this](wchar_t character, std::string_view encoded) {
            // The first insertion wins, and the visits ascend, so bytes shared by several wide
            // characters decode to the lowest.
            m_characters.try_emplace(std::string(encoded), character);
        });
    });
    std::wstring text;
    size_t position = 0;
    while (position < bytes.size()) {
        // Longer runs are tried first, so that a lead byte is not decoded apart from its trail
        // byte. The length is capped at the bytes left.
        size_t length = std::min(m_nLongest, bytes.size() - position);
        for (; length > 0; --length) {
            const auto found = m_characters.find(std::string(bytes.substr(position, length)));
            if (found != m_characters.end()) {
                text += found->second;
                break;
            }
        }
        // Nothing matched, even a single byte: consuming one byte guarantees that the loop
        // advances.
        if (length == 0) {
            text += L'\uFFFD';
            length = 1;
        }
        position += length;
    }
    return text;
}
