/*
 * Turns each operation into a signed S3 request and its answer into a CTargetResult. The Do
 * methods choose the HTTP method and the extra headers, and Send does the rest: it adds the
 * signing headers, has the signature computed, sends, and reads outcome, ETag and length from the
 * answer. ResourceOf gives the encoded path for the URL, the signature and the copy source alike,
 * so the path that is signed is the path that is sent.
 */
#include "publish/s3_target.h"

#include <chrono>
#include <cstdio>

#include "publish/base64.h"
#include "publish/http_outcome.h"
#include "publish/sigv4.h"
#include "publish/target_url.h"

namespace {

// The SHA-256 of an empty payload, in hex.
constexpr const char* kEmptyPayloadHash =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// The time now as x-amz-date writes it: "YYYYMMDDTHHMMSSZ".
std::string AmzDateNow() {
    using namespace std::chrono;
    // system_clock counts in UTC, as the closing "Z" says. Rounding down to the day leaves the
    // time of day as the difference, so 7:08:09 is written "T070809Z".
    const auto now = floor<seconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss time{now - day};
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02u%02uT%02d%02d%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

// The bytes that the hex digits `hex` stand for; false when it is not hex.
bool BytesFromHex(std::string_view hex, std::string* bytes) {
    const auto digit = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    // Digits are taken in pairs, so an even count also keeps hex[i + 1] inside the text.
    if (hex.size() % 2 != 0) {
        return false;
    }
    bytes->clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = digit(hex[i]);
        const int low = digit(hex[i + 1]);
        // After a failure `bytes` holds the pairs decoded before the bad one, so it is of use only
        // when the result is true.
        if (high < 0 || low < 0) {
            return false;
        }
        *bytes += static_cast<char>(high * 16 + low);
    }
    return true;
}

// The text of the element `<name>` in an S3 answer's XML; empty when there is none.
std::string XmlElement(const std::string& xml, const std::string& name) {
    const size_t start = xml.find("<" + name + ">");
    if (start == std::string::npos) {
        return {};
    }
    // Skips the name and its two brackets, 6 characters for "<Code>". Only a tag without
    // attributes is found, and the first one of that name counts.
    const size_t from = start + name.size() + 2;
    const size_t end = xml.find("</" + name + ">", from);
    return end == std::string::npos ? std::string() : xml.substr(from, end - from);
}

}  // namespace

CS3Target::CS3Target(CS3Location location, CAwsCredentials credentials, const CHttpOptions& options)
    : m_location(std::move(location)), m_credentials(std::move(credentials)), m_client(options) {}

std::string CS3Target::Describe() const {
    std::string text = "s3://" + m_location.strBucket;
    if (!m_location.strPrefix.empty()) {
        text += "/" + m_location.strPrefix;
    }
    return text + " at " + RedactUrl(m_location.strEndpoint);
}

std::string CS3Target::ResourceOf(const std::string& path) const {
    // Without a prefix the key is the path alone; a "/" in front of it would name another object.
    std::string key = m_location.strPrefix.empty() ? path : m_location.strPrefix + "/" + path;
    return "/" + UriEncode(m_location.strBucket, false) + "/" + UriEncode(key, true);
}

