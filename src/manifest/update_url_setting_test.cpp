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

}  // namespace
