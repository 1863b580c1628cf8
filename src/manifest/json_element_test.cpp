/*
 * Checks the JSON text that FormatJsonElement writes for one catalogue entry, and the URL that it
 * stores in the entry on the way. Some tests compare exact bytes, since layout, escapes and code
 * page matter there; others parse the element and compare the values. Each entry is built by hand
 * through MakeEntry, so no file is measured, and the update URL and code page are set on the
 * catalogue before the call.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "catalog/file_catalog.h"
#include "framework/text.h"

namespace {

// An entry as the catalogue would have measured it.
CFileEntry MakeEntry(const std::wstring& relativeDir, const std::wstring& name,
                     const std::wstring& md5, std::uint64_t length) {
    // Formatting reads the four fields set below, not this path.
    CFileEntry entry((L"/upd/" + relativeDir + name).c_str());
    entry.m_strRelativeDir = relativeDir;
    entry.m_strFileName = name;
    entry.m_strMD5 = md5;
    entry.m_nLength = length;
    return entry;
}

constexpr const wchar_t* kMd5Abc = L"900150983CD24FB0D6963F7D28E17F72";

// Pins the layout byte for byte, with its tabs and CRLF line ends. The element ends without a
// comma, so separating elements is up to the caller.
TEST(JsonElementTest, ElementHasTheFixedLayout) {
    CFileCatalog catalog;
    catalog.m_strUpdateURL = L"default";
    CFileEntry entry = MakeEntry(L"app/games/chess/", L"main.lua", kMd5Abc, 3);
    std::string element;
    ASSERT_TRUE(catalog.FormatJsonElement(&entry, &element, L"upd"));
    EXPECT_EQ(element,
              "\t{\r\n"
              "\t\t\t\"FileName\":\"main.lua\",\r\n"
              "\t\t\t\"FileMD5\":\"900150983CD24FB0D6963F7D28E17F72\",\r\n"
              "\t\t\t\"Length\":3,\r\n"
              "\t\t\t\"LocalPath\":\"app/games/chess/\",\r\n"
              "\t\t\t\"URL\":\"default/upd/app/games/chess/main.lua\"\r\n"
              "\t}\r\n");
    EXPECT_EQ(entry.m_strURL, L"default/upd/app/games/chess/main.lua");
}

// The parts are joined with fixed slashes and nothing is tidied: an update URL that ends in a
// slash gives a double one, and an empty URL and root still leave "//" before the name.
TEST(JsonElementTest, UrlJoinsUpdateUrlRootFolderAndNameUnchanged) {
    const struct {
        const wchar_t* updateUrl;
        const wchar_t* rootName;
        const wchar_t* relativeDir;
        const wchar_t* url;
    } kCases[] = {
        {L"default", L"upd", L"", L"default/upd/readme.txt"},
        {L"http://h/u/", L"upd", L"app/", L"http://h/u//upd/app/readme.txt"},
        {L"default", L"", L"app/games/chess/", L"default//app/games/chess/readme.txt"},
        {L"", L"", L"", L"//readme.txt"},
    };
    for (const auto& c : kCases) {
        CFileCatalog catalog;
        catalog.m_strUpdateURL = c.updateUrl;
        CFileEntry entry = MakeEntry(c.relativeDir, L"readme.txt", kMd5Abc, 3);
        std::string element;
        ASSERT_TRUE(catalog.FormatJsonElement(&entry, &element, c.rootName));
        EXPECT_EQ(entry.m_strURL, c.url);
        const auto json = nlohmann::json::parse(element);
        EXPECT_EQ(json["URL"], Utf8FromWide(c.url));
        EXPECT_EQ(json["LocalPath"], Utf8FromWide(c.relativeDir));
    }
}

// The null check comes before the buffer is assigned, so the old text stays.
TEST(JsonElementTest, NullEntryTouchesNothing) {
    CFileCatalog catalog;
    std::string element = "unchanged";
    EXPECT_FALSE(catalog.FormatJsonElement(nullptr, &element, L"upd"));
    EXPECT_EQ(element, "unchanged");
}

// The URL is built anew in each call instead of being added to, so the last root name wins.
TEST(JsonElementTest, LaterFormattingLeavesItsUrl) {
    CFileCatalog catalog;
    catalog.m_strUpdateURL = L"default";
    CFileEntry entry = MakeEntry(L"", L"a.txt", kMd5Abc, 3);
    std::string element;
    catalog.FormatJsonElement(&entry, &element, L"first");
    catalog.FormatJsonElement(&entry, &element, L"second");
    EXPECT_EQ(entry.m_strURL, L"default/second/a.txt");
}

// The values lie around the places where a narrower type would fail: 2147483648 is one more than a
// signed 32-bit number holds, and 4294967301 is 2^32 + 5, which would shrink to 5 in 32 bits. The
// last is the largest 64-bit value, whose 20 digits exactly fill the formatter's digit buffer.
TEST(JsonElementTest, LengthIsTheFullUnsignedLength) {
    const struct {
        std::uint64_t length;
        const char* text;
    } kCases[] = {
        {0, "\"Length\":0,"},
        {2147483648ull, "\"Length\":2147483648,"},
        {3000000000ull, "\"Length\":3000000000,"},
        {4294967301ull, "\"Length\":4294967301,"},
        {18446744073709551615ull, "\"Length\":18446744073709551615,"},
    };
    CFileCatalog catalog;
    for (const auto& c : kCases) {
        CFileEntry entry = MakeEntry(L"", L"big.bin", L"", c.length);
        std::string element;
        catalog.FormatJsonElement(&entry, &element, L"upd");
        // The comma in the searched text makes sure that the number ends there and is not just a
        // prefix of a longer one.
        EXPECT_NE(element.find(c.text), std::string::npos) << element;
    }
}

// Special characters are placed in the update URL, root name, folder and name, since each of them
// ends up inside a quoted string.
TEST(JsonElementTest, QuotesBackslashesAndControlCharactersParseBack) {
    CFileCatalog catalog;
    catalog.m_strUpdateURL = L"http://h/\"q\"\\b\n\t\x01";
    const std::wstring name = L"a\"b\\c\nd\re\bf\fg\x1Fh.txt";
    const std::wstring folder = L"x\"\\/y\n/";
    CFileEntry entry = MakeEntry(folder, name, L"", 0);
    std::string element;
    ASSERT_TRUE(catalog.FormatJsonElement(&entry, &element, L"r\"t"));
    const auto json = nlohmann::json::parse(element);
    EXPECT_EQ(json["FileName"], Utf8FromWide(name));
    EXPECT_EQ(json["LocalPath"], Utf8FromWide(folder));
    EXPECT_EQ(json["URL"], Utf8FromWide(entry.m_strURL));
    EXPECT_EQ(json["FileMD5"], "");
    EXPECT_NE(element.find("a\\\"b\\\\c\\nd\\re\\bf\\fg\\u001fh.txt"), std::string::npos);
}

TEST(JsonElementTest, TextsAreConvertedIntoTheCatalogueCodePage) {
    CFileCatalog catalog;
    ASSERT_TRUE(CCodePage::FromName(L"GBK", &catalog.m_codePage));
    catalog.m_strUpdateURL = L"default";
    CFileEntry entry = MakeEntry(L"app/games/象棋/", L"中文.lua", kMd5Abc, 3);
    std::string element;
    // Starts as true, so the check for false also shows that the call wrote it.
    bool replaced = true;
    ASSERT_TRUE(catalog.FormatJsonElement(&entry, &element, L"更新", &replaced));
    EXPECT_FALSE(replaced);
    // The bytes are searched directly, because GBK text is not UTF-8 and the parser would refuse
    // it. Each Chinese character takes two bytes here.
    EXPECT_NE(element.find("\"FileName\":\"\xD6\xD0\xCE\xC4.lua\""), std::string::npos);
    EXPECT_NE(element.find("\"URL\":\"default/\xB8\xFC\xD0\xC2/app/games/\xCF\xF3\xC6\xE5/"
                           "\xD6\xD0\xCE\xC4.lua\""),
              std::string::npos);

    ASSERT_TRUE(CCodePage::FromName(L"CP1252", &catalog.m_codePage));
    ASSERT_TRUE(catalog.FormatJsonElement(&entry, &element, L"upd", &replaced));
    EXPECT_TRUE(replaced);
    // CP1252 has neither character, so each becomes one question mark. The same buffer is used
    // again, and its GBK text is replaced.
    EXPECT_NE(element.find("\"FileName\":\"??.lua\""), std::string::npos);
}

// The update URL and root name cannot be written in CP1252 in any of the cases, yet the first must
// report no replacement: a loss counts only through the entry's own fields, such as folder and
// name.
TEST(JsonElementTest, ReplacementsAreCountedForTheEntryNotForTheUrlStart) {
    CFileCatalog catalog;
    ASSERT_TRUE(CCodePage::FromName(L"CP1252", &catalog.m_codePage));
    catalog.m_strUpdateURL = L"http://例/";
    const struct {
        const wchar_t* folder;
        const wchar_t* name;
        bool replaced;
    } kCases[] = {
        {L"", L"plain.txt", false},
        {L"app/", L"名.txt", true},
        {L"目/", L"plain.txt", true},
    };
    for (const auto& c : kCases) {
        CFileEntry entry = MakeEntry(c.folder, c.name, kMd5Abc, 3);
        std::string element;
        // The opposite of the expected value, so that a call that leaves it alone fails the check.
        bool replaced = !c.replaced;
        ASSERT_TRUE(catalog.FormatJsonElement(&entry, &element, L"更新", &replaced));
        EXPECT_EQ(replaced, c.replaced) << Utf8FromWide(c.name);
        // One mark stands for the character in the update URL and two for the root name. The
        // literal is split because two question marks and a slash in a row can be read as a
        // trigraph for a backslash.
        EXPECT_NE(element.find("\"URL\":\"http://?//?"
                               "?/"),
                  std::string::npos)
            << element;
    }
    // The prefix is wide text from before the conversion, so its characters are still whole.
    EXPECT_EQ(catalog.GetUrlPrefix(L"更新"), L"http://例//更新/");
}

// The URL comes to 10019 characters: 5009 from the update URL, 5 for "/upd/", 3001 for the folder
// and 2004 for the name.
TEST(JsonElementTest, LongTextsAreWrittenWhole) {
    CFileCatalog catalog;
    catalog.m_strUpdateURL = L"http://h/" + std::wstring(5000, L'u');
    const std::wstring name = std::wstring(2000, L'n') + L".txt";
    const std::wstring folder = std::wstring(3000, L'f') + L"/";
    CFileEntry entry = MakeEntry(folder, name, kMd5Abc, 3);
    std::string element;
    ASSERT_TRUE(catalog.FormatJsonElement(&entry, &element, L"upd"));
    const auto json = nlohmann::json::parse(element);
    EXPECT_EQ(json["FileName"], Utf8FromWide(name));
    EXPECT_EQ(json["LocalPath"], Utf8FromWide(folder));
    EXPECT_EQ(json["URL"], Utf8FromWide(catalog.m_strUpdateURL + L"/upd/" + folder + name));
}

}  // namespace
