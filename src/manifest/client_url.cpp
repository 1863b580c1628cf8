#include "manifest/client_url.h"

#include <algorithm>

namespace {

// The characters a URL holds as they are: the unreserved ones, the delimiters of its
// parts and "%".
bool UrlHoldsAsItIs(unsigned char byte) {
    constexpr std::string_view kMarks = "-._~:/?#[]@!$&'()*+,;=%";
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= '0' && byte <= '9') || kMarks.find(static_cast<char>(byte)) != kMarks.npos;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               const auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(a) == lower(b);
           });
}

}  // namespace

std::string EncodeClientUrl(std::string_view text) {
    constexpr std::string_view kHex = "0123456789ABCDEF";
    std::string url;
    url.reserve(text.size());
    for (const char c : text) {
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
