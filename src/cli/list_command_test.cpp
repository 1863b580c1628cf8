/*
 * Runs RunList on real files in a temporary tree and checks its exit code and the text on both
 * streams. The fixture prepares one folder with two files and asks for JSON, which the tests parse
 * back; each test then adjusts the options or the tree and calls Run. Read and listing errors are
 * injected through SetFaultHook rather than by changing the files.
 */
#include "cli/list_command.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/write_command.h"
#include "framework/fault_injection.h"
#include "framework/path.h"
#include "framework/system_error.h"
#include "framework/text.h"
#include "testing/temp_tree.h"

namespace {

using testing_support::TempTree;

class ListCommandTest : public testing::Test {
  protected:
    ListCommandTest() {
        m_tree.WriteFile(L"upd/a,b.txt", "abc");
        m_tree.WriteFile(L"upd/app/games/象棋/主.lua", "");
        m_options.folders = {m_tree.Path(L"upd")};
        m_options.format = ListFormat::json;
    }

    // Empties both streams first, so that the checks see the text of the latest run alone.
    int Run() {
        m_output.str("");
        m_errors.str("");
        return RunList(m_options, m_output, m_errors);
    }

    TempTree m_tree;
    ListOptions m_options;
    std::ostringstream m_output;
    std::ostringstream m_errors;
};

TEST_F(ListCommandTest, ListsEveryFileOldestFirstAndWritesNothing) {
    m_tree.WriteFile(L"second/new.txt", "x");
    m_options.folders.push_back(m_tree.Path(L"second"));
    ASSERT_EQ(Run(), kExitSuccess) << m_errors.str();
    EXPECT_EQ(m_errors.str(), "");
    const nlohmann::json rows = nlohmann::json::parse(m_output.str());
    ASSERT_EQ(rows.size(), 3u) << m_output.str();
    // Compared as a set because the test does not rely on the order of files within one folder; it
    // only requires that both come before the file of the folder added second.
    std::set<std::string> first;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(rows[i]["number"], i + 1);
        first.insert(rows[i]["name"].get<std::string>());
    }
    EXPECT_EQ(first, (std::set<std::string>{"a,b.txt", "主.lua"}));
    EXPECT_EQ(rows[2]["number"], 3);
    EXPECT_EQ(rows[2]["name"], "new.txt");
    // The MD5 of the single byte "x" that new.txt holds, in upper-case hex.
    EXPECT_EQ(rows[2]["md5"], "9DD4E461268C8034F5C8564E155C67A6");
    EXPECT_EQ(rows[2]["length"], 1);
    EXPECT_EQ(rows[2]["path"], Utf8FromWide(m_tree.Path(L"second/new.txt")));
    EXPECT_FALSE(std::filesystem::exists(testing_support::FsPath(m_tree.Path(L"0.json"))));
}

// One missing folder among the good ones is enough to fail the run, and it must do so before any
// row is printed.
TEST_F(ListCommandTest, MissingFolderPrintsNothingAndFails) {
    m_options.folders.push_back(m_tree.Path(L"gone"));
    EXPECT_EQ(Run(), kExitFailure);
    EXPECT_EQ(m_output.str(), "");
    EXPECT_NE(m_errors.str().find("no such folder"), std::string::npos) << m_errors.str();
}

TEST_F(ListCommandTest, UnreadFileIsListedWithoutDigestAndNamed) {
    const std::wstring locked = m_tree.Path(L"upd/a,b.txt");
    // Fails only the opening of this one path, and reports success for every other operation, so
    // the second file of the tree still gets a normal row.
    SetFaultHook([&](FileOperation operation, const std::wstring& path) -> DWORD {
        return operation == FileOperation::Open && path == locked ? ERROR_SHARING_VIOLATION
                                                                  : ERROR_SUCCESS;
    });
    const int code = Run();
    // Taken out before the checks, as the hook refers to locals of this test and must not outlive
    // them.
    SetFaultHook({});
    EXPECT_EQ(code, kExitProblems);
    EXPECT_NE(m_errors.str().find(Utf8FromWide(locked)), std::string::npos) << m_errors.str();
    // As in the window, the unread file's row has its path but no digest or name.
    bool found = false;
    for (const auto& row : nlohmann::json::parse(m_output.str())) {
        if (row["path"] == Utf8FromWide(locked)) {
            EXPECT_EQ(row["md5"], "");
            found = true;
        }
    }
    EXPECT_TRUE(found) << m_output.str();
}

TEST_F(ListCommandTest, FolderThatCannotBeListedIsNamedAndGivesTheProblemsCode) {
    m_tree.WriteFile(L"upd/sub/hidden.txt", "h");
    const std::wstring unlisted = m_tree.Path(L"upd/sub");
    SetFaultHook([&](FileOperation operation, const std::wstring& path) -> DWORD {
        // The folder is enumerated under its path with a separator at the end, while the message
        // checked below names it without one.
        return operation == FileOperation::Enumerate && path == unlisted + kPathSeparator
                   ? ERROR_ACCESS_DENIED
                   : ERROR_SUCCESS;
    });
    const int code = Run();
    SetFaultHook({});
    EXPECT_EQ(code, kExitProblems);
    EXPECT_EQ(m_errors.str(), "tarnvel: skipped " + Utf8FromWide(unlisted) +
                                  ": the folder cannot be listed: " +
                                  Utf8FromWide(GetSystemErrorText(ERROR_ACCESS_DENIED)) + "\n");
    // The two files of the fixture remain: hidden.txt lies in the folder that could not be listed,
    // and that failure does not stop the rest from being printed.
    EXPECT_EQ(nlohmann::json::parse(m_output.str()).size(), 2u) << m_output.str();
}

}  // namespace
