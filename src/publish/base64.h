// Base64 (RFC 4648, with padding), for HTTP headers: Basic logins and Content-MD5.
#pragma once

#include <string>
#include <string_view>

std::string Base64(std::string_view bytes);
