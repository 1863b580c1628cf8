// The listing that `tarnvel list` prints: the rows of the window's list as a table, CSV or
// JSON; and the pieces of those formats that the other listings (`tarnvel diff`) share.
#pragma once

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "catalog/list_row.h"

enum class ListFormat { table, csv, json };

using ListRow = std::array<std::wstring, kListColumnCount>;

// Writes `rows`, whose number and length are decimal as GetListRowTexts gives them, to
// `output` in UTF-8.
//
// table: a header line, then one line per row, the columns separated by two spaces and all
//   padded to one display width (see WriteTableLines); texts as the messages show them
//   (see MessageText): a control character or a byte that is not UTF-8 as "\xNN".
// csv: RFC 4180 with a header record "number,md5,version,length,name,path", records ended by
//   CRLF, a field quoted (and its quotes doubled) when it holds a comma, quote, CR or LF.
// json: an array of objects {"number": n, "md5": "...", "version": "...", "length": n,
//   "name": "...", "path": "..."}, one per line; strings escaped as JSON requires, and DEL
//   and the C1 controls escaped too ("\u009b"), so that no name sends commands to a terminal.
//
// CSV and JSON keep every name exact but for this: they are valid UTF-8 for any name, a
// name byte that is not UTF-8 (a character that stands for an undecodable byte, see
// framework/text.h) and a lone surrogate being written as U+FFFD.
void WriteList(const std::vector<ListRow>& rows, ListFormat format, std::ostream& output);

// `text` as one CSV field in UTF-8, as WriteList writes it: quoted, its quotes doubled, when
// it holds a comma, quote, CR or LF; undecodable bytes and lone surrogates as U+FFFD.
std::string CsvField(const std::wstring& text);

// `text` as a JSON string in UTF-8 with its quotes, as WriteList writes it: escaped as JSON
// requires, DEL and the C1 controls escaped too; undecodable bytes and lone surrogates as
// U+FFFD.
std::string JsonString(const std::wstring& text);

// Writes `lines` (UTF-8, already made safe for a terminal, the first one the header) as
// WriteList's table does: every column padded to one display width (see DisplayWidth: a CJK
// character takes two columns), those whose cells below the header are all decimal numbers
// (or empty) aligned to the right, the others to the left, with no blanks at a line's end;
// the columns separated by two spaces.
void WriteTableLines(const std::vector<std::vector<std::string>>& lines, std::ostream& output);
