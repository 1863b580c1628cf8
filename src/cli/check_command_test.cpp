#include "cli/check_command.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <new>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "cli/command_line.h"
#include "framework/fault_injection.h"
#include "framework/path.h"
#include "framework/system_error.h"
#include "framework/text.h"
#include "testing/fault_hooks.h"
#include "testing/reference_md5.h"
#include "testing/temp_tree.h"

namespace {

using testing_support::FsPath;
using testing_support::MakeSparseFile;
using testing_support::ReadFileBytes;
using testing_support::ScopedFaultHook;
using testing_support::TempTree;

// The system's text for `error`, as the messages quote it.
std::string SystemText(DWORD error) {
    // Taken from the running system, so that the expected messages hold whatever wording that
    // system uses for the error.
    return Utf8FromWide(GetSystemErrorText(error));
}

// The limit on the bytes read of one file for a tree whose manifests are small.
constexpr std::uint64_t kFloorLimit = std::uint64_t{16} << 20;

// UTF-7, which writes "+" and "~" otherwise, by the name that the platform knows.
#ifdef _WIN32
const std::wstring kUtf7 = L"65000";
#else
const std::wstring kUtf7 = L"UTF-7";
#endif

// The tree of the writer's example in upd/, its manifests to go into out/.
struct CheckScenario {
    // Two contents serve all five files, "abc" and nothing, so the cases below quote only the MD5s
    // 900150983CD24FB0D6963F7D28E17F72 and D41D8CD98F00B204E9800998ECF8427E for unchanged files.
    // The paths spread the files over three manifests: rules.txt goes to cards.json, empty.dat and
    // main.lua go to chess.json, and the two files outside app/games go to 0.json.
    CheckScenario() {
        m_tree.WriteFile(L"upd/setup.ini", "");
        m_tree.WriteFile(L"upd/app/games/chess/main.lua", "abc");
        m_tree.WriteFile(L"upd/app/games/chess/empty.dat", "");
        m_tree.WriteFile(L"upd/readme.txt", "abc");
        m_tree.WriteFile(L"upd/app/games/cards/rules.txt", "");
        m_options.folders = {m_tree.Path(L"upd")};
        // The folder is only named here. The check needs it to exist, so Write() has to run before
        // Check().
        m_options.outputFolder = m_tree.Path(L"out");
    }

    // Writes the manifests with the current options. Its streams are local, so a warning of the
    // writer never shows up in m_output or m_errors. The assertion needs a void function, and when
    // it fails it leaves only this function: the test is marked as failed but its next lines still
    // run.
    void Write() {
        std::ostringstream output;
        std::ostringstream errors;
        ASSERT_EQ(RunWrite(m_options, output, errors), kExitSuccess) << errors.str();
    }

    // Empties both streams first, so that after several checks in one test they hold the text of
    // the last one alone.
    int Check() {
        m_output.str("");
        m_errors.str("");
        return RunCheck(m_options, m_output, m_errors);
    }

    // The output's lines but the summary.
    std::vector<std::string> Findings() const {
        // Relies on the summary being the last line. When the check printed nothing, because it
        // was quiet or could not run, the result is empty, the same as for a check without
        // findings; tests tell these apart by the exit code.
        std::vector<std::string> lines;
        std::istringstream in(m_output.str());
        // A newline at the very end yields no extra empty line, so the last element really is the
        // summary.
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        // Calling pop_back on an empty vector is undefined, and an empty output is a normal case
        // here.
        if (!lines.empty()) {
            lines.pop_back();
        }
        return lines;
    }

    // Every file of out/ with its bytes.
    std::map<std::wstring, std::string> OutputFiles() const {
        // Keyed by name, so that two snapshots compare equal whatever order the folder is listed
        // in. A file added, removed or changed between them makes the maps differ.
        std::map<std::wstring, std::string> files;
        // Does not descend into folders, and takes each entry for a file that can be read.
        for (const auto& item : std::filesystem::directory_iterator(FsPath(m_tree.Path(L"out")))) {
            // The characters are copied one by one because u8string() returns std::string in C++17
            // but std::u8string from C++20 on; the copy compiles with both.
            const auto name = item.path().filename().u8string();
            const std::wstring wideName = WideFromUtf8(std::string(name.begin(), name.end()));
            files[wideName] = ReadFileBytes(m_tree.Path(L"out/" + wideName));
        }
        return files;
    }

