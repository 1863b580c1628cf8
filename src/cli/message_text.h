// Texts from the tree (paths, kinds) as they go into the command line's one-line messages.
#pragma once

#include <string>
#include <string_view>

// What every message line of the command line starts with.
inline constexpr char kMessagePrefix[] = "tarnvel: ";

// `text` as UTF-8 for a message line: every control character (C0, DEL, C1) and every
// character that stands for a byte that is not valid UTF-8 (see text.h) is written as
// "\xNN", so that no name can break a line or send commands to a terminal. Other texts are
// converted unchanged.
std::string MessageText(std::wstring_view text);
