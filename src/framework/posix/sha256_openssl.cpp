/*
 * Computes SHA-256 and HMAC-SHA256 through libcrypto's one-shot calls, returning the digest as raw
 * bytes, not hex, and throwing when libcrypto reports failure.
 */
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>

#include "framework/sha256.h"

std::string Sha256(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("libcrypto could not compute a SHA-256 digest");
    }
    // A digest may contain zero bytes, so the string is built with the explicit length, 32 for
    // SHA-256, and not up to a terminator.
    return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string HmacSha256(std::string_view key, std::string_view message) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest,
              &length)) {
        throw std::runtime_error("libcrypto could not compute an HMAC-SHA256");
    }
    return std::string(reinterpret_cast<const char*>(digest), length);
}
