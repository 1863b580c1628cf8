#include "cli/exit_code.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "framework/text.h"
#include "testing/temp_tree.h"

namespace {

// The rows of the table that follows the line `heading` in `readme`, cells trimmed.
std::vector<ExitCodeMeaning> ReadmeTable(const std::string& readme, const std::string& heading) {
    std::vector<ExitCodeMeaning> rows;
    const std::size_t start = readme.find("\n" + heading + "\n");
    if (start == std::string::npos) {
        ADD_FAILURE() << "the README has no line " << heading;
        return rows;
    }
    std::istringstream lines(readme.substr(start + heading.size() + 2));
    std::string line;
    bool inTable = false;
    while (std::getline(lines, line)) {
        if (line.empty() && !inTable) {
            continue;
        }
        if (line.empty() || line[0] != '|') {
            break;
        }
        inTable = true;
        const std::size_t middle = line.find(" | ");
        if (line.starts_with("| Code") || line.starts_with("|---") || middle == std::string::npos ||
            !line.ends_with(" |")) {
            continue;
        }
        rows.push_back(
            {line.substr(2, middle - 2), line.substr(middle + 3, line.size() - middle - 3 - 2)});
    }
    return rows;
}

void ExpectSameCodes(const std::vector<ExitCodeMeaning>& readme,
                     const std::vector<ExitCodeMeaning>& help) {
    ASSERT_EQ(readme.size(), help.size());
    for (std::size_t i = 0; i < help.size(); ++i) {
        EXPECT_EQ(readme[i].code, help[i].code);
        EXPECT_EQ(readme[i].meaning, help[i].meaning) << "exit code " << help[i].code;
    }
}

// The README's tables and the help texts come from one definition: a change of either
// without the other is a fault.
TEST(ExitCodeTest, ReadmeTablesSayWhatTheHelpSays) {
    std::ifstream file(Utf8FromWide(testing_support::TestDataPath(L"README.md")), std::ios::binary);
    ASSERT_TRUE(file) << "README.md is not beside the tests";
    std::ostringstream readme;
    readme << file.rdbuf();
    ExpectSameCodes(ReadmeTable(readme.str(),
                                "Exit codes of `write` and `list` (also in "
                                "`tarnvel --help`):"),
                    WriteExitCodes());
    ExpectSameCodes(ReadmeTable(readme.str(),
                                "Exit codes of `check` (also in `tarnvel check "
                                "--help`):"),
                    CheckExitCodes());
    ExpectSameCodes(
        ReadmeTable(readme.str(), "Exit codes of `diff` (also in `tarnvel diff --help`):"),
        DiffExitCodes());
}

// Each meaning is wrapped whole below its code, no line wider than the help's width.
TEST(ExitCodeTest, HelpWrapsEveryMeaningBelowItsCode) {
    const std::vector<ExitCodeMeaning> cases[] = {
        WriteExitCodes(),
        CheckExitCodes(),
        DiffExitCodes(),
        VerifyExitCodes(),
        {{"7", "short"}, {"8", std::string(120, 'x') + " after"}},
    };
    for (const std::vector<ExitCodeMeaning>& codes : cases) {
        std::istringstream lines(ExitCodesHelp(codes));
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line, "Exit codes:");
        std::vector<ExitCodeMeaning> read;
        while (std::getline(lines, line)) {
            // Only a word longer than a line may stand alone beyond the width.
            EXPECT_TRUE(line.size() <= 90 || line.find(std::string(120, 'x')) != std::string::npos)
                << line;
            if (line.starts_with("     ")) {
                ASSERT_FALSE(read.empty()) << line;
                read.back().meaning += " " + line.substr(5);
                continue;
            }
            ASSERT_TRUE(line.starts_with("  ")) << line;
            const std::size_t gap = line.find("  ", 2);
            ASSERT_NE(gap, std::string::npos) << line;
            read.push_back({line.substr(2, gap - 2), line.substr(gap + 2)});
        }
        ExpectSameCodes(read, codes);
    }
}

}  // namespace
