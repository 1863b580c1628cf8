/*
 * Renders the same rows as a table, CSV or JSON, with WriteList choosing the writer. CSV and JSON
 * send their texts through ValidText, so that the output is valid UTF-8, and then quote or escape
 * them. The table sends its cells through MessageText first and hands them to WriteTableLines,
 * which needs every line in memory because it measures all cells before it prints the first.
 */
#include "cli/list_format.h"

#include <algorithm>
#include <cstdio>

#include "cli/display_width.h"
#include "cli/message_text.h"
#include "framework/text.h"

namespace {

// The order is that of the cells in a ListRow. WriteJson also relies on it, as it picks the number
// and the length by index.
constexpr const char* kColumnNames[kListColumnCount] = {"number", "md5",  "version",
                                                        "length", "name", "path"};
constexpr const char* kTableHeaders[kListColumnCount] = {"#",      "MD5",  "Version",
                                                         "Length", "Name", "Path"};

bool IsHighSurrogate(wchar_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(wchar_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// `text` with undecodable bytes and lone surrogates made U+FFFD, for valid UTF-8.
std::wstring ValidText(const std::wstring& text) {
    std::wstring clean = text;
    for (std::size_t i = 0; i < clean.size(); ++i) {
        // A surrogate pair is one character only where wchar_t has 16 bits, and is kept there.
        // Where it is wider, a surrogate is never a valid character, so both halves of D83D DE00
        // are replaced.
        const bool pairedHigh = IsHighSurrogate(clean[i]) && i + 1 < clean.size() &&
                                IsLowSurrogate(clean[i + 1]) && sizeof(wchar_t) == 2;
        if (pairedHigh) {
            ++i;
        } else if (IsHighSurrogate(clean[i]) || IsLowSurrogate(clean[i])) {
            clean[i] = 0xFFFD;
        }
    }
    return clean;
}

// Whether `text` is a number as the tables show them: decimal digits only.
bool IsNumber(const std::string& text) {
    // An empty text is no number here; WriteTableLines lets empty cells pass by a test of its own.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void WriteTable(const std::vector<ListRow>& rows, std::ostream& output) {
    std::vector<std::vector<std::string>> lines;
    lines.emplace_back(std::begin(kTableHeaders), std::end(kTableHeaders));
    for (const ListRow& row : rows) {
        auto& line = lines.emplace_back(row.size());
        // Escaping changes the width of a cell, so it has to come before WriteTableLines measures
        // it.
        std::transform(row.begin(), row.end(), line.begin(), MessageText);
    }
    WriteTableLines(lines, output);
}

void WriteCsv(const std::vector<ListRow>& rows, std::ostream& output) {
    for (int column = 0; column < kListColumnCount; ++column) {
        output << (column ? "," : "") << kColumnNames[column];
    }
    output << "\r\n";
    for (const ListRow& row : rows) {
        for (int column = 0; column < kListColumnCount; ++column) {
            output << (column ? "," : "") << CsvField(row[column]);
        }
        output << "\r\n";
    }
}

void WriteJson(const std::vector<ListRow>& rows, std::ostream& output) {
    // The number (0) and the length (3) are decimal texts and go in as JSON numbers.
    output << "[";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        output << (i ? ",\n " : "\n ") << "{";
        for (int column = 0; column < kListColumnCount; ++column) {
            const std::wstring& text = rows[i][column];
            output << (column ? ", " : "") << "\"" << kColumnNames[column] << "\": "
                   << (column == 0 || column == 3 ? Utf8FromWide(text) : JsonString(text));
        }
        output << "}";
    }
    // No rows give "[]"; otherwise the closing bracket stands on a line of its own.
    output << (rows.empty() ? "]\n" : "\n]\n");
}

}  // namespace

std::string CsvField(const std::wstring& text) {
    const std::string field = Utf8FromWide(ValidText(text));
    // Searching the UTF-8 bytes is enough, since no byte of a multi-byte character equals an ASCII
    // one. A field such as say "hi" comes out as "say ""hi""".
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        return field;
    }
    std::string quoted = "\"";
    for (const char c : field) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

std::string JsonString(const std::wstring& text) {
    const std::wstring clean = ValidText(text);
    std::string out = "\"";
    // Start of the run of plain characters not yet written. Runs are converted whole, and as no
    // surrogate is ever escaped, a run never splits a pair.
    std::size_t plainStart = 0;
    for (std::size_t i = 0; i < clean.size(); ++i) {
        const wchar_t c = clean[i];
        const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
        if (!control && c != L'"' && c != L'\\') {
            continue;
        }
        out += Utf8FromWide(std::wstring_view(clean).substr(plainStart, i - plainStart));
        if (control) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        } else {
            out += '\\';
            out += static_cast<char>(c);
        }
        plainStart = i + 1;
    }
    // What follows the last escaped character, or the whole text when nothing was escaped.
    out += Utf8FromWide(std::wstring_view(clean).substr(plainStart));
    return out + "\"";
}

// Works in two passes: the first finds each column's width and whether it holds numbers, the
// second pads and prints.
void WriteTableLines(const std::vector<std::vector<std::string>>& lines, std::ostream& output) {
    std::vector<std::size_t> widths;
    // A column is a number's when every cell below the header that holds anything is one.
    std::vector<bool> numbers;
    for (std::size_t row = 0; row < lines.size(); ++row) {
        const auto& line = lines[row];
        // Lines may differ in length, so the columns grow with the longest one so far. A new
        // column counts as numeric until a cell disproves it.
        widths.resize(std::max(widths.size(), line.size()));
        numbers.resize(widths.size(), true);
        for (std::size_t column = 0; column < line.size(); ++column) {
            widths[column] = std::max(widths[column], DisplayWidth(line[column]));
            if (row > 0 && !line[column].empty() && !IsNumber(line[column])) {
                numbers[column] = false;
            }
        }
    }
    for (const auto& line : lines) {
        for (std::size_t column = 0; column < line.size(); ++column) {
            if (column) {
                output << "  ";
            }
            // Cannot wrap around, because the width is the maximum over these same cells.
            const std::string padding(widths[column] - DisplayWidth(line[column]), ' ');
            if (numbers[column]) {
                output << padding << line[column];
            } else if (column + 1 < line.size()) {
                output << line[column] << padding;
            } else {
                // No blanks at the end of a line.
                output << line[column];
            }
        }
        output << "\n";
    }
}

void WriteList(const std::vector<ListRow>& rows, ListFormat format, std::ostream& output) {
    switch (format) {
        case ListFormat::table:
            WriteTable(rows, output);
            break;
        case ListFormat::csv:
            WriteCsv(rows, output);
            break;
        case ListFormat::json:
            WriteJson(rows, output);
            break;
    }
}
