#include "cli/exit_code.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "framework/text.h"
#include "testing/temp_tree.h"

namespace {

// The text of the document `name` beside the tests.
std::string TestDocument(const wchar_t* name) {
    std::ifstream file(Utf8FromWide(testing_support::TestDataPath(name)), std::ios::binary);
    EXPECT_TRUE(file) << Utf8FromWide(name) << " is not beside the tests";
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The exit codes listed in the block of lines that follows the line `heading` in `document`
// (blank lines between them skipped): each line that `row` matches whole gives a code (the
// first group) and its meaning (the second); other lines of the block, such as a table's
// header, are passed over.
std::vector<ExitCodeMeaning> ListedCodes(const std::string& document, const std::string& heading,
                                         const std::regex& row) {
    std::vector<ExitCodeMeaning> rows;
    const std::size_t start = document.find("\n" + heading + "\n");
    if (start == std::string::npos) {
        ADD_FAILURE() << "no line " << heading;
        return rows;
    }
    std::istringstream lines(document.substr(start + heading.size() + 2));
    std::string line;
    bool inBlock = false;
    while (std::getline(lines, line)) {
        if (line.empty()) {
            if (inBlock) {
                break;
            }
            continue;
        }
        inBlock = true;
        std::smatch match;
        if (std::regex_match(line, match, row)) {
            rows.push_back({match[1], match[2]});
        }
    }
    return rows;
}

void ExpectSameCodes(const std::vector<ExitCodeMeaning>& listed,
                     const std::vector<ExitCodeMeaning>& help) {
    ASSERT_EQ(listed.size(), help.size());
    for (std::size_t i = 0; i < help.size(); ++i) {
        EXPECT_EQ(listed[i].code, help[i].code);
        EXPECT_EQ(listed[i].meaning, help[i].meaning) << "exit code " << help[i].code;
    }
}

// The README's tables, the man page's lists and the help texts come from one definition: a
// change of one without the others is a fault.
TEST(ExitCodeTest, ReadmeAndManPageSayWhatTheHelpSays) {
    // A README row: | code | meaning |, the code starting with a digit (not the header's).
    const std::regex readmeRow(R"(\| ([0-9][^ |]*) \| (.+) \|)");
    // A man page entry: - *code*: meaning
    const std::regex manPageRow(R"(- \*([^*]+)\*: (.+))");
    const struct {
        const wchar_t* document;
        const std::regex& row;
        std::string heading;
        std::vector<ExitCodeMeaning> codes;
    } cases[] = {
        {L"README.md", readmeRow,
         "Exit codes of `write` and `list` (also in `tarnvel --help`):", WriteExitCodes()},
        {L"README.md", readmeRow,
         "Exit codes of `check` (also in `tarnvel check --help`):", CheckExitCodes()},
        {L"README.md", readmeRow,
         "Exit codes of `diff` (also in `tarnvel diff --help`):", DiffExitCodes()},
        {L"README.md", readmeRow,
         "Exit codes of `verify` (also in `tarnvel verify --help`):", VerifyExitCodes()},
        {L"tarnvel.1.scd", manPageRow,
         "Exit codes of *write* and *list* (also in *tarnvel --help*):", WriteExitCodes()},
        {L"tarnvel.1.scd", manPageRow,
         "Exit codes of *check* (also in *tarnvel check --help*):", CheckExitCodes()},
        {L"tarnvel.1.scd", manPageRow,
         "Exit codes of *diff* (also in *tarnvel diff --help*):", DiffExitCodes()},
        {L"tarnvel.1.scd", manPageRow,
         "Exit codes of *verify* (also in *tarnvel verify --help*):", VerifyExitCodes()},
    };
    for (const auto& table : cases) {
        SCOPED_TRACE(Utf8FromWide(table.document) + ": " + table.heading);
        ExpectSameCodes(ListedCodes(TestDocument(table.document), table.heading, table.row),
                        table.codes);
    }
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
