/*
 * Exercises the reader from three sides: fixed manifests whose fields are known, elements
 * formatted by the catalogue and read back, and malformed input that must be refused with a
 * particular message. Most tests walk a table of cases and name the case in the failure output.
 * The UTF-8 and GBK encodings are built once and shared, and some tables hold references to them.
 */
#include "manifest/manifest_reader.h"

#include <gtest/gtest.h>

#include "catalog/file_catalog.h"
#include "testing/manifest_samples.h"

namespace {

// Uses EXPECT and not ASSERT because a fatal assertion returns without a value, which does not
// compile in a function that returns one. A failed lookup is therefore reported and the code page
// handed on regardless.
CCodePage Encoding(const wchar_t* name) {
    CCodePage codePage;
    EXPECT_TRUE(CCodePage::FromName(name, &codePage)) << name;
    return codePage;
}

// A function-local static, so it is built on first use and lives until the program ends; the case
// tables can keep plain references to it.
const CManifestEncoding& Utf8() {
    static const CManifestEncoding encoding(Encoding(L"UTF-8"));
    return encoding;
}

// The two-byte counterpart, needed for the cases where the second byte of a character looks like a
// backslash or where a lead byte swallows a quote.
const CManifestEncoding& Gbk() {
    static const CManifestEncoding encoding(Encoding(L"GBK"));
    return encoding;
}

TEST(ManifestReaderTest, ReadsEveryFieldOfEveryElementInOrder) {
    std::vector<CManifestElement> elements;
    std::string error;
    ASSERT_TRUE(ReadManifest(testing_support::kChessManifest, Utf8(), &elements, &error)) << error;
    // Fatal on purpose: the lines below index two elements and would read out of bounds with
    // fewer.
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0].strFileName, "main.lua");
    EXPECT_EQ(elements[0].strFileMD5, "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(elements[0].nLength, 3u);
    EXPECT_EQ(elements[0].strLocalPath, "app/games/chess/");
    EXPECT_EQ(elements[0].strURL, "default/upd/app/games/chess/main.lua");
    EXPECT_EQ(elements[1].strFileName, "empty.dat");
    EXPECT_EQ(elements[1].nLength, 0u);
}

TEST(ManifestReaderTest, ReadsTheEmptyManifestAndFreeLayout) {
    // An empty array with a line break inside, white space around the parts, and an element whose
    // keys stand in another order with the largest Length that fits.
    const std::string_view kCases[] = {
        "{\"FileList\":[\r\n]}",
        " {\n\"FileList\" : [ ] } \n",
        "{\"FileList\":[{\"URL\":\"u\",\"Length\":18446744073709551615,\"LocalPath\":\"\","
        "\"FileMD5\":\"\",\"FileName\":\"n\"}]}",
    };
    for (const std::string_view text : kCases) {
        std::vector<CManifestElement> elements;
        std::string error;
        EXPECT_TRUE(ReadManifest(text, Utf8(), &elements, &error)) << text << ": " << error;
    }
    // The last case is read again to look at its values: with the keys shuffled, success alone
    // would not show that each value reached its own field.
    std::vector<CManifestElement> elements;
    std::string error;
    ASSERT_TRUE(ReadManifest(kCases[2], Utf8(), &elements, &error));
    EXPECT_EQ(elements[0].nLength, 18446744073709551615u);
    EXPECT_EQ(elements[0].strURL, "u");
}

