#include "cli/check_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "cli/command_line.h"
#include "framework/fault_injection.h"
#include "framework/path.h"
#include "framework/text.h"
#include "testing/temp_tree.h"

namespace {

using testing_support::FsPath;
using testing_support::ReadFileBytes;
using testing_support::TempTree;

// UTF-7, which writes "+" and "~" otherwise, by the name that the platform knows.
#ifdef _WIN32
const std::wstring kUtf7 = L"65000";
#else
const std::wstring kUtf7 = L"UTF-7";
#endif

// The tree of the writer's example in upd/, its manifests to go into out/.
struct CheckScenario {
    CheckScenario() {
        m_tree.WriteFile(L"upd/setup.ini", "");
        m_tree.WriteFile(L"upd/app/games/chess/main.lua", "abc");
        m_tree.WriteFile(L"upd/app/games/chess/empty.dat", "");
        m_tree.WriteFile(L"upd/readme.txt", "abc");
        m_tree.WriteFile(L"upd/app/games/cards/rules.txt", "");
        m_options.folders = {m_tree.Path(L"upd")};
        m_options.outputFolder = m_tree.Path(L"out");
    }

    void Write() {
        std::ostringstream output;
        std::ostringstream errors;
        ASSERT_EQ(RunWrite(m_options, output, errors), kExitSuccess) << errors.str();
    }

    int Check() {
        m_output.str("");
        m_errors.str("");
        return RunCheck(m_options, m_output, m_errors);
    }

    // The output's lines but the summary.
    std::vector<std::string> Findings() const {
        std::vector<std::string> lines;
        std::istringstream in(m_output.str());
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        if (!lines.empty()) {
            lines.pop_back();
        }
        return lines;
    }

    // Every file of out/ with its bytes.
    std::map<std::wstring, std::string> OutputFiles() const {
        std::map<std::wstring, std::string> files;
        for (const auto& item : std::filesystem::directory_iterator(FsPath(m_tree.Path(L"out")))) {
            const auto name = item.path().filename().u8string();
            const std::wstring wideName = WideFromUtf8(std::string(name.begin(), name.end()));
            files[wideName] = ReadFileBytes(m_tree.Path(L"out/" + wideName));
        }
        return files;
    }

    void Remove(const wchar_t* relative) const {
        ASSERT_TRUE(std::filesystem::remove(FsPath(m_tree.Path(relative))))
            << Utf8FromWide(relative);
    }

