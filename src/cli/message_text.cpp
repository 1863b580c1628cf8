/*
 * Builds the message text in runs: ordinary characters are collected and converted together, and
 * each control character or undecodable byte ends the run and is written as an escape. Converting
 * whole runs keeps surrogate pairs together.
 */
#include "cli/message_text.h"

#include <cstdio>

#include "framework/text.h"

namespace {

bool IsControl(wchar_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

void AppendEscape(std::string& out, unsigned value) {
    char escape[8];
    // The mask limits the value to two digits, so four characters and the null fit the buffer.
    std::snprintf(escape, sizeof escape, "\\x%02X", value & 0xFF);
    out += escape;
}

}  // namespace

std::string MessageText(std::wstring_view text) {
    std::string out;
    size_t plainStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        const int undecodable = UndecodableByteAt(text, i);
        if (!IsControl(c) && undecodable < 0) {
            continue;
        }
        out += Utf8FromWide(text.substr(plainStart, i - plainStart));
        AppendEscape(
            out, undecodable >= 0 ? static_cast<unsigned>(undecodable) : static_cast<unsigned>(c));
        plainStart = i + 1;
    }
    out += Utf8FromWide(text.substr(plainStart));
    return out;
}
