#include "cli/write_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "framework/fault_injection.h"
#include "framework/path.h"
#include "framework/text.h"
#include "testing/temp_tree.h"

namespace {

using testing_support::FsPath;
using testing_support::ReadFileBytes;
using testing_support::TempTree;

class WriteCommandTest : public testing::Test {
  protected:
    WriteCommandTest() {
        m_tree.WriteFile(L"upd/readme.txt", "abc");
        m_tree.WriteFile(L"upd/app/games/chess/main.lua", "abc");
        m_tree.WriteFile(L"upd/app/games/cards/rules.txt", "");
        m_options.folders = {m_tree.Path(L"upd")};
        m_options.outputFolder = m_tree.Path(L"out");
    }

    int Run() {
        m_output.str("");
        m_errors.str("");
        return RunWrite(m_options, m_output, m_errors);
    }

    std::string Written(const wchar_t* name) const {
        return ReadFileBytes(m_tree.Path(L"out/") + name);
    }

    bool OutputExists() const { return std::filesystem::exists(FsPath(m_tree.Path(L"out"))); }

    // The URL of the first element of 0.json.
    std::string FirstUrl() const {
        return nlohmann::json::parse(Written(L"0.json"))["FileList"][0]["URL"];
    }

    // The error text as lines.
    std::vector<std::string> ErrorLines() const {
        std::vector<std::string> lines;
        std::istringstream in(m_errors.str());
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    TempTree m_tree;
    WriteOptions m_options;
    std::ostringstream m_output;
    std::ostringstream m_errors;
};

TEST_F(WriteCommandTest, WritesTheManifestsOfTheFolderAndSaysSo) {
    ASSERT_EQ(Run(), kExitSuccess) << m_errors.str();
    EXPECT_EQ(m_errors.str(), "");
    EXPECT_NE(m_output.str().find("chess.json"), std::string::npos);
    EXPECT_NE(m_output.str().find("LuaGameVersion.ini"), std::string::npos);
    EXPECT_EQ(FirstUrl(), "default/upd/readme.txt");
    EXPECT_NE(Written(L"LuaGameVersion.ini").find("KindID_3=0\r\n"), std::string::npos);
}

TEST_F(WriteCommandTest, QuietPrintsOnlyProblems) {
    m_options.quiet = true;
    ASSERT_EQ(Run(), kExitSuccess) << m_errors.str();
    EXPECT_EQ(m_output.str(), "");
    EXPECT_EQ(m_errors.str(), "");
    m_tree.WriteFile(L"upd/app/games/0/zero.lua", "z");
    EXPECT_EQ(Run(), kExitProblems);
    EXPECT_EQ(m_output.str(), "");
    EXPECT_NE(m_errors.str().find("0.json: not written"), std::string::npos) << m_errors.str();
}

TEST_F(WriteCommandTest, UrlComesFromTheOptionThenTheSettingsFileThenDefault) {
    const std::wstring settings =
        m_tree.WriteFile(L"Tarnvel.exe.ini", "[COMMON]\r\nCOMMONURL=http://from/settings\r\n");
    const std::wstring noKey = m_tree.WriteFile(L"other.ini", "[COMMON]\r\nX=1\r\n");
    const struct {
        std::optional<std::wstring> url;
        std::optional<std::wstring> settings;
        const char* expected;
    } kCases[] = {
        {L"http://given", settings, "http://given/upd/readme.txt"},
        {std::nullopt, settings, "http://from/settings/upd/readme.txt"},
        {std::nullopt, noKey, "default/upd/readme.txt"},
        {std::nullopt, std::nullopt, "default/upd/readme.txt"},
        {L"", std::nullopt, "/upd/readme.txt"},
    };
    for (const auto& c : kCases) {
        m_options.url = c.url;
        m_options.settingsFile = c.settings;
        ASSERT_EQ(Run(), kExitSuccess) << m_errors.str();
        EXPECT_EQ(FirstUrl(), c.expected);
    }
    EXPECT_EQ(ReadFileBytes(settings), "[COMMON]\r\nCOMMONURL=http://from/settings\r\n");
}

TEST_F(WriteCommandTest, FoldersAreAddedInOrderAndTheLastNamesTheRoot) {
    m_tree.WriteFile(L"second/app/games/chess/extra.lua", "x");
    m_options.folders = {m_tree.Path(L"upd") + kPathSeparator, m_tree.Path(L"second")};
    ASSERT_EQ(Run(), kExitSuccess) << m_errors.str();
    const auto chess = nlohmann::json::parse(Written(L"chess.json"))["FileList"];
    ASSERT_EQ(chess.size(), 2u);
    EXPECT_EQ(chess[0]["URL"], "default/second/app/games/chess/main.lua");
    EXPECT_EQ(chess[1]["URL"], "default/second/app/games/chess/extra.lua");
}

TEST_F(WriteCommandTest, BadInputIsRefusedWithOneLineAndNothingWritten) {
    const std::wstring file = m_tree.WriteFile(L"file.txt", "x");
    const struct {
        const char* name;
        WriteOptions change;
        int exitCode;
        const char* message;
    } kCases[] = {
        {"missing folder",
         {{m_tree.Path(L"upd"), m_tree.Path(L"gone")}, {}, {}, {}, {}},
         kExitFailure,
         "no such folder"},
        {"unknown encoding",
         {{}, {}, {}, {}, L"NO-SUCH-ENCODING"},
         kExitFailure,
         "unknown encoding NO-SUCH-ENCODING"},
        {"missing settings file",
         {{}, {}, {}, m_tree.Path(L"none.ini"), {}},
         kExitFailure,
         "cannot read the settings file"},
        {"output below a file",
         {{}, file + kPathSeparator + L"out", {}, {}, {}},
         kExitFailure,
         "cannot create the output folder"},
    };
    const WriteOptions base = m_options;
    for (const auto& c : kCases) {
        m_options = base;
        if (!c.change.folders.empty()) {
            m_options.folders = c.change.folders;
        }
        if (!c.change.outputFolder.empty()) {
            m_options.outputFolder = c.change.outputFolder;
        }
        m_options.settingsFile = c.change.settingsFile;
        m_options.encoding = c.change.encoding;
        EXPECT_EQ(Run(), c.exitCode) << c.name;
        const auto lines = ErrorLines();
        ASSERT_EQ(lines.size(), 1u) << c.name << ": " << m_errors.str();
        EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
        EXPECT_TRUE(lines[0].starts_with("tarnvel: ")) << lines[0];
        EXPECT_FALSE(OutputExists()) << c.name;
        EXPECT_EQ(m_output.str(), "") << c.name;
    }
}

TEST_F(WriteCommandTest, UnwritableOutputFolderIsReportedAndLeftAsItWas) {
    m_tree.WriteFile(L"out/0.json", "previous");
    // Every file created in the output folder fails, as in a folder without write access.
    const std::wstring out = m_tree.Path(L"out");
    SetFaultHook([&](FileOperation operation, const std::wstring& path) -> DWORD {
        return operation == FileOperation::Open && path.starts_with(out) ? ERROR_ACCESS_DENIED
                                                                         : ERROR_SUCCESS;
    });
    const int code = Run();
    SetFaultHook({});
    EXPECT_EQ(code, kExitFailure);
    const auto lines = ErrorLines();
    ASSERT_EQ(lines.size(), 2u) << m_errors.str();
    EXPECT_NE(lines[0].find("not written"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("nothing was saved"), std::string::npos) << lines[1];
    EXPECT_EQ(Written(L"0.json"), "previous");
    const auto items = std::filesystem::directory_iterator(FsPath(out));
    EXPECT_EQ(std::distance(begin(items), end(items)), 1);
}

TEST_F(WriteCommandTest, FileThatCannotBeReadIsNamedAndGivesTheProblemsCode) {
    const std::wstring locked = m_tree.WriteFile(L"upd/locked.dat", "x");
    SetFaultHook([&](FileOperation operation, const std::wstring& path) -> DWORD {
        return operation == FileOperation::Open && path == locked ? ERROR_SHARING_VIOLATION
                                                                  : ERROR_SUCCESS;
    });
    const int code = Run();
    SetFaultHook({});
    EXPECT_EQ(code, kExitProblems);
    const auto lines = ErrorLines();
    ASSERT_EQ(lines.size(), 1u) << m_errors.str();
    EXPECT_NE(lines[0].find(Utf8FromWide(locked)), std::string::npos) << lines[0];
    // The manifests are written all the same; the unread file's element has no digest.
    const auto general = nlohmann::json::parse(Written(L"0.json"))["FileList"];
    ASSERT_EQ(general.size(), 2u);
    EXPECT_EQ(general[0]["FileMD5"], "");
    EXPECT_EQ(general[1]["FileName"], "readme.txt");
}

#ifndef _WIN32
// Share modes do not exist here: another program can write a file while it is digested.
TEST_F(WriteCommandTest, FileChangedWhileReadIsNamedAndGivesTheProblemsCode) {
    const std::wstring growing = m_tree.WriteFile(L"upd/growing.log", "first line\n");
    bool grown = false;
    SetFaultHook([&](FileOperation operation, const std::wstring& path) -> DWORD {
        if (operation == FileOperation::Read && path == growing && !grown) {
            grown = true;
            std::ofstream(FsPath(path), std::ios::binary | std::ios::app) << "second line\n";
        }
        return ERROR_SUCCESS;
    });
    const int code = Run();
    SetFaultHook({});
    EXPECT_TRUE(grown);
    EXPECT_EQ(code, kExitProblems);
    const auto lines = ErrorLines();
    ASSERT_EQ(lines.size(), 1u) << m_errors.str();
    EXPECT_NE(lines[0].find(Utf8FromWide(growing)), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("changed while it was read"), std::string::npos) << lines[0];
    // The manifests are written all the same, with the entry as it was measured.
    const auto general = nlohmann::json::parse(Written(L"0.json"))["FileList"];
    ASSERT_EQ(general.size(), 2u);
    EXPECT_EQ(general[0]["FileName"], "growing.log");
    // Nothing changes on a second run: the report goes.
    EXPECT_EQ(Run(), kExitSuccess) << m_errors.str();
}
#endif

TEST_F(WriteCommandTest, RefusedKindIsReportedAndTheRestWritten) {
    m_tree.WriteFile(L"upd/app/games/0/zero.lua", "z");
    EXPECT_EQ(Run(), kExitProblems);
    const auto lines = ErrorLines();
    ASSERT_EQ(lines.size(), 1u) << m_errors.str();
    EXPECT_NE(lines[0].find("0.json: not written: its kind would overwrite 0.json"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(Written(L"chess.json").find("main.lua"), std::string::npos);
    EXPECT_EQ(Written(L"0.json").find("zero.lua"), std::string::npos);
}

TEST_F(WriteCommandTest, EncodingOptionChoosesTheManifestBytes) {
    m_tree.WriteFile(L"upd/app/games/象棋/中文.lua", "abc");
    m_tree.WriteFile(L"upd/说明.txt", "abc");
    m_options.encoding = L"936";
    ASSERT_EQ(Run(), kExitSuccess) << m_errors.str();
    EXPECT_NE(Written(L"象棋.json").find("\xD6\xD0\xCE\xC4.lua"), std::string::npos);
    m_options.encoding = L"CP1252";
    EXPECT_EQ(Run(), kExitProblems);
    EXPECT_NE(m_errors.str().find("warning: " + Utf8FromWide(m_tree.Path(L"upd/说明.txt"))),
              std::string::npos);
    EXPECT_NE(m_errors.str().find("cannot be written exactly in CP1252"), std::string::npos);
}

}  // namespace
