#include "cli/exit_code.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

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

// The code and the meaning of `line` when it reads `open`, the code, `middle`, the meaning,
// `close`: neither part empty, the code without a space, '|' or '*'.
std::optional<ExitCodeMeaning> SplitRow(const std::string& line, std::string_view open,
                                        std::string_view middle, std::string_view close) {
    if (!line.starts_with(open) || !line.ends_with(close) ||
        line.size() < open.size() + close.size()) {
        return std::nullopt;
    }
    const std::size_t gap = line.find(middle, open.size());
    if (gap == std::string::npos || gap == open.size() ||
        gap + middle.size() >= line.size() - close.size()) {
        return std::nullopt;
    }
    std::string code = line.substr(open.size(), gap - open.size());
    if (code.find_first_of(" |*") != std::string::npos) {
        return std::nullopt;
    }
    const std::size_t meaning = gap + middle.size();
    return ExitCodeMeaning{code, line.substr(meaning, line.size() - close.size() - meaning)};
}

// A README row: | code | meaning |, the code starting with a digit (not the header's).
std::optional<ExitCodeMeaning> ReadmeRow(const std::string& line) {
    std::optional<ExitCodeMeaning> row = SplitRow(line, "| ", " | ", " |");
    if (row && !(row->code[0] >= '0' && row->code[0] <= '9')) {
        return std::nullopt;
    }
    return row;
}

// A man page entry: - *code*: meaning
std::optional<ExitCodeMeaning> ManPageRow(const std::string& line) {
    return SplitRow(line, "- *", "*: ", "");
}

using RowReader = std::optional<ExitCodeMeaning> (*)(const std::string& line);

// The exit codes listed in the block of lines that follows the line `heading` in `document`
// (blank lines between them skipped): each line that `row` reads gives a code and its
// meaning; other lines of the block, such as a table's header, are passed over.
std::vector<ExitCodeMeaning> ListedCodes(const std::string& document, const std::string& heading,
                                         RowReader row) {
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
        if (std::optional<ExitCodeMeaning> read = row(line)) {
            rows.push_back(*read);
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
    const struct {
        const wchar_t* document;
        RowReader row;
        std::string heading;
        std::vector<ExitCodeMeaning> codes;
    } cases[] = {
        {L"README.md", ReadmeRow,
         "Exit codes of `write` and `list` (also in `tarnvel --help`):", WriteExitCodes()},
        {L"README.md", ReadmeRow,
         "Exit codes of `check` (also in `tarnvel check --help`):", CheckExitCodes()},
        {L"README.md", ReadmeRow,
         "Exit codes of `diff` (also in `tarnvel diff --help`):", DiffExitCodes()},
        {L"README.md", ReadmeRow,
         "Exit codes of `verify` (also in `tarnvel verify --help`):", VerifyExitCodes()},
        {L"tarnvel.1.scd", ManPageRow,
         "Exit codes of *write* and *list* (also in *tarnvel --help*):", WriteExitCodes()},
        {L"tarnvel.1.scd", ManPageRow,
         "Exit codes of *check* (also in *tarnvel check --help*):", CheckExitCodes()},
        {L"tarnvel.1.scd", ManPageRow,
         "Exit codes of *diff* (also in *tarnvel diff --help*):", DiffExitCodes()},
        {L"tarnvel.1.scd", ManPageRow,
         "Exit codes of *verify* (also in *tarnvel verify --help*):", VerifyExitCodes()},
    };
    for (const auto& table : cases) {
        SCOPED_TRACE(Utf8FromWide(table.document) + ": " + table.heading);
        ExpectSameCodes(ListedCodes(TestDocument(table.document), table.heading, table.row),
                        table.codes);
    }
}

// As diff, cmp and git diff --exit-code: 1 is differences (or done with problems), 2 is
// trouble, for every command alike; each table says so in the code's own row.
TEST(ExitCodeTest, TwoIsTroubleForEveryCommand) {
    EXPECT_EQ(kExitProblems, 1);
    EXPECT_EQ(kExitFailure, 2);
    for (const std::vector<ExitCodeMeaning>& codes :
         {WriteExitCodes(), CheckExitCodes(), DiffExitCodes(), VerifyExitCodes()}) {
        ASSERT_GE(codes.size(), 3u);
        EXPECT_EQ(codes[0].code, "0");
        EXPECT_EQ(codes[1].code, std::to_string(kExitProblems));
        EXPECT_EQ(codes[2].code, std::to_string(kExitFailure));
        EXPECT_TRUE(codes[2].meaning.starts_with("trouble")) << codes[2].meaning;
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
            EXPECT_TRUE(line.size() <= 80 || line.find(std::string(120, 'x')) != std::string::npos)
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