// Whatever names the writer formats, the reader gives back the names' bytes exactly.
TEST(ManifestReaderTest, ReadsBackWhatTheWriterFormatsForAnyName) {
    // Names with quotes, backslashes, control characters, a character beyond U+FFFF and two-byte
    // GBK characters, each of which tests a different path through the reader's texts.
    const struct {
        const wchar_t* encoding;
        const wchar_t* name;
    } kCases[] = {
        {L"UTF-8", L"plain.txt"},
        {L"UTF-8", L"quote\"and\\back\\slash"},
        {L"UTF-8", L"tab\tline\nfeed\r\x01\x1F\x7F"},
        {L"UTF-8", L"文件 😀.lua"},
        // Its second byte in GBK is "\": it must not start an escape.
        {L"GBK", L"乗.lua"},
        {L"GBK", L"乗\"乗\\乗"},
        {L"GBK", L"表示\u00E9"},
    };
    for (const auto& c : kCases) {
        CFileCatalog catalog;
        catalog.m_codePage = Encoding(c.encoding);
        // The name under test also goes into the update URL and the folder, not just into the file
        // name, so that the other texts of the element meet the same characters.
        catalog.m_strUpdateURL = std::wstring(L"http://h/") + c.name;
        CFileEntry entry(L"/upd/x");
        entry.m_strRelativeDir = std::wstring(L"app/games/") + c.name + L"/";
        entry.m_strFileName = c.name;
        entry.m_strMD5 = L"D41D8CD98F00B204E9800998ECF8427E";
        // This is 2^32, the first length that 32 bits cannot hold; cut to 32 bits it would read
        // back as 0.
        entry.m_nLength = 4294967296u;
        std::string text;
        ASSERT_TRUE(catalog.FormatJsonElement(&entry, &text, c.name));
        const CManifestEncoding encoding(catalog.m_codePage);
        CManifestElement element;
        std::string error;
        ASSERT_TRUE(ReadManifestElement(text, encoding, &element, &error)) << error;
        // The reader returns bytes in the manifest's encoding, so the expected names are converted
        // from wide text with the same code page.
        EXPECT_EQ(element.strFileName, catalog.m_codePage.FromWide(entry.m_strFileName));
        EXPECT_EQ(element.strLocalPath, catalog.m_codePage.FromWide(entry.m_strRelativeDir));
        // FormatJsonElement sets the entry's URL, so this comparison makes sense only after the
        // call above.
        EXPECT_EQ(element.strURL, catalog.m_codePage.FromWide(entry.m_strURL));
        EXPECT_EQ(element.strFileMD5, "D41D8CD98F00B204E9800998ECF8427E");
        EXPECT_EQ(element.nLength, entry.m_nLength);
        // The same frame that the writer puts around its elements, with the one element used twice
        // to cover the comma between them.
        const std::string manifest = "{\"FileList\":[\r\n" + text + "," + text + "]}";
        std::vector<CManifestElement> elements;
        ASSERT_TRUE(ReadManifest(manifest, encoding, &elements, &error)) << error;
        EXPECT_EQ(elements.size(), 2u);
    }
}

// Expected values are raw bytes. The last GBK case yields 0x81 0x5C, whose second byte equals a
// backslash and must come out as part of the character, not as the start of another escape.
TEST(ManifestReaderTest, ResolvesUnicodeEscapesIntoTheEncoding) {
    const struct {
        const CManifestEncoding& encoding;
        std::string_view escaped;
        std::string_view bytes;
    } kCases[] = {
        {Utf8(), "\\u0041\\/", "A/"},
        {Utf8(), "\\u00e9", "\xC3\xA9"},
        {Utf8(), "\\uD83D\\uDE00", "\xF0\x9F\x98\x80"},
        {Gbk(), "\\u8868", "\xB1\xED"},
        {Gbk(), "\\u4E57", "\x81\x5C"},
    };
    for (const auto& c : kCases) {
        // Only FileName carries the escape; the other four keys are there because an element
        // without all of them is refused.
        const std::string text =
            "{\"FileName\":\"" + std::string(c.escaped) +
            "\",\"FileMD5\":\"\",\"Length\":0,\"LocalPath\":\"\",\"URL\":\"\"}";
        CManifestElement element;
        std::string error;
        ASSERT_TRUE(ReadManifestElement(text, c.encoding, &element, &error)) << error;
        EXPECT_EQ(element.strFileName, c.bytes) << c.escaped;
    }
}