    TempTree m_tree;
    WriteOptions m_options;
    std::ostringstream m_output;
    std::ostringstream m_errors;
};

TEST(CheckCommandTest, MatchesRightAfterWriteAndWritesNothing) {
    CheckScenario t;
    t.Write();
    const auto before = t.OutputFiles();
    ASSERT_EQ(t.Check(), kExitSuccess) << t.m_output.str() << t.m_errors.str();
    EXPECT_EQ(t.m_errors.str(), "");
    EXPECT_NE(t.m_output.str().find("No differences"), std::string::npos) << t.m_output.str();
    EXPECT_NE(t.m_output.str().find("5 files"), std::string::npos) << t.m_output.str();
    EXPECT_NE(t.m_output.str().find("URLs not checked"), std::string::npos) << t.m_output.str();
    t.m_options.url = L"default";
    ASSERT_EQ(t.Check(), kExitSuccess) << t.m_output.str();
    EXPECT_EQ(t.m_output.str().find("URLs not checked"), std::string::npos) << t.m_output.str();
    t.m_options.quiet = true;
    ASSERT_EQ(t.Check(), kExitSuccess) << t.m_output.str();
    EXPECT_EQ(t.m_output.str(), "");
    EXPECT_EQ(t.OutputFiles(), before);
}

// Names that a naive reader would get wrong: GBK bytes whose second byte is "\", and on
// Linux quotes, backslashes and control characters in names.
TEST(CheckCommandTest, MatchesAfterWriteForAnyNameAndEncoding) {
    CheckScenario t;
    t.m_tree.WriteFile(L"upd/app/games/象棋/乗.lua", "abc");
    t.m_tree.WriteFile(L"upd/说明 乗.txt", "x");
#ifndef _WIN32
    t.m_tree.WriteFile(L"upd/app/games/q\"\\/tab\there.txt", "y");
#endif
    t.m_options.url = L"http://h/\"q\"";
    for (const wchar_t* encoding : {L"GBK", L"UTF-8"}) {
        t.m_options.encoding = encoding;
        t.Write();
        EXPECT_EQ(t.Check(), kExitSuccess) << Utf8FromWide(encoding) << "\n" << t.m_output.str();
        EXPECT_EQ(t.m_errors.str(), "");
    }
    // The elements were really compared: a change in the Chinese-named file is found.
    t.m_tree.WriteFile(L"upd/app/games/象棋/乗.lua", "abd");
    EXPECT_EQ(t.Check(), kExitFindings);
    const auto findings = t.Findings();
    ASSERT_EQ(findings.size(), 1u) << t.m_output.str();
    EXPECT_NE(findings[0].find("象棋.json: app/games/象棋/乗.lua: MD5 "), std::string::npos)
        << findings[0];
}

TEST(CheckCommandTest, FindsEachDifferenceOnItsOwnLine) {
    const struct {
        const char* what;
        std::function<void(CheckScenario&)> change;
        // The beginning of every finding, in order.
        std::vector<std::string> findings;
    } kCases[] = {
        {"a changed file",
         [](CheckScenario& t) { t.m_tree.WriteFile(L"upd/readme.txt", "abd"); },
         {"0.json: readme.txt: MD5 900150983CD24FB0D6963F7D28E17F72 in the manifest, "}},
        {"a longer file",
         [](CheckScenario& t) { t.m_tree.WriteFile(L"upd/app/games/chess/empty.dat", "1"); },
         {"chess.json: app/games/chess/empty.dat: MD5 D41D8CD98F00B204E9800998ECF8427E in the "
          "manifest, C4CA4238A0B923820DCC509A6F75849B in the tree",
          "chess.json: app/games/chess/empty.dat: length 0 in the manifest, 1 in the tree"}},
        {"a deleted file",
         [](CheckScenario& t) { t.Remove(L"upd/app/games/chess/main.lua"); },
         {"chess.json: lists app/games/chess/main.lua, which is not in the tree"}},
        {"an added file",
         [](CheckScenario& t) { t.m_tree.WriteFile(L"upd/new.txt", ""); },
         {"new.txt: no manifest lists it (it belongs in 0.json)"}},
        {"an added game folder",
         [](CheckScenario& t) { t.m_tree.WriteFile(L"upd/app/games/go/a.lua", ""); },
         {"LuaGameVersion.ini does not list go.json, which the writer would write",
          "app/games/go/a.lua: no manifest lists it (it belongs in go.json)"}},
        {"a file whose kind the writer refuses",
         [](CheckScenario& t) { t.m_tree.WriteFile(L"upd/app/games/0/zero.lua", ""); },
         {"app/games/0/zero.lua: no manifest lists it (0.json: not written: its kind would "
          "overwrite 0.json; 1 file is in no manifest)"}},
        {"a hand-edited manifest",
         [](CheckScenario& t) {
             std::string bytes = ReadFileBytes(t.m_tree.Path(L"out/0.json"));
             bytes.replace(bytes.find("default/upd/readme"), 7, "elsewhere");
             t.m_tree.WriteFile(L"out/0.json", bytes);
         },
         {"0.json: its MD5 is "}},
        {"a malformed manifest",
         [](CheckScenario& t) { t.m_tree.WriteFile(L"out/cards.json", "{\"FileList\":[}"); },
         {"cards.json: its MD5 is ",
          "cards.json: not a manifest: at byte 13: expected \"{\", found \"}\"",
          "app/games/cards/rules.txt: no manifest lists it (it belongs in cards.json)"}},
        {"a manifest that repeats another's elements",
         [](CheckScenario& t) {
             t.m_tree.WriteFile(L"out/0.json", ReadFileBytes(t.m_tree.Path(L"out/chess.json")));
         },
         {"0.json: its MD5 is ", "0.json: lists app/games/chess/empty.dat once more",
          "0.json: lists app/games/chess/main.lua once more",
          "readme.txt: no manifest lists it (it belongs in 0.json)",
          "setup.ini: no manifest lists it (it belongs in 0.json)"}},
        {"two kind manifests swapped",
         [](CheckScenario& t) {
             const std::string cards = ReadFileBytes(t.m_tree.Path(L"out/cards.json"));
             t.m_tree.WriteFile(L"out/cards.json", ReadFileBytes(t.m_tree.Path(L"out/chess.json")));
             t.m_tree.WriteFile(L"out/chess.json", cards);
         },
         {"cards.json: its MD5 is ",
          "cards.json: app/games/chess/empty.dat: listed here, but it belongs in chess.json",
          "cards.json: app/games/chess/main.lua: listed here, but it belongs in chess.json",
          "chess.json: its MD5 is ",
          "chess.json: app/games/cards/rules.txt: listed here, but it belongs in cards.json"}},
        {"a stale kind manifest",
         [](CheckScenario& t) { t.m_tree.WriteFile(L"out/poker.json", "{\"FileList\":[]}"); },
         {"poker.json: a manifest that LuaGameVersion.ini does not list"}},
        {"a listed manifest that is missing",
         [](CheckScenario& t) { t.Remove(L"out/cards.json"); },
         {"LuaGameVersion.ini lists cards.json, which is missing",
          "app/games/cards/rules.txt: no manifest lists it (it belongs in cards.json)"}},
        {"a wrong URL with -u",
         [](CheckScenario& t) { t.m_options.url = L"http://cdn"; },
         {"cards.json: app/games/cards/rules.txt: URL ",
          "chess.json: app/games/chess/empty.dat: URL ",
          "chess.json: app/games/chess/main.lua: URL default/upd/app/games/chess/main.lua, but "
          "the writer composes http://cdn/upd/app/games/chess/main.lua",
          "0.json: readme.txt: URL ",
          "0.json: setup.ini: URL default/upd/setup.ini, but the writer composes "
          "http://cdn/upd/setup.ini"}},
        {"a version file that lists only 0.json",
         [](CheckScenario& t) {
             const std::string index = ReadFileBytes(t.m_tree.Path(L"out/LuaGameVersion.ini"));
             const std::string md5 = index.substr(index.find("MD5_3=") + 6, 32);
             t.m_tree.WriteFile(L"out/LuaGameVersion.ini",
                                "[VersionInfo]\r\nKindID_1=0\r\nMD5_1=" + md5 + "\r\nCount=1");
         },
         {"cards.json: a manifest that LuaGameVersion.ini does not list",
          "chess.json: a manifest that LuaGameVersion.ini does not list",
          "LuaGameVersion.ini does not list cards.json, which the writer would write",
          "LuaGameVersion.ini does not list chess.json, which the writer would write",
          "app/games/cards/rules.txt: no manifest lists it (it belongs in cards.json)",
          "app/games/chess/empty.dat: no manifest lists it (it belongs in chess.json)",
          "app/games/chess/main.lua: no manifest lists it (it belongs in chess.json)"}},
        {"a version file edited in a way its readers do not see, with -u",
         [](CheckScenario& t) {
             t.m_options.url = L"default";
             std::string bytes = ReadFileBytes(t.m_tree.Path(L"out/LuaGameVersion.ini"));
             t.m_tree.WriteFile(L"out/LuaGameVersion.ini", bytes + "\r\n; edited");
         },
         {"LuaGameVersion.ini: differs from what the writer would write"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        CheckScenario t;
        t.Write();
        c.change(t);
        ASSERT_EQ(t.Check(), kExitFindings) << t.m_output.str() << t.m_errors.str();
        EXPECT_EQ(t.m_errors.str(), "");
        const auto findings = t.Findings();
        ASSERT_EQ(findings.size(), c.findings.size()) << t.m_output.str();
        for (size_t i = 0; i < c.findings.size(); ++i) {
            EXPECT_EQ(findings[i].substr(0, c.findings[i].size()), c.findings[i]);
        }
        const std::string summary = std::to_string(findings.size()) +
                                    (findings.size() == 1 ? " difference" : " differences") +
                                    " between " + Utf8FromWide(t.m_tree.Path(L"out")) + " and the ";
        EXPECT_NE(t.m_output.str().find("\n" + summary), std::string::npos) << t.m_output.str();
    }
}

TEST(CheckCommandTest, CannotRunWithoutTheFoldersOrAReadableVersionFile) {
    const struct {
        const char* what;
        std::function<void(CheckScenario&)> change;
        std::string message;
    } kCases[] = {
        {"a missing tree", [](CheckScenario& t) { t.m_options.folders = {t.m_tree.Path(L"gone")}; },
         "no such folder"},
        {"a missing manifest folder",
         [](CheckScenario& t) { t.m_options.outputFolder = t.m_tree.Path(L"gone"); },
         "no such folder"},
        {"an unknown encoding", [](CheckScenario& t) { t.m_options.encoding = L"NO-SUCH"; },
         "unknown encoding NO-SUCH"},
        {"an encoding that does not write ASCII as itself",
         [](CheckScenario& t) { t.m_options.encoding = kUtf7; },
         "the encoding " + Utf8FromWide(kUtf7) + " does not write ASCII characters as themselves"},
        {"a settings file that is a folder",
         [](CheckScenario& t) { t.m_options.settingsFile = t.m_tree.Path(L"upd/app"); },
         "is a folder: give the path of the settings file itself"},
#ifdef _WIN32
        {"a manifest folder with a device's name",
         [](CheckScenario& t) { t.m_options.outputFolder = t.m_tree.Path(L"nul"); },
         "has nul in its path, a name that Windows keeps for a device"},
#endif
        {"no version file", [](CheckScenario& t) { t.Remove(L"out/LuaGameVersion.ini"); },
         "cannot read "},
        {"a malformed version file",
         [](CheckScenario& t) {
             t.m_tree.WriteFile(L"out/LuaGameVersion.ini", "[VersionInfo]\r\n");
         },
         "LuaGameVersion.ini is not a version file: no Count in [VersionInfo]"},
        {"a manifest that cannot be read",
         [](CheckScenario& t) {
             const std::wstring manifest = t.m_tree.Path(L"out/cards.json");
             SetFaultHook([manifest](FileOperation operation, const std::wstring& path) -> DWORD {
                 return operation == FileOperation::Open && path == manifest ? ERROR_ACCESS_DENIED
                                                                             : ERROR_SUCCESS;
             });
         },
         "cannot read "},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        CheckScenario t;
        t.Write();
        c.change(t);
        const int code = t.Check();
        SetFaultHook({});
        EXPECT_EQ(code, kExitFailure);
        EXPECT_EQ(t.m_output.str(), "");
        EXPECT_NE(t.m_errors.str().find(c.message), std::string::npos) << t.m_errors.str();
        EXPECT_EQ(t.m_errors.str().find('\n'), t.m_errors.str().size() - 1) << t.m_errors.str();
    }
}

TEST(CheckCommandTest, ManifestFolderInsideTheTreeIsWarnedAbout) {
    CheckScenario t;
    t.m_options.outputFolder = t.m_tree.Path(L"upd/out");
    t.Write();
    // The manifests are files of the tree now, which no manifest lists.
    EXPECT_EQ(t.Check(), kExitFindings);
    EXPECT_EQ(t.m_errors.str(),
              "tarnvel: warning: the output folder " + Utf8FromWide(t.m_tree.Path(L"upd/out")) +
                  " lies in the added folder " + Utf8FromWide(t.m_tree.Path(L"upd")) +
                  ": the manifests there are catalogued as files of the tree "
                  "by every later run; give an output folder outside it (-o) "
                  "to leave them out\n");
    EXPECT_NE(t.m_output.str().find("out/0.json: no manifest lists it"), std::string::npos)
        << t.m_output.str();
}

TEST(CheckCommandTest, CommandLineRunsTheCheckWithTheOptionsOfWrite) {
    CheckScenario t;
    t.Write();
    const std::string tree = Utf8FromWide(t.m_tree.Path(L"upd"));
    const std::string out = Utf8FromWide(t.m_tree.Path(L"out"));
    std::ostringstream output;
    std::ostringstream errors;
    EXPECT_EQ(RunCommandLine({"tarnvel", "check", tree, "-o", out, "-u", "default", "-j", "2"},
                             output, errors, false),
              kExitSuccess)
        << output.str() << errors.str();
    EXPECT_EQ(
        RunCommandLine({"tarnvel", "check", tree, "-o", out, "--url", "x"}, output, errors, false),
        kExitFindings);
    EXPECT_EQ(RunCommandLine({"tarnvel", "check", "-o", out}, output, errors, false), kExitFailure);
    output.str("");
    EXPECT_EQ(RunCommandLine({"tarnvel", "check", "--help"}, output, errors, false), kExitSuccess);
    for (const char* text :
         {"--encoding", "--url", "--jobs", "--output", "differences were found"}) {
        EXPECT_NE(output.str().find(text), std::string::npos) << text << "\n" << output.str();
    }
}

}  // namespace
