// Conversion between wide text and UTF-8.
//
// Decoding is lossless: a byte that is not part of valid UTF-8 becomes U+DC80 + its value
// (a lone surrogate no valid text holds) and encoding turns such a character back into that
// byte, so that any byte string survives the round trip. Other lone surrogates are encoded
// as U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

// The byte that the character `text[i]` stands for when it is one of those that decoding
// makes of an invalid byte (0x80..0xFF); -1 for any other character, among them, in UTF-16,
// a low surrogate that completes a valid pair with the high one before it.
int UndecodableByteAt(std::wstring_view text, std::size_t i);
