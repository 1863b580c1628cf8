/*
 * Computes plain and keyed SHA-256 through one helper that opens and closes its own provider on
 * each call, so calls share no state.
 */
#include <windows.h>
// bcrypt.h needs the types of windows.h.
#include <bcrypt.h>

#include <stdexcept>

#include "framework/sha256.h"

namespace {

// SHA-256 of `message` through CNG, keyed with `key` when `hmac` is set.
std::string Digest(bool hmac, std::string_view key, std::string_view message) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr,
                                    hmac ? BCRYPT_ALG_HANDLE_HMAC_FLAG : 0) != 0) {
        throw std::runtime_error("CNG has no SHA-256");
    }
    // The result is 32 raw bytes, not hexadecimal text.
    std::string digest(32, '\0');
    BCRYPT_HASH_HANDLE hash = nullptr;
    auto* keyBytes = reinterpret_cast<PUCHAR>(const_cast<char*>(key.data()));
    // The steps depend on each other, so the first nonzero status stops the chain. The error is
    // thrown only after the hash and the provider are released, so a failure leaks neither.
    const bool done =
        BCryptCreateHash(algorithm, &hash, nullptr, 0, hmac ? keyBytes : nullptr,
                         hmac ? static_cast<ULONG>(key.size()) : 0, 0) == 0 &&
        BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(message.data())),
                       static_cast<ULONG>(message.size()), 0) == 0 &&
        BCryptFinishHash(hash, reinterpret_cast<PUCHAR>(digest.data()), 32, 0) == 0;
    // Still null when BCryptCreateHash itself failed.
    if (hash) {
        BCryptDestroyHash(hash);
    }
    BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!done) {
        throw std::runtime_error("CNG could not compute a SHA-256 digest");
    }
    return digest;
}

}  // namespace

std::string Sha256(std::string_view bytes) {
    return Digest(false, {}, bytes);
}

std::string HmacSha256(std::string_view key, std::string_view message) {
    return Digest(true, key, message);
}
