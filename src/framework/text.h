// Conversion between wide text and UTF-8.
//
// Decoding is lossless: a byte that is not part of valid UTF-8 becomes U+DC80 + its value
// (a lone surrogate no valid text holds) and encoding turns such a character back into that
// byte, so that any byte string survives the round trip. Other lone surrogates are encoded
// as U+FFFD.
#pragma once

#include <string>
#include <string_view>

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

// Whether `text` holds a character that stands for an undecodable byte.
bool HasUndecodableBytes(std::wstring_view text);
