// SHA-256 and HMAC-SHA256 from the platform's cryptography: libcrypto on Linux, CNG on
// Windows. For signing requests; the files' own digests are MD5s of our own.
#pragma once

#include <string>
#include <string_view>

// The SHA-256 digest of `bytes`: 32 raw bytes. Throws std::runtime_error when the platform
// cannot compute it.
std::string Sha256(std::string_view bytes);

// The HMAC-SHA256 of `message` under `key`: 32 raw bytes. Throws std::runtime_error when the
// platform cannot compute it.
std::string HmacSha256(std::string_view key, std::string_view message);