    // remove returns false when there was nothing to remove, so a case with a mistyped path fails
    // here instead of checking an unchanged folder.
    void Remove(const wchar_t* relative) const {
        ASSERT_TRUE(std::filesystem::remove(FsPath(m_tree.Path(relative))))
            << Utf8FromWide(relative);
    }

    TempTree m_tree;
    // Used by both Write() and Check(). An option set between the two makes the check compare with
    // what a different write would produce, which is how the URL cases below get their findings.
    WriteOptions m_options;
    std::ostringstream m_output;
    std::ostringstream m_errors;
};

TEST(CheckCommandTest, MatchesRightAfterWriteAndWritesNothing) {
    CheckScenario t;
    t.Write();
    // Taken before the first check and compared after the last, so it covers all three checks,
    // with and without a URL and in quiet mode.
    const auto before = t.OutputFiles();
    ASSERT_EQ(t.Check(), kExitSuccess) << t.m_output.str() << t.m_errors.str();
    EXPECT_EQ(t.m_errors.str(), "");
    EXPECT_NE(t.m_output.str().find("No differences"), std::string::npos) << t.m_output.str();
    // The count covers the whole tree, including the two files that belong to 0.json and the three
    // that are empty.
    EXPECT_NE(t.m_output.str().find("5 files"), std::string::npos) << t.m_output.str();
    EXPECT_NE(t.m_output.str().find("URLs not checked"), std::string::npos) << t.m_output.str();
    // The writer ran without a URL and composed addresses such as default/upd/setup.ini, so giving
    // "default" now turns the URL comparison on and still finds no difference.
    t.m_options.url = L"default";
    ASSERT_EQ(t.Check(), kExitSuccess) << t.m_output.str();
    EXPECT_EQ(t.m_output.str().find("URLs not checked"), std::string::npos) << t.m_output.str();
    // Quiet drops the summary too, which leaves the exit code as the only answer.
    t.m_options.quiet = true;
    ASSERT_EQ(t.Check(), kExitSuccess) << t.m_output.str();
    EXPECT_EQ(t.m_output.str(), "");
    EXPECT_EQ(t.OutputFiles(), before);
}

// --format json: one object with the totals and each difference's kind, path and line, the
// exit code as in text; nothing else on stdout, even for -q and --exclude.
TEST(CheckCommandTest, JsonFormatGivesTheDifferencesAndTheTotals) {
    CheckScenario t;
    t.Write();
    t.m_options.json = true;
    t.m_options.excludes.patterns = {L"*.bak"};
    t.m_tree.WriteFile(L"upd/old.bak", "");
    ASSERT_EQ(t.Check(), kExitSuccess) << t.m_output.str() << t.m_errors.str();
    const nlohmann::json none = nlohmann::json::parse(t.m_output.str());
    EXPECT_EQ(none["folder"], Utf8FromWide(t.m_tree.Path(L"out")));
    EXPECT_EQ(none["files"], 5);
    EXPECT_EQ(none["urls_checked"], false);
    EXPECT_EQ(none["excluded_files"], 1);
    EXPECT_EQ(none["differences"], nlohmann::json::array());
    EXPECT_EQ(none["count"], 0);

    t.m_tree.WriteFile(L"upd/readme.txt", "abd");
    t.m_tree.WriteFile(L"upd/\u65B0 file.txt", "");
    t.m_options.quiet = true;
    t.m_options.url = L"default";
    ASSERT_EQ(t.Check(), kExitFindings) << t.m_output.str() << t.m_errors.str();
    const nlohmann::json two = nlohmann::json::parse(t.m_output.str());
    EXPECT_EQ(two["urls_checked"], true);
    EXPECT_EQ(two["count"], 2);
    const nlohmann::json expected = {
        {{"kind", "md5_differs"},
         {"path", "readme.txt"},
         {"text",
          "0.json: readme.txt: MD5 900150983CD24FB0D6963F7D28E17F72 in the manifest, "
          "4911E516E5AA21D327512E0C8B197616 in the tree"}},
        {{"kind", "not_listed"},
         {"path", "\xE6\x96\xB0 file.txt"},
         {"text", "\xE6\x96\xB0 file.txt: no manifest lists it (it belongs in 0.json)"}}};
    EXPECT_EQ(two["differences"], expected) << t.m_output.str();
    // The text format gives the same lines.
    t.m_options.json = false;
    ASSERT_EQ(t.Check(), kExitFindings);
    EXPECT_EQ(t.Findings(), (std::vector<std::string>{two["differences"][0]["text"],
                                                      two["differences"][1]["text"]}));
}

// Names that a naive reader would get wrong: GBK bytes whose second byte is "\", and on
// Linux quotes, backslashes and control characters in names.
TEST(CheckCommandTest, MatchesAfterWriteForAnyNameAndEncoding) {
    CheckScenario t;
    // In GBK this character is the bytes 0x81 0x5C, and 0x5C alone is the backslash. A reader that
    // looks for JSON escapes byte by byte, without regard to the encoding, would take the second
    // half of the character for the start of an escape.
    t.m_tree.WriteFile(L"upd/app/games/象棋/乗.lua", "abc");
    t.m_tree.WriteFile(L"upd/说明 乗.txt", "x");
#ifndef _WIN32
    t.m_tree.WriteFile(L"upd/app/games/q\"\\/tab\there.txt", "y");
#endif
    // The quotes put characters that need escaping into the URL values as well, and giving a URL
    // at all makes the check compare them.
    t.m_options.url = L"http://h/\"q\"";
    // Both rounds write into the same folder, so the second also shows that a set in one encoding
    // is replaced by a set in the other. UTF-8 comes last, and the final check below still runs
    // with it.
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
    // The new content has the same length as the old, three bytes, so the MD5 is the only thing
    // that differs and there is no second finding for the length.
    ASSERT_EQ(findings.size(), 1u) << t.m_output.str();
    EXPECT_NE(findings[0].find("象棋.json: app/games/象棋/乗.lua: MD5 "), std::string::npos)
        << findings[0];
}

// Each case starts from a matching set, makes one change and lists what must be found, in order.
// One change can give several findings: a file that grows from nothing to "1" differs in MD5 and
// in length, and a new game folder lacks both its manifest and the listing of its file.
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
             // Only the URL of readme.txt is altered. No URL option is given, so the URLs are not
             // compared, and the edit shows solely through the manifest's MD5, which no longer
             // agrees with the version file.
             std::string bytes = ReadFileBytes(t.m_tree.Path(L"out/0.json"));
             // The 7 is the length of "default", the part that is replaced. If the text were not
             // found, replace would throw for a position past the end, so the case cannot pass
             // without its edit.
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
             // Gives five findings. The MD5 is wrong, the two chess files are now listed a second
             // time, and the two files that 0.json used to list are in no manifest any more.
             // chess.json itself gets no finding, since its own listing was met first.
             t.m_tree.WriteFile(L"out/0.json", ReadFileBytes(t.m_tree.Path(L"out/chess.json")));
         },
         {"0.json: its MD5 is ", "0.json: lists app/games/chess/empty.dat once more",
          "0.json: lists app/games/chess/main.lua once more",
          "readme.txt: no manifest lists it (it belongs in 0.json)",
          "setup.ini: no manifest lists it (it belongs in 0.json)"}},
        {"two kind manifests swapped",
         [](CheckScenario& t) {
             // Kept in memory because the next line overwrites cards.json. After the swap every
             // file is still listed exactly once, so the findings speak of the wrong manifest and
             // not of missing files.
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
             // The writer lists 0.json third, after cards.json and chess.json, so its MD5 follows
             // "MD5_3=". That key is 6 characters long and an MD5 in hex is 32.
             const std::string md5 = index.substr(index.find("MD5_3=") + 6, 32);
             // The shortened version file is well formed and its MD5 for 0.json is right, so the
             // check runs and finds nothing wrong with 0.json. The other two manifests are still
             // on disk but count as unlisted: two findings for the files themselves, two for the
             // missing entries and three for the tree's files that only they list.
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
             // This is the URL that the writer used by itself, so every manifest still matches and
             // the added line is the only difference left.
             t.m_options.url = L"default";
             std::string bytes = ReadFileBytes(t.m_tree.Path(L"out/LuaGameVersion.ini"));
             // The added line is a comment of the ini format. The kinds, the MD5s and the count
             // stay as they were, so only a comparison of the file's whole text can notice it.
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
        // Has to stop the case on a mismatch, because the loop below indexes both lists with the
        // same counter.
        ASSERT_EQ(findings.size(), c.findings.size()) << t.m_output.str();
        for (size_t i = 0; i < c.findings.size(); ++i) {
            // Compares only as many characters as the case gives, so a case can stop before a part
            // that it does not state, such as the MD5 after "its MD5 is ". A finding shorter than
            // expected is compared whole and fails.
            EXPECT_EQ(findings[i].substr(0, c.findings[i].size()), c.findings[i]);
        }
        // The number comes from the findings actually printed, so the summary has to agree with
        // them, also in its wording: "1 difference" but "2 differences".
        const std::string summary = std::to_string(findings.size()) +
                                    (findings.size() == 1 ? " difference" : " differences") +
                                    " between " + Utf8FromWide(t.m_tree.Path(L"out")) + " and the ";
        // The leading newline demands that the summary starts a line of its own. It can be
        // required because every case here has at least one finding before it.
        EXPECT_NE(t.m_output.str().find("\n" + summary), std::string::npos) << t.m_output.str();
    }
}

