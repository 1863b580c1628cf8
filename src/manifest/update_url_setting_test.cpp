#include "manifest/update_url_setting.h"

#include <gtest/gtest.h>

#include <optional>

#include "testing/temp_tree.h"

namespace {

using testing_support::TempTree;

// The window and the command line read the same files the same way: the value of COMMONURL
// in [COMMON], names in any case, else "default".
TEST(UpdateUrlSettingTest, ReadsCommonUrlOfSectionCommonElseTheDefault) {
    struct Case {
        std::optional<std::string> content;
        std::wstring expected;
    };
    const Case cases[] = {
        {std::nullopt, L"default"},
        {"", L"default"},
        {"[COMMON]\r\nCOMMONURL=http://a.example/upd\r\n", L"http://a.example/upd"},
        {"[common]\ncommonurl = http://b.example\n", L"http://b.example"},
        {"[OTHER]\r\nCOMMONURL=http://c.example\r\n", L"default"},
        {"[COMMON]\r\nURL=http://d.example\r\n", L"default"},
    };
    for (const Case& c : cases) {
        TempTree tree;
        const std::wstring path = tree.Path(L"Tarnvel.exe.ini");
        if (c.content) {
            tree.WriteFile(L"Tarnvel.exe.ini", *c.content);
        }
        EXPECT_EQ(ReadUpdateUrl(path), c.expected) << c.content.value_or("(no file)");
    }
}

// What one program writes, the other reads back, and the file's other lines stay.
TEST(UpdateUrlSettingTest, WrittenUrlIsReadBackAndOtherLinesStay) {
    TempTree tree;
    const std::wstring path = tree.WriteFile(L"settings.ini", "[KEEP]\r\nkeep=1\r\n");
    // The file is in the system's code page, which need not carry more than ASCII.
    ASSERT_TRUE(WriteUpdateUrl(path, L"http://e.example/update?channel=1"));
    EXPECT_EQ(ReadUpdateUrl(path), L"http://e.example/update?channel=1");
    const std::string bytes = testing_support::ReadFileBytes(path);
    EXPECT_NE(bytes.find("[KEEP]"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("keep=1"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("[COMMON]"), std::string::npos) << bytes;
}

// A control character in the value of the COMMONURL that counts makes the file unusable:
// both builds' profile functions would cut the URL at a NUL. Elsewhere it does no harm.
TEST(UpdateUrlSettingTest, AControlCharacterInTheCommonUrlThatCountsIsFound) {
    using namespace std::string_literals;
    struct Case {
        std::string content;
        bool unusable;
    };
    const Case cases[] = {
        {"[COMMON]\r\nCOMMONURL=http://a/c\r\n", false},
        {"[COMMON]\r\nCOMMONURL=http://a\0evil/c\r\n"s, true},
        {"[COMMON]\r\nCOMMONURL=http://a\0"s, true},
        {"[common]\ncommonurl = http://a\x01b\n", true},
        {"[COMMON]\r\nCOMMONURL=http://a\x7F\r\n", true},
        {"[COMMON]\r\nCOMMONURL=\thttp://a/\t\r\n", false},
        {"[COMMON]\r\nCOMMONURL=http://a/\r\nCOMMONURL=http://\0\r\n"s, false},
        {"[OTHER]\r\nCOMMONURL=http://a\0b\r\n"s, false},
        {"[COMMON]\r\nNOTE=a\0b\r\nCOMMONURL=http://a/\r\n"s, false},
        {"[COMMON]\r\nCOMMONURL=http://a/\r\n[COMMON]\r\nCOMMONURL=\0\r\n"s, false},
        {"\xFF\xFE[\0C\0O\0M\0M\0O\0N\0]\0\n\0C\0O\0M\0M\0O\0N\0U\0R\0L\0=\0h\0\0\0"s, true},
        {"\xFF\xFE[\0C\0O\0M\0M\0O\0N\0]\0\n\0C\0O\0M\0M\0O\0N\0U\0R\0L\0=\0h\0"s, false},
    };
    for (const Case& c : cases) {
        TempTree tree;
        const std::wstring path = tree.WriteFile(L"Tarnvel.exe.ini", c.content);
        EXPECT_EQ(!FindUnusableUpdateUrl(path).empty(), c.unusable) << c.content;
    }
    TempTree tree;
    EXPECT_EQ(FindUnusableUpdateUrl(tree.Path(L"none.ini")), L"");
}

}  // namespace
