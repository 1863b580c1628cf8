// AWS Signature Version 4: the canonical request, the string to sign, the signing key and
// the Authorization header of one request, as S3 and every AWS-compatible store check them.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "publish/target_url.h"

// Request headers as name and value, in the order they are sent.
using CHeaderList = std::vector<std::pair<std::string, std::string>>;

// What a signature covers.
struct CSigV4Request {
    std::string strMethod;
    // The path as sent, percent-encoded already ("/bucket/a%20b"); "/" for the root.
    std::string strPath;
    // The query as sent, percent-encoded, without "?"; empty when there is none.
    std::string strQuery;
    // Every header that is signed, "host" and "x-amz-date" among them.
    CHeaderList headers;
    // The payload's SHA-256 in lower-case hex, or "UNSIGNED-PAYLOAD".
    std::string strPayloadHash;
};

// The credential scope: where and when the signature holds.
struct CSigV4Scope {
    // The request's time, "YYYYMMDDTHHMMSSZ" (the value of x-amz-date).
    std::string strTimestamp;
    std::string strRegion;
    std::string strService;
};

// The bytes in lower-case hex.
std::string HexLower(std::string_view bytes);

// The canonical request: method, path, sorted query, sorted lower-case headers with their
// values trimmed and inner blanks collapsed, the signed header names, the payload hash.
std::string CanonicalRequest(const CSigV4Request& request);

// The string to sign for `canonicalRequest` in `scope`.
std::string StringToSign(const std::string& canonicalRequest, const CSigV4Scope& scope);

// The signature, in hex, of `stringToSign` with the key derived from `secret` for `scope`.
std::string Signature(std::string_view secret, const CSigV4Scope& scope,
                      const std::string& stringToSign);

// The value of the Authorization header that signs `request` in `scope` for the key
// `accessKeyId` with the secret `secret`.
std::string AuthorizationHeader(const CSigV4Request& request, const CSigV4Scope& scope,
                                std::string_view accessKeyId, std::string_view secret);