// In each case the check must end with kExitFailure, print nothing on the output and give its
// reason in one line. A check that cannot run must not look like one that found differences.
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
             // The section is there but its Count is not, so the file can be read and fails only
             // on its form.
             t.m_tree.WriteFile(L"out/LuaGameVersion.ini", "[VersionInfo]\r\n");
         },
         "LuaGameVersion.ini is not a version file: no Count in [VersionInfo]"},
        {"a manifest that cannot be read",
         [](CheckScenario& t) {
             const std::wstring manifest = t.m_tree.Path(L"out/cards.json");
             // Set without a scope, because a scoped hook would end with this lambda, before the
             // check runs. For the same reason the path is captured by value: the local string is
             // gone when the hook is called.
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
        // Removes the hook that a case may have set, before anything is asserted, so that it does
        // not act on the next case's write. Cases without a hook are not affected.
        SetFaultHook({});
        EXPECT_EQ(code, kExitFailure);
        EXPECT_EQ(t.m_output.str(), "");
        EXPECT_NE(t.m_errors.str().find(c.message), std::string::npos) << t.m_errors.str();
        // The first newline is the last character, so there is exactly one line. For an empty text
        // both sides would be the largest size_t and compare equal; the expectation above is what
        // proves that a message is there.
        EXPECT_EQ(t.m_errors.str().find('\n'), t.m_errors.str().size() - 1) << t.m_errors.str();
    }
}

