/*
 * Converts between UTF-8 and wide text without losing invalid bytes. WideFromUtf8 takes one
 * sequence at a time from DecodeOne and turns a byte that fits none into an escape character;
 * Utf8FromWide turns escapes back into bytes, and UndecodableByteAt recognizes them. All three
 * depend on kEscapeBase, and the scheme works only because DecodeOne refuses encoded surrogates.
 * Where wchar_t has 16 bits, characters from U+10000 on are surrogate pairs.
 */
#include "framework/text.h"

namespace {

// Bytes 0x80 to 0xFF map to U+DC80 to U+DCFF, so 0xFF becomes U+DCFF.
constexpr char32_t kEscapeBase = 0xDC80;
constexpr char32_t kReplacement = 0xFFFD;

void AppendCodePoint(std::wstring& out, char32_t cp) {
    if constexpr (sizeof(wchar_t) == 2) {
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (cp >> 10));
            out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
            return;
        }
    }
    out += static_cast<wchar_t>(cp);
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // For example, U+6587 gives E6 96 87: the top 4 bits, then twice 6 bits.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Length of the valid UTF-8 sequence at the start of `s` (its code point in `cp`), or 0.
size_t DecodeOne(std::string_view s, char32_t* cp) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    // Needs a nonempty `s`; the loop in WideFromUtf8 ensures that.
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        *cp = lead;
        return 1;
    }
    size_t length;
    char32_t value;
    char32_t minimum;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (s.size() < length) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (byte(i) & 0x3F);
    }
    // The minimum rejects overlong forms: E0 80 AF has the value 0x2F, below 0x800. Surrogates
    // must fail too: ED B2 80 would decode to U+DC80, the escape for byte 0x80, and be encoded as
    // one byte instead of three.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    *cp = value;
    return length;
}

}  // namespace

std::wstring WideFromUtf8(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    while (!text.empty()) {
        char32_t cp;
        size_t length = DecodeOne(text, &cp);
        if (length == 0) {
            // Bytes below 0x80 are always valid, so only 0x80..0xFF are escaped.
            cp = kEscapeBase + static_cast<unsigned char>(text[0]) - 0x80;
            // Only one byte is consumed, so decoding resumes at the very next byte, which may
            // begin a valid sequence.
            length = 1;
        }
        AppendCodePoint(out, cp);
        text.remove_prefix(length);
    }
    return out;
}

std::string Utf8FromWide(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = static_cast<char32_t>(text[i]);
        if constexpr (sizeof(wchar_t) == 2) {
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size()) {
                const char32_t low = static_cast<char32_t>(text[i + 1]);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    AppendUtf8(out, 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00));
                    ++i;
                    continue;
                }
            }
        }
        // This test must come before the surrogate test below, whose range includes the escapes.
        if (cp >= kEscapeBase && cp <= kEscapeBase + 0x7F) {
            out += static_cast<char>(cp - kEscapeBase + 0x80);
        } else if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, cp);
        }
    }
    return out;
}

int UndecodableByteAt(std::wstring_view text, std::size_t i) {
    const char32_t cp = static_cast<char32_t>(text[i]);
    if (cp < kEscapeBase || cp > kEscapeBase + 0x7F) {
        return -1;
    }
    if constexpr (sizeof(wchar_t) == 2) {
        // U+10080 is D800 DC80 in UTF-16, so its second half looks like the escape for 0x80; the
        // high surrogate before it tells them apart. The caller must keep `i` below the size of
        // `text`.
        const char32_t before = i > 0 ? static_cast<char32_t>(text[i - 1]) : 0;
        if (before >= 0xD800 && before <= 0xDBFF) {
            return -1;
        }
    }
    return static_cast<int>(cp - kEscapeBase + 0x80);
}
