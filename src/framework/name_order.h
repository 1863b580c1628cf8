// The order in which NTFS keeps the names of a folder: UTF-16 code units compared one by one
// after each is upper-cased. The folder enumeration hands names out in this order on every
// file system and in both builds, so that a tree is catalogued the same way everywhere.
#pragma once

#include <string_view>

// The uppercase form of one UTF-16 code unit: the Unicode simple uppercase mapping of a
// Basic Multilingual Plane character; the unit itself when it has none (surrogates, ß).
char16_t UpcaseCodeUnit(char16_t unit);

// Compares two names in NTFS order: negative when `a` comes first, positive when `b` does.
// Names that only the case of their letters tells apart (possible where the file system is
// case-sensitive) are ordered by their code units, so that 0 means equal texts.
int CompareNtfsOrder(std::wstring_view a, std::wstring_view b);
