// How many columns a text takes on a terminal, as wcwidth counts them: East Asian wide and
// fullwidth characters two, combining marks and other zero-width characters none, the rest
// one. Tables are padded by it, so that a row with CJK names lines up with the others.
#pragma once

#include <cstddef>
#include <string_view>

// The columns that the character `c` takes: 2 for East Asian Width W and F (Unicode's
// EastAsianWidth property), 0 for combining marks, variation selectors and zero-width
// format characters, 1 otherwise.
int CharacterWidth(char32_t c);

// The columns that the UTF-8 text `text` takes, the sum of its characters' widths; a byte
// that is not part of valid UTF-8 counts one.
std::size_t DisplayWidth(std::string_view text);