CTargetResult CS3Target::Send(const std::string& method, const std::string& path,
                              const std::wstring& source, CHttpRequest::CHeaderPairs headers) {
    CTargetUrl endpoint;
    ParseTargetUrl(m_location.strEndpoint, &endpoint);
    CSigV4Request signing;
    signing.strMethod = method;
    signing.strPath = ResourceOf(path);
    // A body is streamed from the disk and not read twice to hash it; its integrity is the
    // publisher's check of what the server then serves.
    signing.strPayloadHash = source.empty() ? kEmptyPayloadHash : "UNSIGNED-PAYLOAD";
    // One reading of the clock serves both the x-amz-date header and the signature. Two readings
    // could fall into different seconds, and the server would reject the request.
    const CSigV4Scope scope{AmzDateNow(), m_location.strRegion, "s3"};
    // AuthorizationHeader signs exactly the headers in this list, so each one that is to be signed
    // must be added before it is called.
    signing.headers = std::move(headers);
    signing.headers.emplace_back("Host", endpoint.strAuthority);
    signing.headers.emplace_back("x-amz-date", scope.strTimestamp);
    signing.headers.emplace_back("x-amz-content-sha256", signing.strPayloadHash);
    if (!m_credentials.strSessionToken.empty()) {
        signing.headers.emplace_back("x-amz-security-token", m_credentials.strSessionToken);
    }
    // The client sends Host itself, with the same value.
    CHttpRequest request{method, m_location.strEndpoint + signing.strPath, {}, source};
    for (const auto& header : signing.headers) {
        if (header.first != "Host") {
            request.headers.push_back(header);
        }
    }
    // Goes into the request alone, since a signature cannot cover itself.
    request.headers.emplace_back("Authorization",
                                 AuthorizationHeader(signing, scope, m_credentials.strAccessKeyId,
                                                     m_credentials.strSecretAccessKey));
    const CHttpResult sent = m_client.Send(request);
    // CopyObject may answer 200 and still report an error in its body.
    const std::string code = XmlElement(sent.m_strResponseText, "Code");
    CTargetResult result =
        TargetResultOf(sent, method, m_location.strEndpoint + signing.strPath, code);
    // Only a result of done is overruled; other outcomes keep the message made from the status. A
    // 200 with "<Code>InternalError</Code>" becomes failed, with a message ending in ":
    // InternalError".
    if (result.m_outcome == CTargetResult::done && !code.empty()) {
        result.m_outcome = CTargetResult::failed;
        result.m_strMessage =
            method + " " + RedactUrl(m_location.strEndpoint + signing.strPath) + ": " + code;
    }
    result.m_strETag = ETagOf(sent);
    // The declared length is the file's only in the answer to HEAD; for other methods it is that
    // of the answer's own body. When the server declares none, m_nSize stays 0.
    if (method == "HEAD" && sent.m_nDeclaredLength) {
        result.m_nSize = *sent.m_nDeclaredLength;
    }
    return result;
}

CTargetResult CS3Target::DoPut(const std::string& path, const std::wstring& source,
                               const std::string& md5) {
    CHttpRequest::CHeaderPairs headers;
    if (!md5.empty()) {
        std::string digest;
        // Stops a malformed digest before anything is sent. 32 digits make 16 bytes, while
        // "b1946ac9" makes 4 and is refused.
        if (!BytesFromHex(md5, &digest) || digest.size() != 16) {
            CTargetResult result;
            result.m_outcome = CTargetResult::refused;
            result.m_strMessage = "not an MD5: \"" + md5 + "\"";
            return result;
        }
        // Content-MD5 carries the 16 raw bytes in Base64, 24 characters, and not the hex digits.
        headers.emplace_back("Content-MD5", Base64(digest));
    }
    if (!m_location.strAcl.empty()) {
        headers.emplace_back("x-amz-acl", m_location.strAcl);
    }
    return Send("PUT", path, source, headers);
}

CTargetResult CS3Target::DoCopy(const std::string& from, const std::string& to) {
    // The source is named by bucket and key in encoded form, as in a URL. "COPY" lets the new
    // object keep the metadata of the old one.
    CHttpRequest::CHeaderPairs headers = {{"x-amz-copy-source", ResourceOf(from)},
                                          {"x-amz-metadata-directive", "COPY"}};
    // S3 does not carry an object's ACL over to its copy, so it has to be given again.
    if (!m_location.strAcl.empty()) {
        headers.emplace_back("x-amz-acl", m_location.strAcl);
    }
    // A missing source is 404 NoSuchKey, as a missing object is.
    return Send("PUT", to, {}, headers);
}

CTargetResult CS3Target::DoDelete(const std::string& path) {
    // An S3 delete of a key that does not exist succeeds too, so it comes back as done.
    return Send("DELETE", path, {});
}

CTargetResult CS3Target::DoStat(const std::string& path) {
    // An answer to HEAD has no body, so an error yields no XML code and is judged by its status
    // alone.
    return Send("HEAD", path, {});
}