TEST(CheckCommandTest, ManifestFolderInsideTheTreeIsWarnedAboutAndLeftOut) {
    CheckScenario t;
    t.m_options.outputFolder = t.m_tree.Path(L"upd/out");
    t.Write();
    // The manifests in the tree are not files of the tree, as write left them out.
    EXPECT_EQ(t.Check(), kExitSuccess) << t.m_output.str();
    EXPECT_EQ(t.m_errors.str(),
              "tarnvel: warning: the output folder " + Utf8FromWide(t.m_tree.Path(L"upd/out")) +
                  " lies in the added folder " + Utf8FromWide(t.m_tree.Path(L"upd")) +
                  ": the files that a save writes there are left out of the catalogue, but "
                  "every other file there is catalogued as a file of the tree; give an output "
                  "folder outside it (-o), or leave it out with --exclude\n");
}

TEST(CheckCommandTest, CommandLineRunsTheCheckWithTheOptionsOfWrite) {
    CheckScenario t;
    t.Write();
    const std::string tree = Utf8FromWide(t.m_tree.Path(L"upd"));
    const std::string out = Utf8FromWide(t.m_tree.Path(L"out"));
    std::ostringstream output;
    std::ostringstream errors;
    // The URL equals the one the writer used without the option, so the check compares URLs and
    // still succeeds.
    EXPECT_EQ(RunCommandLine({"tarnvel", "check", tree, "-o", out, "-u", "default", "-j", "2"},
                             output, errors, false),
              kExitSuccess)
        << output.str() << errors.str();
    // The same option by its long name, now with a URL that the manifests do not hold, which has
    // to come back as kExitFindings.
    EXPECT_EQ(
        RunCommandLine({"tarnvel", "check", tree, "-o", out, "--url", "x"}, output, errors, false),
        kExitFindings);
    // Without a folder to catalogue the command cannot run, which is a failure and not an empty
    // result.
    EXPECT_EQ(RunCommandLine({"tarnvel", "check", "-o", out}, output, errors, false), kExitFailure);
    // The runs above printed into the same stream. Their text is dropped so that the words looked
    // for below can come only from the help.
    output.str("");
    EXPECT_EQ(RunCommandLine({"tarnvel", "check", "--help"}, output, errors, false), kExitSuccess);
    for (const char* text :
         {"--encoding", "--url", "--jobs", "--output", "differences were found"}) {
        EXPECT_NE(output.str().find(text), std::string::npos) << text << "\n" << output.str();
    }
}

