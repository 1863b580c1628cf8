#include "publish/target_url.h"

std::string UriEncode(std::string_view text, bool keepSlash) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~' || (keepSlash && c == '/')) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kDigits[c >> 4];
            encoded += kDigits[c & 0x0F];
        }
    }
    return encoded;
}

bool ParseTargetUrl(std::string_view url, CTargetUrl* parts) {
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0 ||
        url.find_first_of("?#") != std::string_view::npos) {
        return false;
    }
    CTargetUrl result;
    for (char c : url.substr(0, schemeEnd)) {
        result.strScheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    std::string_view rest = url.substr(schemeEnd + 3);
    const size_t authorityEnd = std::min(rest.find('/'), rest.size());
    std::string_view authority = rest.substr(0, authorityEnd);
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        result.bHasUserInfo = true;
        authority.remove_prefix(at + 1);
    }
    if (authority.empty()) {
        return false;
    }
    result.strAuthority = authority;
    std::string_view path = rest.substr(authorityEnd);
    while (!path.empty() && path.front() == '/') {
        path.remove_prefix(1);
    }
    while (!path.empty() && path.back() == '/') {
        path.remove_suffix(1);
    }
    result.strPath = path;
    *parts = std::move(result);
    return true;
}

std::string RedactUrl(std::string_view url) {
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos) {
        return std::string(url);
    }
    const size_t start = schemeEnd + 3;
    const size_t authorityEnd = std::min(url.find('/', start), url.size());
    const size_t at = url.substr(0, authorityEnd).rfind('@');
    if (at == std::string_view::npos || at < start) {
        return std::string(url);
    }
    const size_t colon = url.substr(0, at).find(':', start);
    const size_t userEnd = colon == std::string_view::npos ? at : colon;
    return std::string(url.substr(0, userEnd)) + ":***" + std::string(url.substr(at));
}

bool IsTargetPath(std::string_view path) {
    if (path.empty()) {
        return false;
    }
    for (unsigned char c : path) {
        if (c < 0x20 || c == 0x7F || c == '\\' || c == ':') {
            return false;
        }
    }
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string_view segment = path.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") {
            return false;
        }
        if (end == path.size()) {
            return true;
        }
        start = end + 1;
    }
}
