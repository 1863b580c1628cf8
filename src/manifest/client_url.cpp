/*
 * Percent-encodes URL text byte by byte, tests names and schemes, and masks the credentials of
 * URLs inside longer messages. The functions share no state and work on raw bytes, without
 * validating a URL or decoding its escapes. Masking is one left-to-right scan that copies the
 * other text unchanged and uses the port check to tell a host from a cut-off password.
 */
#include "manifest/client_url.h"

#include <algorithm>

namespace {

// The characters a URL holds as they are: the unreserved ones, the delimiters of its
// parts and "%".
bool UrlHoldsAsItIs(unsigned char byte) {
    // "%" counts as allowed, so "%41" passes through unchanged and encoding a result again changes
    // nothing.
    constexpr std::string_view kMarks = "-._~:/?#[]@!$&'()*+,;=%";
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= '0' && byte <= '9') || kMarks.find(static_cast<char>(byte)) != kMarks.npos;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    // The length test must come first: std::equal reads prefix.size() characters from `text`
    // without checking its end.
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               const auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(a) == lower(b);
           });
}

// Whether `authority` ("host:port", "[v6]:port") ends in a ":" followed by anything but a
// port's digits.
bool HasBadPort(std::string_view authority) {
    const std::size_t colon = authority.rfind(':');
    // A "]" after the last colon puts that colon inside an IPv6 literal, as in "[::1]", so there
    // is no port.
    if (colon == std::string_view::npos || authority.find(']', colon) != std::string_view::npos) {
        return false;
    }
    const std::string_view port = authority.substr(colon + 1);
    return std::any_of(port.begin(), port.end(), [](char c) { return c < '0' || c > '9'; });
}

}  // namespace

std::string EncodeClientUrl(std::string_view text) {
    constexpr std::string_view kHex = "0123456789ABCDEF";
    std::string url;
    url.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, 0xE4 would be negative and its shift by 4 would not give the index
        // 14.
        const auto byte = static_cast<unsigned char>(c);
        if (UrlHoldsAsItIs(byte)) {
            url += c;
        } else {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 0xF];
        }
    }
    return url;
}

bool HasCharacterThatUrlsReadOtherwise(std::string_view name) {
    return name.find_first_of("#?%") != std::string_view::npos;
}

bool IsHttpUrl(std::string_view url) {
    return StartsWithIgnoringCase(url, "http://") || StartsWithIgnoringCase(url, "https://");
}

std::string HideUrlCredentials(std::string_view text) {
    std::string shown;
    for (std::size_t at = 0;;) {
        const std::size_t scheme = text.find("://", at);
        if (scheme == std::string_view::npos) {
            shown += text.substr(at);
            return shown;
        }
        const std::size_t start = scheme + 3;
        const std::size_t end = std::min(text.find_first_of("/?# \t\r\n", start), text.size());
        const std::string_view authority = text.substr(start, end - start);
        shown += text.substr(at, start - at);
        // The last "@" ends the user information, so "u:p@x@h" hides "p@x" and keeps the host.
        const std::size_t userEnd = authority.rfind('@');
        const std::size_t laterAt = text.find('@', end);
        if (userEnd == std::string_view::npos && HasBadPort(authority) &&
            laterAt != std::string_view::npos) {
            // "user:pa/ss@host": a password with a "/", "?" or "#" that was not
            // percent-encoded ends the authority early; what follows its ":" up to the next
            // "@" is hidden, since it is no port.
            shown += std::string(authority.substr(0, authority.rfind(':'))) + ":***";
            at = laterAt;
            continue;
        }
        if (userEnd == std::string_view::npos) {
            shown += authority;
        } else {
            // The first colon ends the user name, so nothing of "p:q" in "u:p:q" is shown.
            const std::size_t colon = authority.substr(0, userEnd).find(':');
            shown += colon == std::string_view::npos
                         ? std::string("***")
                         : std::string(authority.substr(0, colon)) + ":***";
            shown += authority.substr(userEnd);
        }
        at = end;
    }
}