// Malformed input is refused with the place and the reason; found by hand or by the fuzzer.
TEST(ManifestReaderTest, RefusesMalformedManifests) {
    // A valid element, so that the cases built from it fail for their comma alone.
    const std::string element =
        "{\"FileName\":\"n\",\"FileMD5\":\"\",\"Length\":1,\"LocalPath\":\"\",\"URL\":\"\"}";
    // The length goes in without quotes, which lets a case pass any token there, including a text
    // with quotes of its own or a word.
    const auto withLength = [](std::string_view length) {
        return "{\"FileList\":[{\"FileName\":\"n\",\"FileMD5\":\"\",\"Length\":" +
               std::string(length) + ",\"LocalPath\":\"\",\"URL\":\"\"}]}";
    };
    // The error is only a part of the expected message; the position is spelled out where it
    // matters. The text is a std::string since some cases are put together at run time and the
    // last contains a zero byte, which is why that one is given its size.
    const struct {
        const CManifestEncoding& encoding;
        std::string text;
        std::string_view error;
    } kCases[] = {
        {Utf8(), "", "at byte 0: expected \"{\", found the end of the file"},
        {Utf8(), "{", "at byte 1: expected a text in quotes, found the end of the file"},
        {Utf8(), "{\"Files\":[]}", "at byte 1: expected the key \"FileList\""},
        {Utf8(), "{\"FileList\":[]", "expected \"}\", found the end of the file"},
        {Utf8(), "{\"FileList\":[]}x", "at byte 15: text after the manifest's end"},
        {Utf8(), "{\"FileList\":[]}{\"FileList\":[]}", "text after the manifest's end"},
        {Utf8(), "{\"FileList\":[" + element + ",]}", "expected \"{\", found \"]\""},
        {Utf8(), "{\"FileList\":[" + element + element + "]}", "expected \",\", found \"{\""},
        {Utf8(), "{\"FileList\":[{\"FileName\":\"n\"}]}", "expected \",\", found \"}\""},
        {Utf8(), "{\"FileList\":[{\"FileName\":\"n\",\"FileName\":\"m\"}]}",
         "the key \"FileName\" twice"},
        {Utf8(), "{\"FileList\":[{\"Size\":1}]}", "the unknown key \"Size\""},
        {Utf8(),
         "{\"FileList\":[{\"FileName\":\"n\",\"FileMD5\":\"\",\"Length\":1,\"LocalPath\":\"\","
         "\"URL\":\"\",\"Extra\":1}]}",
         "more than its five keys"},
        {Utf8(), "{\"FileList\":{}}", "expected \"[\", found \"{\""},
        {Utf8(), "{\"FileList\":[[]]}", "expected \"{\", found \"[\""},
        {Utf8(), withLength("-1"), "a negative Length"},
        {Utf8(), withLength("3.5"), "not a whole number"},
        {Utf8(), withLength("1e3"), "not a whole number"},
        {Utf8(), withLength("007"), "a leading zero"},
        {Utf8(), withLength("18446744073709551616"), "beyond 2^64-1"},
        {Utf8(), withLength("\"3\""), "expected the Length as a number, found \"\"\""},
        {Utf8(), withLength("true"), "expected the Length as a number, found \"t\""},
        {Utf8(), "{\"FileList\":[{\"FileName\":\"n", "a text without its closing quote"},
        {Utf8(), "{\"FileList\":[{\"FileName\":\"a\nb\"", "at byte 27: a control byte"},
        {Utf8(), "{\"FileList\":[{\"FileName\":\"\\x\"", "an unknown escape"},
        {Utf8(), "{\"FileList\":[{\"FileName\":\"\\", "a text without its closing quote"},
        {Utf8(), "{\"FileList\":[{\"FileName\":\"\\u12G4\"", "without four hexadecimal digits"},
        {Utf8(), "{\"FileList\":[{\"FileName\":\"\\u12\"", "without four hexadecimal digits"},
        {Utf8(), "{\"FileList\":[{\"FileName\":\"\\uDE00\"", "a lone low surrogate"},
        {Utf8(), "{\"FileList\":[{\"FileName\":\"\\uD83D\"", "without its low half"},
        {Utf8(), "{\"FileList\":[{\"FileName\":\"\\uD83D\\u0041\"", "without its low half"},
        {Utf8(), "{\"FileList\":[{\"FileName\":\"\xFF\x01", "at byte 27: a control byte"},
        // A lead byte takes the closing quote with it: the text never closes.
        {Gbk(), "{\"FileList\":[{\"FileName\":\"\x81\"", "a text without its closing quote"},
        {Gbk(), "{\"FileList\":[{\"FileName\":\"\x81", "a text without its closing quote"},
        {Utf8(), std::string("{\"FileList\":[\0]}", 16), "found byte 0x00"},
    };
    for (const auto& c : kCases) {
        std::vector<CManifestElement> elements;
        std::string error;
        EXPECT_FALSE(ReadManifest(c.text, c.encoding, &elements, &error)) << c.text;
        // Looks for the expected part anywhere in the message, so a case without a position does
        // not depend on the byte count.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << "\n  gave: " << error;
        // This matters in the cases with a stray or a missing comma, where a whole element had
        // already been read before the fault.
        EXPECT_TRUE(elements.empty());
    }
}

}  // namespace