// A NUL byte is no JSON: the manifest is not one, as any malformed manifest, even when the
// version file lists its MD5.
TEST(CheckCommandTest, AManifestWithANulByteIsNoManifest) {
    const struct {
        const char* what;
        // The manifest's bytes from those written, and the offset of the first NUL.
        std::function<std::string(const std::string&, size_t*)> change;
        std::string reason;
    } kCases[] = {
        {"padded with NUL bytes",
         [](const std::string& bytes, size_t* offset) {
             *offset = bytes.size();
             // The first NUL stands right after the last byte of a correct manifest, so the offset
             // expected in the message is the length that was written.
             return bytes + std::string(4096, '\0');
         },
         "text after the manifest's end"},
        {"a NUL byte in a name",
         [](const std::string& bytes, size_t* offset) {
             std::string changed = bytes;
             *offset = changed.find("rules.txt");
             // Overwrites the "r" of rules.txt and keeps the length, so the NUL lies inside a
             // quoted text and not after the end.
             changed[*offset] = '\0';
             return changed;
         },
         "a control byte inside a text"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        CheckScenario t;
        t.Write();
        size_t offset = 0;
        const std::string written = ReadFileBytes(t.m_tree.Path(L"out/cards.json"));
        const std::string changed = c.change(written, &offset);
        t.m_tree.WriteFile(L"out/cards.json", changed);
        // The version file lists the changed bytes, so that only their form is wrong.
        std::string index = ReadFileBytes(t.m_tree.Path(L"out/LuaGameVersion.ini"));
        const std::string writtenMd5 = Utf8FromWide(testing_support::ReferenceMd5(written));
        // Both MD5s have the same length, so nothing else in the version file moves. Without this
        // step the check would also report that the manifest's MD5 is wrong.
        index.replace(index.find(writtenMd5), writtenMd5.size(),
                      Utf8FromWide(testing_support::ReferenceMd5(changed)));
        t.m_tree.WriteFile(L"out/LuaGameVersion.ini", index);
        ASSERT_EQ(t.Check(), kExitFindings) << t.m_output.str() << t.m_errors.str();
        // A manifest that cannot be parsed lists nothing, so the file it held is reported as well.
        // The list is compared whole, which also shows that there is no finding about an MD5.
        EXPECT_EQ(
            t.Findings(),
            (std::vector<std::string>{
                "cards.json: not a manifest: at byte " + std::to_string(offset) + ": " + c.reason,
                "app/games/cards/rules.txt: no manifest lists it (it belongs in cards.json)"}))
            << t.m_output.str();
    }
}

// The version file, its parts and a file that grows while it is read. Every case names the
// file and the limit on one line, with exit 1.
TEST(CheckCommandTest, RefusesAFileAboveTheLimitWithoutReadingIt) {
    const struct {
        const char* what;
        const wchar_t* file;
        // Makes the file in the folder, given its path and the limit.
        std::function<void(const std::wstring&, std::uint64_t)> make;
        // The message after "cannot check <path>: ".
        std::function<std::string(std::uint64_t)> message;
        // A long update URL makes the manifests, and with them the limit, larger.
        bool longUrl;
    } kCases[] = {
        {"a manifest one byte above the floor", L"cards.json",
         [](const std::wstring& path, std::uint64_t limit) { MakeSparseFile(path, limit + 1); },
         [](std::uint64_t limit) {
             return "it is " + std::to_string(limit + 1) + " bytes, above the limit of " +
                    std::to_string(limit) + " bytes for this tree";
         },
         false},
        {"a manifest of 1 GiB", L"chess.json",
         [](const std::wstring& path, std::uint64_t) { MakeSparseFile(path, 1u << 30); },
         [](std::uint64_t limit) {
             return "it is 1073741824 bytes, above the limit of " + std::to_string(limit) +
                    " bytes for this tree";
         },
         false},
        {"a manifest above the limit of a larger tree", L"0.json",
         [](const std::wstring& path, std::uint64_t limit) { MakeSparseFile(path, limit + 1); },
         [](std::uint64_t limit) {
             return "it is " + std::to_string(limit + 1) + " bytes, above the limit of " +
                    std::to_string(limit) + " bytes for this tree";
         },
         true},
        {"a version file padded with NUL bytes to 3.9 GB", L"LuaGameVersion.ini",
         [](const std::wstring& path, std::uint64_t) {
             std::filesystem::resize_file(FsPath(path), 3'900'000'000u);
         },
         [](std::uint64_t limit) {
             return "it is 3900000000 bytes, above the limit of " + std::to_string(limit) +
                    " bytes for this tree";
         },
         false},
        {"a version file of 5 GiB", L"LuaGameVersion.ini",
         [](const std::wstring& path, std::uint64_t) {
             MakeSparseFile(path, std::uint64_t{5} << 30);
         },
         [](std::uint64_t limit) {
             return "it is 5368709120 bytes, above the limit of " + std::to_string(limit) +
                    " bytes for this tree";
         },
         false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        CheckScenario t;
        if (c.longUrl) {
            t.m_options.url = L"http://h/" + std::wstring(1u << 20, L'u');
        }
        t.Write();
        std::uint64_t written = 0;
        for (const auto& [name, bytes] : t.OutputFiles()) {
            written += bytes.size();
        }
        const std::uint64_t limit = std::max(kFloorLimit, 4 * written);
        ASSERT_EQ(limit > kFloorLimit, c.longUrl);
        const std::wstring path = t.m_tree.Path(L"out/") + c.file;
        c.make(path, limit);
        // The hook is called on every thread that touches a file.
        std::atomic<int> reads = 0;
        int code = 0;
        {
            ScopedFaultHook hook([&](FileOperation operation, const std::wstring& file) -> DWORD {
                if (operation == FileOperation::Read && file == path) {
                    ++reads;
                }
                return ERROR_SUCCESS;
            });
            code = t.Check();
        }
        EXPECT_EQ(code, kExitFailure);
        EXPECT_EQ(reads, 0);
        EXPECT_EQ(t.m_output.str(), "");
        const std::string start = "tarnvel: cannot check " + Utf8FromWide(path) + ": ";
        EXPECT_EQ(t.m_errors.str().substr(0, start.size() + c.message(limit).size()),
                  start + c.message(limit))
            << t.m_errors.str();
        EXPECT_EQ(t.m_errors.str().find('\n'), t.m_errors.str().size() - 1) << t.m_errors.str();
        // The same file at the limit is read: it is a difference, not a reason to stop.
        std::filesystem::resize_file(FsPath(path), limit);
        EXPECT_EQ(t.Check(),
                  c.file == std::wstring(L"LuaGameVersion.ini") ? kExitFailure : kExitFindings)
            << t.m_errors.str();
        EXPECT_EQ(t.m_errors.str().find("above the limit"), std::string::npos) << t.m_errors.str();
    }
}

TEST(CheckCommandTest, RefusesAVersionFileThatGrowsPastTheLimitWhileItIsRead) {
    CheckScenario t;
    t.Write();
    const std::wstring path = t.m_tree.Path(L"out/LuaGameVersion.ini");
    // Lets the file grow once, at its first read. By then the check has accepted it at its small
    // size, so only a limit that is also kept during the reading can stop it.
    bool grown = false;
    int code = 0;
    {
        ScopedFaultHook hook([&](FileOperation operation, const std::wstring& file) -> DWORD {
            if (operation == FileOperation::Read && file == path && !grown) {
                grown = true;
                std::filesystem::resize_file(FsPath(path), std::uint64_t{5} << 30);
            }
            return ERROR_SUCCESS;
        });
        code = t.Check();
    }
    EXPECT_EQ(code, kExitFailure);
    EXPECT_EQ(t.m_output.str(), "");
    // A result of 0 means that the message begins with this text. The tree is the small one, so
    // the limit named is the floor.
    EXPECT_EQ(t.m_errors.str().find("tarnvel: cannot check " + Utf8FromWide(path) +
                                    ": it grew while it was read, past the limit of " +
                                    std::to_string(kFloorLimit) + " bytes for this tree ("),
              0u)
        << t.m_errors.str();
}

// The profile functions end a value at a NUL, so that what follows one is hidden from the
// clients: a version file with a NUL is refused, and its offset named.
TEST(CheckCommandTest, RefusesANulByteInTheVersionFile) {
    const struct {
        const char* what;
        std::function<std::string(const std::string&, size_t*)> change;
    } kCases[] = {
        {"padded with NUL bytes",
         [](const std::string& bytes, size_t* offset) {
             *offset = bytes.size();
             // One MiB stays well below the limit of 16 MiB, so the file is read and refused for
             // the NUL and not for its size.
             return bytes + std::string(1u << 20, '\0');
         }},
        {"a NUL byte after a kind",
         [](const std::string& bytes, size_t* offset) {
             std::string changed = bytes;
             *offset = changed.find("\r\n", changed.find("KindID_1="));
             // The inner search finds the entry of the first kind and the outer one the end of its
             // line, so the NUL directly follows the value. The length 6 is given because a string
             // made from the literal alone would end at the NUL and be empty.
             changed.insert(*offset, std::string("\0chess", 6));
             return changed;
         }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        CheckScenario t;
        t.Write();
        const std::wstring path = t.m_tree.Path(L"out/LuaGameVersion.ini");
        size_t offset = 0;
        t.m_tree.WriteFile(L"out/LuaGameVersion.ini", c.change(ReadFileBytes(path), &offset));
        EXPECT_EQ(t.Check(), kExitFailure);
        EXPECT_EQ(t.m_output.str(), "");
        // Compared whole, so the message must name the first NUL by its offset and be the only
        // line.
        EXPECT_EQ(t.m_errors.str(), "tarnvel: " + Utf8FromWide(path) +
                                        " is not a version file: a NUL byte at offset " +
                                        std::to_string(offset) + "\n");
    }
}

TEST(CheckCommandTest, ReportsWhatAnUnfinishedPublishLeft) {
    const std::string kJournalLine =
        ".tarnvel-journal: an interrupted publish: run `tarnvel write` into this folder to "
        "repair it";
    const struct {
        const char* what;
        // Leaves the files in out/ after a whole set was written.
        std::function<void(CheckScenario&)> leave;
        // Empty means that the check has to succeed, as for the lock file, which is no trace of an
        // interrupted publish.
        std::vector<std::string> findings;
    } kCases[] = {
        {"the journal",
         [](CheckScenario& t) { t.m_tree.WriteFile(L"out/.tarnvel-journal", "run\n"); },
         {kJournalLine}},
        {"a staged file",
         [](CheckScenario& t) {
             // The name is made of the manifest's own name, a run id of 16 hex digits and an
             // ending: .new for a staged file, .old for one moved aside. The finding names the
             // manifest that it belongs to.
             t.m_tree.WriteFile(L"out/0.json.tarnvel-0123456789abcdef.new", "{}");
         },
         {"0.json.tarnvel-0123456789abcdef.new: a new 0.json that a publish staged and did not "
          "put in place"}},
        {"a backup file",
         [](CheckScenario& t) {
             t.m_tree.WriteFile(L"out/chess.json.tarnvel-fedcba9876543210.old", "{}");
         },
         {"chess.json.tarnvel-fedcba9876543210.old: the previous chess.json that a publish "
          "moved aside and did not remove"}},
        {"a staged file of an older version",
         [](CheckScenario& t) { t.m_tree.WriteFile(L"out/LuaGameVersion.ini.tarnvel-new", ""); },
         {"LuaGameVersion.ini.tarnvel-new: a new LuaGameVersion.ini that a publish staged and did "
          "not put in place"}},
        {"a backup file of an older version, a folder",
         [](CheckScenario& t) { t.m_tree.MakeDir(L"out/cards.json.tarnvel-old"); },
         {"cards.json.tarnvel-old: the previous cards.json that a publish moved aside and did "
          "not remove"}},
        {"a save stopped with the version file moved aside",
         [](CheckScenario& t) {
             t.m_tree.WriteFile(L"out/.tarnvel-journal", "run\n");
             // A version file that is simply absent ends the check with kExitFailure, as tested
             // above. Here the traces of a publish explain why it is gone, so its absence becomes
             // a finding beside them and the exit code is kExitFindings.
             std::filesystem::rename(
                 FsPath(t.m_tree.Path(L"out/LuaGameVersion.ini")),
                 FsPath(t.m_tree.Path(L"out/LuaGameVersion.ini.tarnvel-0000000000000001.old")));
         },
         {kJournalLine,
          "LuaGameVersion.ini.tarnvel-0000000000000001.old: the previous LuaGameVersion.ini that "
          "a publish moved aside and did not remove",
          "LuaGameVersion.ini is missing"}},
        {"the lock file alone",
         [](CheckScenario& t) { t.m_tree.WriteFile(L"out/.tarnvel-lock", ""); },
         {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        CheckScenario t;
        t.Write();
        c.leave(t);
        EXPECT_EQ(t.Check(), c.findings.empty() ? kExitSuccess : kExitFindings)
            << t.m_output.str() << t.m_errors.str();
        EXPECT_EQ(t.m_errors.str(), "");
        if (!c.findings.empty()) {
            EXPECT_EQ(t.Findings(), c.findings) << t.m_output.str();
        }
    }
}

// What the scan could not catalogue is not checked, and so is a difference, as in write.
TEST(CheckCommandTest, ReportsWhatTheScanLeftOut) {
    const struct {
        const char* what;
        const wchar_t* item;
        // Makes the scan leave out the item at the path.
        std::function<DWORD(FileOperation, const std::wstring&, const std::wstring&)> hook;
        std::function<std::string(const std::string&)> reason;
        // What the manifests then list that the tree lacks.
        std::string orphan;
    } kCases[] = {
        {"a folder that cannot be listed", L"upd/app/games/cards",
         [](FileOperation operation, const std::wstring& path, const std::wstring& item) {
             // A folder is listed under its path with a separator at the end, so the hook has to
             // compare with that form to hit it.
             return operation == FileOperation::Enumerate && path == item + kPathSeparator
                        ? ERROR_ACCESS_DENIED
                        : DWORD{0};
         },
         [](const std::string& item) {
             return "skipped " + item +
                    ": the folder cannot be listed: " + SystemText(ERROR_ACCESS_DENIED);
         },
         "cards.json: lists app/games/cards/rules.txt, which is not in the tree"},
        {"a file that cannot be measured", L"upd/readme.txt",
         [](FileOperation operation, const std::wstring& path, const std::wstring& item) {
             if (operation == FileOperation::Open && path == item) {
                 // Removes the file just before it is opened, when the scan has already met its
                 // name, so the real open fails with "not found". The hook itself reports no
                 // error. Later calls find nothing to remove, which is harmless.
                 std::filesystem::remove(FsPath(item));
             }
             return DWORD{0};
         },
         [](const std::string& item) {
             return "skipped " + item +
                    ": it cannot be measured: " + SystemText(ERROR_FILE_NOT_FOUND);
         },
         "0.json: lists readme.txt, which is not in the tree"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        CheckScenario t;
        t.Write();
        const std::wstring item = t.m_tree.Path(c.item);
        int code = 0;
        {
            // Set only after the write, so the manifests still list the item that the check then
            // cannot see.
            ScopedFaultHook hook([&](FileOperation operation, const std::wstring& path) {
                return c.hook(operation, path, item);
            });
            code = t.Check();
        }
        EXPECT_EQ(code, kExitFindings) << t.m_output.str() << t.m_errors.str();
        EXPECT_EQ(t.m_errors.str(), "");
        // One cause gives two findings: the item that was skipped, and the manifest entry that now
        // has no file in the tree. The errors stay empty, since the check itself could run.
        EXPECT_EQ(t.Findings(), (std::vector<std::string>{c.reason(Utf8FromWide(item)), c.orphan}))
            << t.m_output.str();
        EXPECT_NE(t.m_output.str().find("\n2 differences between "), std::string::npos)
            << t.m_output.str();
    }
}

// Whatever the check throws, out of memory included, ends it with one line and exit 1.
TEST(CheckCommandTest, AnExceptionEndsTheCommandWithOneLine) {
    const struct {
        const char* what;
        std::function<void()> thrower;
        std::string message;
    } kCases[] = {
        {"out of memory", [] { throw std::bad_alloc(); },
         "tarnvel: out of memory: the command needs more memory than it could get\n"},
        {"a standard exception", [] { throw std::runtime_error("broken"); }, "tarnvel: broken\n"},
        {"anything else", [] { throw 7; }, "tarnvel: the command ended on an unexpected error\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        CheckScenario t;
        t.Write();
        const std::wstring index = t.m_tree.Path(L"out/LuaGameVersion.ini");
        std::ostringstream output;
        std::ostringstream errors;
        int code = 0;
        {
            ScopedFaultHook hook([&](FileOperation operation, const std::wstring& path) -> DWORD {
                // The version file is opened in every check, so throwing there ends the command in
                // the middle of its work, before it has printed anything.
                if (operation == FileOperation::Open && path == index) {
                    c.thrower();
                }
                return ERROR_SUCCESS;
            });
            // Goes through the command line and not through Check(), because RunCheck passes
            // exceptions on and it is RunCommandLine that turns them into a line and an exit code.
            code = RunCommandLine({"tarnvel", "check", Utf8FromWide(t.m_tree.Path(L"upd")), "-o",
                                   Utf8FromWide(t.m_tree.Path(L"out"))},
                                  output, errors, false);
        }
        EXPECT_EQ(code, kExitFailure);
        EXPECT_EQ(output.str(), "");
        // Compared whole, so each kind of exception gives its one line and nothing more. A thrown
        // value that is no std::exception has no text of its own and gets a general message.
        EXPECT_EQ(errors.str(), c.message);
    }
}

}  // namespace
