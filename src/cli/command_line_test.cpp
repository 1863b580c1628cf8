#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/write_command.h"
#include "framework/text.h"
#include "testing/temp_tree.h"

namespace {

struct Result {
    int code;
    std::string output;
    std::string errors;
};

Result RunTarnvel(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "tarnvel");
    std::ostringstream output;
    std::ostringstream errors;
    const int code = RunCommandLine(arguments, output, errors);
    return {code, output.str(), errors.str()};
}

TEST(CommandLineTest, HelpAndVersionGoToTheOutput) {
    const Result help = RunTarnvel({"--help"});
    EXPECT_EQ(help.code, kExitSuccess);
    EXPECT_NE(help.output.find("write"), std::string::npos);
    for (const char* code : {"0 ", "1 ", "2 "}) {
        EXPECT_NE(help.output.find(std::string("\n  ") + code), std::string::npos) << code;
    }
    const Result writeHelp = RunTarnvel({"write", "--help"});
    EXPECT_EQ(writeHelp.code, kExitSuccess);
    for (const char* option :
         {"FOLDER", "--output", "--url", "--settings", "--encoding", "--jobs", "--quiet"}) {
        EXPECT_NE(writeHelp.output.find(option), std::string::npos) << option;
    }
    const Result listHelp = RunTarnvel({"list", "--help"});
    EXPECT_EQ(listHelp.code, kExitSuccess);
    EXPECT_NE(listHelp.output.find("--format"), std::string::npos);
    EXPECT_NE(listHelp.output.find("Exit codes"), std::string::npos);
    const Result version = RunTarnvel({"--version"});
    EXPECT_EQ(version.code, kExitSuccess);
    EXPECT_TRUE(version.output.starts_with("tarnvel ")) << version.output;
    EXPECT_EQ(version.errors, "");
}

TEST(CommandLineTest, WrongCommandLinesGiveOneLineAndTheFailureCode) {
    const std::vector<std::vector<std::string>> kCases = {
        {},
        {"read", "x"},
        {"write"},
        {"write", "x", "--no-such-option"},
        {"write", "x", "-o"},
        {"list"},
        {"list", "x", "--format", "xml"},
    };
    for (const auto& arguments : kCases) {
        const Result result = RunTarnvel(arguments);
        EXPECT_EQ(result.code, kExitFailure) << result.errors;
        EXPECT_TRUE(result.errors.starts_with("tarnvel: ")) << result.errors;
        EXPECT_EQ(result.errors.find('\n'), result.errors.size() - 1) << result.errors;
    }
}

TEST(CommandLineTest, JobsDoNotChangeTheManifests) {
    testing_support::TempTree tree;
    for (int i = 0; i < 300; ++i) {
        tree.WriteFile(L"upd/app/games/g" + std::to_wstring(i % 5) + L"/f" + std::to_wstring(i),
                       std::string(i, 'x'));
    }
    const std::wstring one = tree.Path(L"one");
    const std::wstring eight = tree.Path(L"eight");
    const std::string folder = Utf8FromWide(tree.Path(L"upd"));
    ASSERT_EQ(RunTarnvel({"write", folder, "-j", "1", "-o", Utf8FromWide(one)}).code, kExitSuccess);
    ASSERT_EQ(RunTarnvel({"write", folder, "-j", "8", "-o", Utf8FromWide(eight)}).code,
              kExitSuccess);
    for (const wchar_t* name : {L"/0.json", L"/g0.json", L"/g4.json", L"/LuaGameVersion.ini"}) {
        EXPECT_EQ(testing_support::ReadFileBytes(one + name),
                  testing_support::ReadFileBytes(eight + name));
    }
    EXPECT_EQ(RunTarnvel({"list", folder, "-j", "1"}).output,
              RunTarnvel({"list", folder, "-j", "8"}).output);
}

TEST(CommandLineTest, WriteRunsWithTheGivenOptions) {
    testing_support::TempTree tree;
    tree.WriteFile(L"upd/readme.txt", "abc");
    const Result result =
        RunTarnvel({"write", Utf8FromWide(tree.Path(L"upd")), "-o", Utf8FromWide(tree.Path(L"out")),
                    "-u", "http://h", "--encoding", "UTF-8"});
    ASSERT_EQ(result.code, kExitSuccess) << result.errors;
    EXPECT_NE(
        testing_support::ReadFileBytes(tree.Path(L"out/0.json")).find("http://h/upd/readme.txt"),
        std::string::npos);
}

}  // namespace
