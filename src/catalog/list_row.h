// The texts of one row of the catalogue's list: the window's list view shows them, and a
// listing elsewhere can print them.
#pragma once

#include <array>
#include <string>

#include "catalog/file_entry.h"

// Columns: row number, MD5, file version, length, file name, full path.
constexpr int kListColumnCount = 6;

// The texts of the row for `entry` numbered `number`: the number and the length in
// decimal (the full 64-bit length), the other columns the entry's texts as they are.
std::array<std::wstring, kListColumnCount> GetListRowTexts(const CFileEntry& entry,
                                                           unsigned number);
