#include "cli/write_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "framework/fault_injection.h"
#include "framework/path.h"
#include "framework/system_error.h"
#include "framework/text.h"
#include "testing/fault_hooks.h"
#include "testing/reference_md5.h"
#include "testing/temp_tree.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using testing_support::FsPath;
using testing_support::ReadFileBytes;
using testing_support::TempTree;

// The system's text for `error`, as the messages quote it.
std::string SystemText(DWORD error) {
    return Utf8FromWide(GetSystemErrorText(error));
}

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

    // Every element of the written manifests as LocalPath plus FileName, sorted.
    std::vector<std::string> ManifestFiles() const {
        std::vector<std::string> files;
        for (const auto& item : std::filesystem::directory_iterator(FsPath(m_tree.Path(L"out")))) {
            if (item.path().extension() != ".json") {
                continue;
            }
            std::ifstream in(item.path(), std::ios::binary);
            const auto list = nlohmann::json::parse(in)["FileList"];
            for (const auto& element : list) {
                files.push_back(element["LocalPath"].get<std::string>() +
                                element["FileName"].get<std::string>());
            }
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    // Whether one line of the error text holds each of `parts`.
    bool HasErrorLine(std::initializer_list<std::string> parts) const {
        for (const std::string& line : ErrorLines()) {
            if (std::all_of(parts.begin(), parts.end(), [&](const std::string& part) {
                    return line.find(part) != std::string::npos;
                })) {
                return true;
            }
        }
        return false;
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
// Share modes do not exist here: another program can write a file while it is digested. A
// file that settles is read again and published with its settled digest; one that changes
// on every read is published without a digest, named, with the problems code.
TEST_F(WriteCommandTest, FileChangedWhileReadIsReadAgainAndNamedWhenItNeverSettles) {
    using testing_support::ReadChange;
    // Longer than one read, so that it can change in the middle of one.
    const std::string content = testing_support::RandomBytes(300000, 5);
    std::string settled = content + "+";
    settled[0] = static_cast<char>(~settled[0]);
    const std::wstring growing = m_tree.Path(L"upd/growing.log");
    const struct {
        const char* name;
        ReadChange later;
        int exitCode;
        std::string md5;
        std::size_t length;
        std::vector<std::string> errors;
    } kCases[] = {
        {"changes once",
         ReadChange::none,
         kExitSuccess,
         Utf8FromWide(testing_support::ReferenceMd5(settled)),
         settled.size(),
         {}},
        {"changes on every read",
         ReadChange::grow,
         kExitProblems,
         "",
         0,
         {"tarnvel: " + Utf8FromWide(growing) +
          " kept changing while it was read 3 times: its digest is left empty"}},
    };
    for (const auto& c : kCases) {
        m_tree.WriteFile(L"upd/growing.log", content);
        auto counts = std::make_shared<testing_support::ChangeCounts>();
        int code;
        {
            testing_support::ScopedFaultHook hook(
                testing_support::ChangeDuringReads(growing, {ReadChange::grow, c.later}, counts));
            code = Run();
        }
        EXPECT_EQ(code, c.exitCode) << c.name << ": " << m_errors.str();
        EXPECT_EQ(ErrorLines(), c.errors) << c.name;
        const auto general = nlohmann::json::parse(Written(L"0.json"))["FileList"];
        ASSERT_EQ(general.size(), 2u) << c.name;
        EXPECT_EQ(general[0]["FileName"], "growing.log") << c.name;
        EXPECT_EQ(general[0]["FileMD5"], c.md5) << c.name;
        EXPECT_EQ(general[0]["Length"], c.length) << c.name;
        // The other files are published as ever.
        EXPECT_EQ(general[1]["FileMD5"], Utf8FromWide(testing_support::ReferenceMd5("abc")))
            << c.name;
        EXPECT_NE(Written(L"chess.json").find("main.lua"), std::string::npos) << c.name;
    }
    // Nothing changes on a further run: the report goes.
    EXPECT_EQ(Run(), kExitSuccess) << m_errors.str();
    EXPECT_EQ(m_errors.str(), "");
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

TEST_F(WriteCommandTest, WhatTheScanLeftOutIsNamedWithItsReason) {
    m_tree.WriteFile(L"upd/app/games/cards/more/deal.lua", "d");
    const std::wstring unlisted = m_tree.Path(L"upd/app/games/cards");
    const std::wstring vanishing = m_tree.Path(L"upd/readme.txt");
    const struct {
        const char* name;
        FaultHook hook;
        std::string path;
        std::string reason;
        std::vector<std::string> written;
    } kCases[] = {
        {"folder that cannot be listed",
         [&](FileOperation operation, const std::wstring& path) {
             return operation == FileOperation::Enumerate && path == unlisted + kPathSeparator
                        ? ERROR_ACCESS_DENIED
                        : DWORD{0};
         },
         Utf8FromWide(unlisted),
         "the folder cannot be listed: " + SystemText(ERROR_ACCESS_DENIED),
         {"app/games/chess/main.lua", "readme.txt"}},
        {"folder removed during the scan",
         [&](FileOperation operation, const std::wstring& path) {
             if (operation == FileOperation::Enumerate && path == unlisted + kPathSeparator) {
                 std::filesystem::remove_all(FsPath(unlisted));
             }
             return DWORD{0};
         },
         Utf8FromWide(unlisted),
         "the folder cannot be listed: " + SystemText(ERROR_PATH_NOT_FOUND),
         {"app/games/chess/main.lua", "readme.txt"}},
        {"file removed before it is measured",
         [&](FileOperation operation, const std::wstring& path) {
             if (operation == FileOperation::Open && path == vanishing) {
                 std::filesystem::remove(FsPath(vanishing));
             }
             return DWORD{0};
         },
         Utf8FromWide(vanishing),
         "it cannot be measured: " + SystemText(ERROR_FILE_NOT_FOUND),
         {"app/games/cards/more/deal.lua", "app/games/cards/rules.txt",
          "app/games/chess/main.lua"}},
    };
    for (const auto& c : kCases) {
        m_tree.WriteFile(L"upd/readme.txt", "abc");
        m_tree.WriteFile(L"upd/app/games/cards/rules.txt", "");
        m_tree.WriteFile(L"upd/app/games/cards/more/deal.lua", "d");
        std::filesystem::remove_all(FsPath(m_tree.Path(L"out")));
        int code;
        {
            testing_support::ScopedFaultHook hook(c.hook);
            code = Run();
        }
        EXPECT_EQ(code, kExitProblems) << c.name;
        EXPECT_EQ(ErrorLines().size(), 1u) << c.name << ": " << m_errors.str();
        EXPECT_TRUE(HasErrorLine({"tarnvel: skipped " + c.path + ": ", c.reason}))
            << c.name << ": " << m_errors.str();
        EXPECT_EQ(ManifestFiles(), c.written) << c.name;
    }
}

#ifndef _WIN32
TEST_F(WriteCommandTest, LinuxHostileTreeWritesEveryRegularFileOnceAndNamesTheRest) {
    // Names with bytes that JSON, the message lines and the terminal must not be broken by.
    const std::vector<std::string> kNames = {
        "quote\"d.txt",
        "back\\slash.txt",
        "new\nline.txt",
        "ctl\x01\x1b[31m.txt",
    };
    for (const std::string& name : kNames) {
        m_tree.WriteFile(L"upd/odd/" + WideFromUtf8(name), name);
    }
    m_tree.WriteFile(L"outside/shared/s.txt", "s");
    const auto native = [&](const wchar_t* relative) {
        return Utf8FromWide(m_tree.Path(relative));
    };
    ASSERT_EQ(mkfifo(native(L"upd/pipe").c_str(), 0600), 0);
    ASSERT_EQ(mknod(native(L"upd/socket").c_str(), S_IFSOCK | 0600, 0), 0);
    ASSERT_EQ(symlink("nowhere", native(L"upd/dangling").c_str()), 0);
    ASSERT_EQ(symlink("self", native(L"upd/self").c_str()), 0);
    ASSERT_EQ(symlink("..", native(L"upd/odd/up").c_str()), 0);
    ASSERT_EQ(symlink(native(L"outside").c_str(), native(L"upd/linked").c_str()), 0);

    EXPECT_EQ(Run(), kExitProblems) << m_errors.str();

    std::vector<std::string> expected = {"app/games/cards/rules.txt", "app/games/chess/main.lua",
                                         "linked/shared/s.txt", "readme.txt"};
    for (const std::string& name : kNames) {
        expected.push_back("odd/" + name);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ManifestFiles(), expected);

    // One line each, the control characters of a name shown as escapes.
    const auto path = [&](const wchar_t* relative) { return Utf8FromWide(m_tree.Path(relative)); };
    EXPECT_TRUE(HasErrorLine({"warning: skipped " + path(L"upd/pipe") + ": not a regular file"}));
    EXPECT_TRUE(HasErrorLine({"warning: skipped " + path(L"upd/socket") + ": not a regular file"}));
    EXPECT_TRUE(HasErrorLine({"warning: skipped " + path(L"upd/odd/up") + ": a link to a folder"}));
    EXPECT_TRUE(HasErrorLine({"skipped " + path(L"upd/dangling") +
                              ": it cannot be measured: " + SystemText(ERROR_FILE_NOT_FOUND)}));
    EXPECT_TRUE(HasErrorLine({"skipped " + path(L"upd/self") + ": it cannot be measured: " +
                              SystemText(ERROR_CANT_RESOLVE_FILENAME)}));
    EXPECT_EQ(ErrorLines().size(), 5u) << m_errors.str();
    for (const std::string& line : ErrorLines()) {
        EXPECT_TRUE(line.starts_with("tarnvel: ")) << line;
    }
}

TEST_F(WriteCommandTest, LinuxWarningsAloneKeepTheSuccessCode) {
    const auto native = [&](const wchar_t* relative) {
        return Utf8FromWide(m_tree.Path(relative));
    };
    ASSERT_EQ(mkfifo(native(L"upd/pipe").c_str(), 0600), 0);
    ASSERT_EQ(symlink("..", native(L"upd/app/back").c_str()), 0);
    EXPECT_EQ(Run(), kExitSuccess) << m_errors.str();
    EXPECT_EQ(ErrorLines().size(), 2u) << m_errors.str();
    EXPECT_EQ(ManifestFiles(),
              (std::vector<std::string>{"app/games/cards/rules.txt", "app/games/chess/main.lua",
                                        "readme.txt"}));
}

TEST_F(WriteCommandTest, LinuxNameThatIsNotUtf8IsCataloguedAndWarnedAbout) {
    m_tree.WriteFile(WideFromUtf8("upd/bad\xff.txt"), "x");
    EXPECT_EQ(Run(), kExitProblems) << m_errors.str();
    EXPECT_TRUE(HasErrorLine({"warning: " + Utf8FromWide(m_tree.Path(L"upd/bad")) + "\\xFF.txt"}))
        << m_errors.str();
    EXPECT_EQ(ManifestFiles().size(), 4u);
}
#endif

}  // namespace
