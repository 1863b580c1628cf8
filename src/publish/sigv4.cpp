/*
 * Computes the Authorization header of AWS Signature Version 4. CanonicalRequest brings the
 * request into one fixed form, StringToSign joins that form's hash with the time and scope, and
 * Signature signs the result with a key derived from the secret; AuthorizationHeader runs the
 * three in this order. The server repeats the computation on what it receives, so the request must
 * be sent with the same method, path, query and headers that were given here.
 */
#include "publish/sigv4.h"

#include <algorithm>

#include "framework/sha256.h"

namespace {

// "a b  c " as SigV4 canonicalises a header value: "a b c".
std::string TrimmedValue(std::string_view value) {
    std::string text;
    bool blank = false;
    for (char c : value) {
        if (c == ' ' || c == '\t') {
            // A blank is only remembered here and written when another character follows, so
            // blanks at the end vanish. Those at the start are dropped because `text` is still
            // empty.
            blank = !text.empty();
            continue;
        }
        if (blank) {
            text += ' ';
            blank = false;
        }
        text += c;
    }
    return text;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
        // Changes only A to Z, whatever the locale, so bytes beyond ASCII stay as they are.
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    });
    return lower;
}

// The headers by lower-case name, sorted, the values of a repeated name joined with ",".
std::vector<std::pair<std::string, std::string>> CanonicalHeaders(const CHeaderList& headers) {
    std::vector<std::pair<std::string, std::string>> sorted;
    for (const auto& [name, value] : headers) {
        sorted.emplace_back(Lower(name), TrimmedValue(value));
    }
    // The sort is stable so that the values of a repeated name keep their given order. "X-B: 2",
    // "x-a: 1", "x-b: 3" become "x-a:1" and "x-b:2,3".
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<std::string, std::string>> joined;
    for (auto& [name, value] : sorted) {
        // Equal names are neighbours after the sort, so looking at the last entry is enough.
        if (!joined.empty() && joined.back().first == name) {
            joined.back().second += "," + value;
        } else {
            joined.emplace_back(std::move(name), std::move(value));
        }
    }
    return joined;
}

std::string SignedHeaderNames(const CHeaderList& headers) {
    std::string names;
    for (const auto& header : CanonicalHeaders(headers)) {
        names += (names.empty() ? "" : ";") + header.first;
    }
    return names;
}

// The query's parameters sorted by name, then value; a parameter without "=" gets one.
std::string CanonicalQuery(std::string_view query) {
    std::vector<std::string> parameters;
    while (!query.empty()) {
        // find gives npos, the largest size_t, when no "&" is left, and min turns that into the
        // end of the query.
        const size_t end = std::min(query.find('&'), query.size());
        std::string parameter(query.substr(0, end));
        if (parameter.find('=') == std::string::npos) {
            parameter += '=';
        }
        // An empty piece, as in "a=1&&b=2", has become "=" by now and is left out.
        if (parameter != "=") {
            parameters.push_back(std::move(parameter));
        }
        // Steps over the "&" as well; after the last parameter there is none, and min keeps the
        // count within the view.
        query.remove_prefix(std::min(end + 1, query.size()));
    }
    // Comparing whole strings would put "a-b=1" before "a=2", because "-" sorts before "=". By
    // name, "a" comes before "a-b".
    std::sort(parameters.begin(), parameters.end(), [](const std::string& a, const std::string& b) {
        const auto nameA = std::string_view(a).substr(0, a.find('='));
        const auto nameB = std::string_view(b).substr(0, b.find('='));
        return nameA != nameB ? nameA < nameB : a < b;
    });
    std::string text;
    for (const std::string& parameter : parameters) {
        text += (text.empty() ? "" : "&") + parameter;
    }
    return text;
}

std::string Scope(const CSigV4Scope& scope) {
    // The first 8 characters of the timestamp are its date. The key in Signature is derived from
    // the same four parts, so the two must stay in step.
    return scope.strTimestamp.substr(0, 8) + "/" + scope.strRegion + "/" + scope.strService +
           "/aws4_request";
}

}  // namespace

std::string HexLower(std::string_view bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    // The bytes are read as unsigned so that those from 0x80 up give an index from 0 to 15, not a
    // negative one: 0xE3 gives "e3".
    for (unsigned char byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

std::string CanonicalRequest(const CSigV4Request& request) {
    std::string text =
        request.strMethod + "\n" + request.strPath + "\n" + CanonicalQuery(request.strQuery) + "\n";
    for (const auto& [name, value] : CanonicalHeaders(request.headers)) {
        text += name + ":" + value + "\n";
    }
    // Each header line has ended itself, so this "\n" makes the empty line that separates the
    // headers from their names.
    return text + "\n" + SignedHeaderNames(request.headers) + "\n" + request.strPayloadHash;
}

std::string StringToSign(const std::string& canonicalRequest, const CSigV4Scope& scope) {
    return "AWS4-HMAC-SHA256\n" + scope.strTimestamp + "\n" + Scope(scope) + "\n" +
           HexLower(Sha256(canonicalRequest));
}

std::string Signature(std::string_view secret, const CSigV4Scope& scope,
                      const std::string& stringToSign) {
    // Each digest is the key of the next step, as raw bytes and not as hex. The final key
    // therefore holds for one day, region and service only.
    std::string key = HmacSha256("AWS4" + std::string(secret), scope.strTimestamp.substr(0, 8));
    key = HmacSha256(key, scope.strRegion);
    key = HmacSha256(key, scope.strService);
    key = HmacSha256(key, "aws4_request");
    return HexLower(HmacSha256(key, stringToSign));
}

std::string AuthorizationHeader(const CSigV4Request& request, const CSigV4Scope& scope,
                                std::string_view accessKeyId, std::string_view secret) {
    const std::string signature =
        Signature(secret, scope, StringToSign(CanonicalRequest(request), scope));
    return "AWS4-HMAC-SHA256 Credential=" + std::string(accessKeyId) + "/" + Scope(scope) +
           ", SignedHeaders=" + SignedHeaderNames(request.headers) + ", Signature=" + signature;
}
