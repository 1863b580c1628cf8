#include "cli/message_text.h"

#include <cstdio>

#include "framework/text.h"

namespace {

constexpr wchar_t kUndecodableFirst = 0xDC80;
constexpr wchar_t kUndecodableLast = 0xDCFF;

bool IsControl(wchar_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool IsHighSurrogate(wchar_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

void AppendEscape(std::string& out, unsigned value) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\x%02X", value & 0xFF);
    out += escape;
}

}  // namespace

std::string MessageText(std::wstring_view text) {
    std::string out;
    size_t plainStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        // In UTF-16 a low surrogate after a high one is half of a valid pair.
        const bool undecodable = c >= kUndecodableFirst && c <= kUndecodableLast &&
                                 !(sizeof(wchar_t) == 2 && i > 0 && IsHighSurrogate(text[i - 1]));
        if (!IsControl(c) && !undecodable) {
            continue;
        }
        out += Utf8FromWide(text.substr(plainStart, i - plainStart));
        AppendEscape(out, undecodable ? static_cast<unsigned>(c - kUndecodableFirst + 0x80)
                                      : static_cast<unsigned>(c));
        plainStart = i + 1;
    }
    out += Utf8FromWide(text.substr(plainStart));
    return out;
}
