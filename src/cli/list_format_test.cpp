/*
 * Checks the three list formats through WriteList alone. CSV and JSON are read back by a parser
 * and compared with the names that went in, so their tests do not depend on layout, while the
 * table is compared character by character. Rows turns the awkward names of kNames into the rows
 * that the round trip and escaping tests share; the other tests build their own.
 */
#include "cli/list_format.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "framework/text.h"
#include "testing/csv_reader.h"

namespace {

using testing_support::ReadCsv;
using testing_support::Records;

std::string Listing(const std::vector<ListRow>& rows, ListFormat format) {
    std::ostringstream output;
    WriteList(rows, format, output);
    return output.str();
}

// Names that CSV and JSON must carry, with the UTF-8 that a reader gets back.
const struct {
    std::wstring name;
    std::string expected;
} kNames[] = {
    {L"plain.txt", "plain.txt"},
    {L"say \"hi\".txt", "say \"hi\".txt"},
    {L"a,b,,c.lua", "a,b,,c.lua"},
    {L"back\\slash\\", "back\\slash\\"},
    {L"中文 Ünïcödé.txt", "中文 Ünïcödé.txt"},
    {L"line\r\nbreak\ttab\x01", "line\r\nbreak\ttab\x01"},
    // ESC, BEL, DEL and the C1 control CSI.
    {L"esc\x1B[31m\x07-del\x7F\x9B-csi", "esc\x1B[31m\x07-del\x7F\xC2\x9B-csi"},
    {L"", ""},
    // A name byte that is not UTF-8 (0xFF), as the file name decoding keeps it.
    {WideFromUtf8("bad\xFFname"), "bad\xEF\xBF\xBDname"},
};

// Builds one row per name, numbered from 1. The lengths are multiples of 10^12, beyond 32 bits, so
// a reader or writer that narrows them shows up. The path repeats the name, so both text columns
// carry the awkward characters.
std::vector<ListRow> Rows() {
    std::vector<ListRow> rows;
    unsigned number = 1;
    for (const auto& c : kNames) {
        rows.push_back({std::to_wstring(number), L"900150983cd24fb0d6963f7d28e17f72", L"1.2.3.4",
                        std::to_wstring(number * 1000000000000ull), c.name, L"/tree/" + c.name});
        ++number;
    }
    return rows;
}

TEST(ListFormatTest, CsvRoundTripsThroughAnRfc4180Reader) {
    const Records records = ReadCsv(Listing(Rows(), ListFormat::csv));
    // One record more than the names, for the header. The name with a line break inside must stay
    // within its quoted field, or the count would be off.
    ASSERT_EQ(records.size(), std::size(kNames) + 1);
    EXPECT_EQ(records[0],
              (std::vector<std::string>{"number", "md5", "version", "length", "name", "path"}));
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
        const auto& record = records[i + 1];
        // Stops the test before the fields are read by index.
        ASSERT_EQ(record.size(), 6u) << i;
        EXPECT_EQ(record[0], std::to_string(i + 1));
        EXPECT_EQ(record[1], "900150983cd24fb0d6963f7d28e17f72");
        EXPECT_EQ(record[2], "1.2.3.4");
        EXPECT_EQ(record[3], std::to_string((i + 1) * 1000000000000ull));
        EXPECT_EQ(record[4], kNames[i].expected);
        EXPECT_EQ(record[5], "/tree/" + kNames[i].expected);
    }
}

TEST(ListFormatTest, JsonRoundTripsThroughAJsonReader) {
    const std::string text = Listing(Rows(), ListFormat::json);
    // nlohmann rejects invalid UTF-8, so parsing also checks the encoding.
    const nlohmann::json rows = nlohmann::json::parse(text);
    ASSERT_EQ(rows.size(), std::size(kNames));
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
        // Compared as a JSON number; a quoted "1" would not be equal.
        EXPECT_EQ(rows[i]["number"], i + 1);
        EXPECT_EQ(rows[i]["md5"], "900150983cd24fb0d6963f7d28e17f72");
        EXPECT_EQ(rows[i]["version"], "1.2.3.4");
        EXPECT_EQ(rows[i]["length"].get<std::uint64_t>(), (i + 1) * 1000000000000ull);
        EXPECT_EQ(rows[i]["name"], kNames[i].expected);
        EXPECT_EQ(rows[i]["path"], "/tree/" + kNames[i].expected);
    }
    // An empty list must still be a complete document.
    EXPECT_EQ(nlohmann::json::parse(Listing({}, ListFormat::json)), nlohmann::json::array());
}

TEST(ListFormatTest, JsonEscapesEveryControlCharacter) {
    const std::string text = Listing(Rows(), ListFormat::json);
    for (const char c : text) {
        // Bytes of multi-byte characters are negative where char is signed, so they are compared
        // as unsigned. Line feeds are allowed because the writer puts them between the objects.
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE((byte >= 0x20 && byte != 0x7F) || c == '\n') << static_cast<int>(byte);
    }
    // The loop lets all bytes from 0x80 up pass, so U+009B, which is C2 9B in UTF-8, needs a check
    // of its own.
    EXPECT_EQ(text.find("\xC2\x9B"), std::string::npos);
    EXPECT_NE(text.find("\"esc\\u001b[31m\\u0007-del\\u007f\\u009b-csi\""), std::string::npos)
        << text;
}

TEST(ListFormatTest, TableShowsControlCharactersAndUndecodableBytesAsEscapes) {
    // Escaped, this name takes 35 columns: eight escapes of four characters would be too many, as
    // there are seven, making 28, then five plain characters and two columns for the CJK one.
    const std::wstring name = L"a\x1B[2J\r\nb\x07\x7F\x9B" + WideFromUtf8("\xFF") + L"中";
    const std::vector<ListRow> rows = {{L"1", L"", L"", L"0", name, L"/t/" + name}};
    EXPECT_EQ(Listing(rows, ListFormat::table),
              "#  MD5  Version  Length  Name                                 Path\n"
              "1                     0  a\\x1B[2J\\x0D\\x0Ab\\x07\\x7F\\x9B\\xFF中  "
              "/t/a\\x1B[2J\\x0D\\x0Ab\\x07\\x7F\\x9B\\xFF中\n");
}

TEST(ListFormatTest, LoneSurrogatesBecomeReplacementCharacters) {
    std::wstring name = L"x";
    // Added by number, since a literal cannot name a surrogate. The first is followed by a letter
    // and the second ends the name, so neither forms a pair, whatever the size of wchar_t.
    name += static_cast<wchar_t>(0xD800);
    name += L"y";
    name += static_cast<wchar_t>(0xDFFF);
    const std::vector<ListRow> rows = {{L"1", L"", L"", L"0", name, name}};
    const nlohmann::json json = nlohmann::json::parse(Listing(rows, ListFormat::json));
    EXPECT_EQ(json[0]["name"], "x\xEF\xBF\xBDy\xEF\xBF\xBD");
    // Record 1 is the first after the header, and field 4 is the name.
    EXPECT_EQ(ReadCsv(Listing(rows, ListFormat::csv))[1][4], "x\xEF\xBF\xBDy\xEF\xBF\xBD");
}

// Every column lines up on a terminal: padded by display width, a CJK character taking two
// columns, numbers to the right.
TEST(ListFormatTest, TablePadsEveryColumnByDisplayWidthAndNumbersToTheRight) {
    const std::vector<ListRow> rows = {
        {L"1", L"900150983cd24fb0d6963f7d28e17f72", L"", L"3", L"麻将馆.json", L"/t/麻将馆.json"},
        {L"10", L"d41d8cd98f00b204e9800998ecf8427e", L"1.0.0.1", L"12345", L"a b", L"/t/a b"},
        {L"11", L"d41d8cd98f00b204e9800998ecf8427e", L"", L"0", L"ｶﾅ.lua", L"/t/ｶﾅ.lua"},
    };
    EXPECT_EQ(Listing(rows, ListFormat::table),
              " #  MD5                               Version  Length  Name         Path\n"
              " 1  900150983cd24fb0d6963f7d28e17f72                3  麻将馆.json  /t/麻将馆.json\n"
              "10  d41d8cd98f00b204e9800998ecf8427e  1.0.0.1   12345  a b          /t/a b\n"
              "11  d41d8cd98f00b204e9800998ecf8427e                0  ｶﾅ.lua       /t/ｶﾅ.lua\n");
}

}  // namespace
