/*
 * Tests the command line from the outside: arguments go in, and the exit code, the two streams and
 * the files written are checked. Most tests call RunCommandLine in this process through
 * RunTarnvel, with string streams in place of the terminal. What depends on a real terminal, a
 * pipe or another user's rights runs in a child process, and those tests are left out on Windows.
 * Trees are built in a TempTree, and fault hooks make chosen file operations fail or count them.
 * Where the exact wording matters to a user, the whole line is compared.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#ifndef _WIN32
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <mutex>

#include "testing/other_user.h"
#include "testing/reference_md5.h"
#endif

#include "cli/exit_code.h"
#include "cli/message_text.h"
#include "cli/write_command.h"
#include "framework/terminal.h"
#include "framework/text.h"
#include "tarnvel_version.h"
#include "testing/fault_hooks.h"
#include "testing/temp_tree.h"

namespace {

struct Result {
    int code;
    std::string output;
    std::string errors;
};

// Runs one command in this process and captures both streams. It passes false for
// errorsIsTerminal, so no progress line mixes into the messages unless a test gives --progress.
Result RunTarnvel(std::vector<std::string> arguments) {
    // Callers leave out the program's name, but RunCommandLine expects it as the first element.
    arguments.insert(arguments.begin(), "tarnvel");
    std::ostringstream output;
    std::ostringstream errors;
    const int code = RunCommandLine(arguments, output, errors, false);
    return {code, output.str(), errors.str()};
}

TEST(CommandLineTest, HelpAndVersionGoToTheOutput) {
    const Result help = RunTarnvel({"--help"});
    EXPECT_EQ(help.code, kExitSuccess);
    EXPECT_NE(help.output.find("write"), std::string::npos);
    // The expected text is produced by the same function that makes the footer, so this shows that
    // the codes are in the help, not how they are worded.
    EXPECT_NE(help.output.find(ExitCodesHelp(WriteExitCodes())), std::string::npos);
    const Result writeHelp = RunTarnvel({"write", "--help"});
    EXPECT_EQ(writeHelp.code, kExitSuccess);
    for (const char* option : {"FOLDER", "--output", "--url", "--settings", "--encoding", "--jobs",
                               "--quiet", "--progress", "--no-progress"}) {
        EXPECT_NE(writeHelp.output.find(option), std::string::npos) << option;
    }
    const Result listHelp = RunTarnvel({"list", "--help"});
    EXPECT_EQ(listHelp.code, kExitSuccess);
    EXPECT_NE(listHelp.output.find("--format"), std::string::npos);
    EXPECT_NE(listHelp.output.find(ExitCodesHelp(WriteExitCodes())), std::string::npos);
    const Result checkHelp = RunTarnvel({"check", "--help"});
    EXPECT_EQ(checkHelp.code, kExitSuccess);
    EXPECT_NE(checkHelp.output.find(ExitCodesHelp(CheckExitCodes())), std::string::npos);
    const Result version = RunTarnvel({"--version"});
    EXPECT_EQ(version.code, kExitSuccess);
    // The text that Tarnvel.exe's version resource carries.
    EXPECT_EQ(version.output, "tarnvel " TARNVEL_VERSION_TEXT "\n");
    EXPECT_EQ(version.errors, "");
}

TEST(CommandLineTest, WrongCommandLinesGiveOneLineAndTheFailureCode) {
    // The empty case leaves the program's name alone on the command line. The others are an
    // unknown command, lacking folders, an unknown option, an option without its value and a
    // refused value.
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
        // The first line feed is also the last character, so there is exactly one line. For empty
        // text both sides would be the largest size_t and compare equal; the test of the prefix
        // just above is what rules out silence.
        EXPECT_EQ(result.errors.find('\n'), result.errors.size() - 1) << result.errors;
    }
}

// What a mistyped command line is told, as git and ripgrep tell it: what was wrong, the
// nearest name when there is one, and the help to read, in one line.
TEST(CommandLineTest, ErrorsSayWhatWasWrongAndPointToTheCommandsHelp) {
    // Whole lines are compared, so a change of wording, of a suggestion or of the help that is
    // pointed to shows up here. The cases cover the errors CheckCommand finds, those CLI11
    // reports, and a contradiction found after the parse.
    const struct {
        std::vector<std::string> arguments;
        std::string errors;
    } kCases[] = {
        {{"wirte", "x"},
         "tarnvel: 'wirte' is not a tarnvel command (did you mean 'write'?); see 'tarnvel "
         "--help'\n"},
        {{"lsit"},
         "tarnvel: 'lsit' is not a tarnvel command (did you mean 'list'?); see "
         "'tarnvel --help'\n"},
        {{"publish"}, "tarnvel: 'publish' is not a tarnvel command; see 'tarnvel --help'\n"},
        {{"help", "verfy"},
         "tarnvel: 'verfy' is not a tarnvel command (did you mean "
         "'verify'?); see 'tarnvel --help'\n"},
        {{"-V"}, "tarnvel: unknown option '-V'; see 'tarnvel --help'\n"},
        {{"--verison"},
         "tarnvel: unknown option '--verison' (did you mean '--version'?); see "
         "'tarnvel --help'\n"},
        {{},
         "tarnvel: no command given; the commands are write, check, list, diff and verify; "
         "see 'tarnvel --help'\n"},
        {{"write"}, "tarnvel: FOLDER is required; see 'tarnvel write --help'\n"},
        {{"diff", "a"}, "tarnvel: NEW_DIR is required; see 'tarnvel diff --help'\n"},
        {{"write", "x", "--jbos", "2"},
         "tarnvel: unknown option '--jbos' (did you mean "
         "'--jobs'?); see 'tarnvel write --help'\n"},
        {{"check", "x", "--no-such-option"},
         "tarnvel: unknown option '--no-such-option'; see 'tarnvel check --help'\n"},
        {{"write", "x", "-o"},
         "tarnvel: option '--output' needs a value; see 'tarnvel write "
         "--help'\n"},
        {{"list", "x", "--format", "xml"},
         "tarnvel: --format: 'xml' is not a format; use table, csv or json; see 'tarnvel list "
         "--help'\n"},
        {{"diff", "a", "b", "--format", "1"},
         "tarnvel: --format: '1' is not a format; use table, csv or json; see 'tarnvel diff "
         "--help'\n"},
        {{"write", "x", "--format", "csv"},
         "tarnvel: --format: 'csv' is not a format; use text or json; see 'tarnvel write "
         "--help'\n"},
        {{"check", "x", "--format", "table"},
         "tarnvel: --format: 'table' is not a format; use text or json; see 'tarnvel check "
         "--help'\n"},
        {{"verify", "http://h", "--format", "xml"},
         "tarnvel: --format: 'xml' is not a format; use text or json; see 'tarnvel verify "
         "--help'\n"},
        {{"list", "x", "--format", "text"},
         "tarnvel: --format: 'text' is not a format; use table, csv or json; see 'tarnvel list "
         "--help'\n"},
        {{"verify", "http://h", "-j", "0"},
         "tarnvel: --jobs: the number of transfers at once is a whole number from 1 to 1024, "
         "not '0'; see 'tarnvel verify --help'\n"},
        {{"verify", "http://h", "--stall-timeout", "3601"},
         "tarnvel: --stall-timeout: the stall timeout is a whole number from 1 to 3600, not "
         "'3601'; see 'tarnvel verify --help'\n"},
        {{"write", "x", "--wait", "soon"},
         "tarnvel: --wait: the wait is a whole number from 0 to 4294967295, not 'soon'; see "
         "'tarnvel write --help'\n"},
        {{"list", "x", "--progress", "--no-progress"},
         "tarnvel: --progress and --no-progress contradict each other; give one; see 'tarnvel "
         "list --help'\n"},
    };
    for (const auto& c : kCases) {
        const Result result = RunTarnvel(c.arguments);
        EXPECT_EQ(result.code, kExitFailure) << result.errors;
        EXPECT_EQ(result.errors, c.errors);
        // A refused command line must leave stdout empty, or a script that reads it would take a
        // message for data.
        EXPECT_EQ(result.output, "");
    }
}

// Help as a reader wants it: `help CMD` is `CMD --help`, metavariables that say what goes
// there, no parser notation, nothing wider than 80 columns.
TEST(CommandLineTest, HelpHasMetavariablesNoParserNotationAndFitsEightyColumns) {
    const std::vector<std::string> kCommands = {"write", "check", "list", "diff", "verify"};
    // The bare `help` is rewritten to --help before parsing, so the two outputs have to be the
    // same to the byte.
    EXPECT_EQ(RunTarnvel({"help"}).output, RunTarnvel({"--help"}).output);
    const struct {
        std::string command;
        std::vector<std::string> shown;
    } kShown[] = {
        {"", {"Usage: tarnvel COMMAND [OPTIONS]", "  write ", "  verify ", "  --version "}},
        {"write",
         {"Usage: tarnvel write [OPTIONS] FOLDER...", "  -o, --output DIR ", "  -u, --url URL ",
          "  --settings FILE ", "  -j, --jobs N ", "  --wait SECONDS ", "  --cache FILE ",
          "  --exclude PATTERN ", "  --encoding NAME ", "  -q, --quiet ", "  -v, --verbose "}},
        {"list", {"  --format FORMAT ", "  -q, --quiet ", "  --progress "}},
        {"diff", {"Usage: tarnvel diff [OPTIONS] OLD_DIR NEW_DIR", "  -q, --quiet "}},
        {"verify",
         {"Usage: tarnvel verify [OPTIONS] BASE_URL", "  --connect-timeout SECONDS\n",
          "  -j, --jobs N "}},
    };
    for (const auto& c : kShown) {
        // The empty command stands for the program's own help, where --help is the first argument.
        const std::string help =
            RunTarnvel(c.command.empty() ? std::vector<std::string>{"--help"}
                                         : std::vector<std::string>{c.command, "--help"})
                .output;
        for (const std::string& text : c.shown) {
            EXPECT_NE(help.find(text), std::string::npos) << c.command << ": " << text << help;
        }
    }
    for (const std::string& command : kCommands) {
        const Result help = RunTarnvel({command, "--help"});
        EXPECT_EQ(help.code, kExitSuccess);
        EXPECT_EQ(RunTarnvel({"help", command}).output, help.output);
        std::istringstream lines(help.output);
        for (std::string line; std::getline(lines, line);) {
            // getline has removed the line feed, so the 80 counts what is shown on the line.
            EXPECT_LE(line.size(), 80u) << command << ": " << line;
            // Type names and marks from CLI11's own help layout, which the program's formatter
            // replaces; one of them in a line means that some option lacks its metavariable or
            // shows a validator.
            for (const char* filler :
                 {"TEXT", "UINT", "ENUM", "Excludes", "REQUIRED", "->", "[1 - ", "{"}) {
                EXPECT_EQ(line.find(filler), std::string::npos) << command << ": " << line;
            }
        }
    }
}

// -v tells on stderr how long each phase took, one line each; without it, nothing is said.
TEST(CommandLineTest, VerboseGivesThePhasesTimesOnStandardError) {
    testing_support::TempTree tree;
    tree.WriteFile(L"upd/a.txt", "a");
    const std::string folder = Utf8FromWide(tree.Path(L"upd"));
    const std::string out = Utf8FromWide(tree.Path(L"out"));
    // The order matters: write fills the output folder that check then compares, and check ends
    // with success because the tree has not changed in between.
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> phases;
    } kCases[] = {
        {{"write", folder, "-o", out, "-q"}, {"walk", "measure", "save"}},
        {{"check", folder, "-o", out, "-q"}, {"walk", "measure"}},
        {{"list", folder}, {"walk", "measure"}},
    };
    for (const auto& c : kCases) {
        // The run without -v comes first and is the yardstick: it must leave stderr empty, and its
        // stdout must equal that of the run with -v.
        const Result quiet = RunTarnvel(c.arguments);
        EXPECT_EQ(quiet.code, kExitSuccess) << quiet.errors;
        EXPECT_EQ(quiet.errors, "");
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("-v");
        const Result verbose = RunTarnvel(arguments);
        EXPECT_EQ(verbose.code, kExitSuccess) << verbose.errors;
        EXPECT_EQ(verbose.output, quiet.output);
        std::istringstream lines(verbose.errors);
        std::vector<std::string> phases;
        for (std::string line; std::getline(lines, line);) {
            const std::string prefix = "tarnvel: time: ";
            ASSERT_TRUE(line.starts_with(prefix) && line.ends_with(" s")) << line;
            // In "tarnvel: time: walk 0.01 s" the prefix takes 15 characters and the next blank is
            // at 19, so the phase is the 4 characters "walk".
            const std::string phase =
                line.substr(prefix.size(), line.find(' ', prefix.size()) - prefix.size());
            // Starts at the blank after the phase, which strtod skips. It stops at the unit, and
            // gives 0 where no number stands.
            const double seconds =
                std::strtod(line.c_str() + prefix.size() + phase.size(), nullptr);
            EXPECT_GE(seconds, 0.0) << line;
            // Real times vary from run to run, so the bounds ask for no more than a plausible
            // number.
            EXPECT_LT(seconds, 600.0) << line;
            phases.push_back(phase);
        }
        // Compares the order too, so the phases have to be reported as walk, measure and then
        // save.
        EXPECT_EQ(phases, c.phases) << c.arguments[0];
    }
}

TEST(CommandLineTest, JobsOutsideTheirRangeAreRefusedWithTheRange) {
    testing_support::TempTree tree;
    tree.WriteFile(L"upd/a.txt", "a");
    const std::string folder = Utf8FromWide(tree.Path(L"upd"));
    const std::string out = Utf8FromWide(tree.Path(L"out"));
    for (const char* command : {"write", "check", "list"}) {
        // 0 and 1025 lie just outside the range; "-1", "abc" and "2.5" hold characters that are
        // not digits; "99999999999" is longer than the ten digits that are converted; the last is
        // an empty value.
        for (const char* jobs : {"0", "1025", "-1", "abc", "2.5", "99999999999", ""}) {
            SCOPED_TRACE(std::string(command) + " -j '" + jobs + "'");
            // list knows no -o, yet the message expected is the one about the range: a refused
            // value is reported before arguments that were left over.
            const Result result = RunTarnvel({command, folder, "-o", out, "-j", jobs});
            EXPECT_EQ(result.code, kExitFailure);
            EXPECT_NE(
                result.errors.find("the number of files measured at once is a whole number "
                                   "from 1 to 1024, not '" +
                                   std::string(jobs) + "'; see 'tarnvel " + command + " --help'\n"),
                std::string::npos)
                << result.errors;
            EXPECT_TRUE(result.errors.starts_with("tarnvel: ")) << result.errors;
            EXPECT_EQ(result.errors.find('\n'), result.errors.size() - 1) << result.errors;
        }
    }
    // Both ends of the range belong to it: 1024 is accepted here and 1 in the next line.
    EXPECT_EQ(RunTarnvel({"write", folder, "-o", out, "-j", "1024"}).code, kExitSuccess);
    EXPECT_EQ(RunTarnvel({"list", folder, "-j", "1"}).code, kExitSuccess);
}

TEST(CommandLineTest, QuietAndProgressTogetherAreRefused) {
    testing_support::TempTree tree;
    tree.WriteFile(L"upd/a.txt", "a");
    const std::string folder = Utf8FromWide(tree.Path(L"upd"));
    const std::string out = Utf8FromWide(tree.Path(L"out"));
    // Neither command gets as far as looking at the folders, so check needs no manifests here.
    for (const char* command : {"write", "check"}) {
        for (const char* quiet : {"-q", "--quiet"}) {
            const Result result = RunTarnvel({command, folder, "-o", out, quiet, "--progress"});
            EXPECT_EQ(result.code, kExitFailure) << command;
            EXPECT_EQ(result.errors,
                      "tarnvel: -q and --progress contradict each other: -q never shows the "
                      "progress line; give one of them; see 'tarnvel " +
                          std::string(command) + " --help'\n");
            EXPECT_EQ(result.output, "");
        }
    }
    // Shows that the contradiction is found before anything is created in the output folder.
    EXPECT_FALSE(std::filesystem::exists(testing_support::FsPath(tree.Path(L"out"))));
}

// Whether `text`, shown on a terminal, could do more than print: a C0 control other than
// the line feed that ends each line, DEL, a C1 control (in UTF-8) or a byte that is not
// UTF-8.
bool HasRawControl(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // char may be signed; without the cast a byte such as 0xC3 would be negative and count as
        // less than 0x20, so ordinary UTF-8 text would be reported.
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F) {
            return true;
        }
        // UTF-8 writes U+0080 to U+009F as C2 80 to C2 9F, so U+009B is C2 9B and is found here,
        // while C2 A0, the no-break space, passes. The length is tested before the next byte is
        // read.
        if (byte == 0xC2 && i + 1 < text.size() &&
            static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            return true;
        }
    }
    const std::wstring wide = WideFromUtf8(text);
    for (std::size_t i = 0; i < wide.size(); ++i) {
        // An answer of 0 or more marks a place in the wide text that stands for a byte which could
        // not be decoded.
        if (UndecodableByteAt(wide, i) >= 0) {
            return true;
        }
    }
    return false;
}

// Names with controls reach every output of every command: what a person reads shows them
// as escapes, as the messages of write do; csv and json keep them exact, escaped as their
// formats escape.
TEST(CommandLineTest, ControlCharactersInNamesNeverReachTheTerminalRaw) {
#ifdef _WIN32
    // Windows file names cannot hold C0 controls.
    const std::wstring controls = L"\x9B";
#else
    // An escape sequence that sets a colour, the bell, a carriage return, a line feed and a C1
    // control: each would act on a terminal if it were printed raw, and the line feed would also
    // break the rule of one line per message.
    const std::wstring controls = L"\x1B[31m\x07\r\n\x9B";
#endif
    testing_support::TempTree tree;
    // Four names with the same controls and different parts to play: `name` has its content
    // changed later, `gone` is deleted later, `lacking` begins with a character that CP1252 does
    // not have, and `kind` is a game folder, so it reaches the name of a manifest.
    const std::wstring name = L"n" + controls + L".txt";
    const std::wstring gone = L"gone" + controls + L".txt";
    const std::wstring lacking = L"中" + controls + L".txt";
    const std::wstring kind = L"k" + controls;
    tree.WriteFile(L"upd/" + name, "a");
    tree.WriteFile(L"upd/" + gone, "b");
    tree.WriteFile(L"upd/app/games/" + kind + L"/x.lua", "c");
    const std::string folder = Utf8FromWide(tree.Path(L"upd"));
    const std::wstring out = tree.Path(L"out" + controls);
    const std::wstring lackingOut = tree.Path(L"cp1252" + controls);
    const std::wstring missing = tree.Path(L"missing" + controls);
    // The expected spelling comes from MessageText, the function the command line uses for its own
    // messages.
    const auto shown = [](const std::wstring& text) { return MessageText(text); };
    const std::string kindFile = shown(kind + L".json");

    // Checks stderr after every run that goes through it. stdout is left to the callers, because
    // csv is meant to carry the names exactly and so may hold raw controls.
    const auto run = [](std::vector<std::string> arguments) {
        const Result result = RunTarnvel(std::move(arguments));
        EXPECT_FALSE(HasRawControl(result.errors)) << result.errors;
        return result;
    };
    // Counts line feeds, so a name printed with its raw line feed would raise the number.
    const auto lines = [](const std::string& text) {
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    };

    // write: the output folder and the written or refused kind's manifest, on stdout or
    // stderr; names the encoding lacks, on stderr.
    const Result write = run({"write", folder, "-o", Utf8FromWide(out), "--encoding", "UTF-8"});
    EXPECT_FALSE(HasRawControl(write.output)) << write.output;
    EXPECT_NE(write.output.find("Wrote into " + shown(out) + ":"), std::string::npos)
        << write.output;
    EXPECT_NE((write.output + write.errors).find(kindFile), std::string::npos) << write.output;
    // This file exists for the CP1252 run alone; it is deleted again before list runs, so the
    // counts below rest on three files.
    tree.WriteFile(L"upd/" + lacking, "d");
    const Result lackingWrite =
        run({"write", folder, "-o", Utf8FromWide(lackingOut), "--encoding", "CP1252"});
    EXPECT_NE(lackingWrite.errors.find("tarnvel: " + shown(tree.Path(L"upd/" + lacking)) + ": "),
              std::string::npos)
        << lackingWrite.errors;
    std::filesystem::remove(testing_support::FsPath(tree.Path(L"upd/" + lacking)));

    // list: the table shows escapes, one line per row; csv and json keep the names.
    const Result table = run({"list", folder});
    EXPECT_FALSE(HasRawControl(table.output)) << table.output;
    // Three files make three rows, with one further line in the table. A raw line feed in a name
    // would give more.
    EXPECT_EQ(lines(table.output), 4u) << table.output;
    EXPECT_NE(table.output.find("  " + shown(name) + "  "), std::string::npos) << table.output;
    const Result csv = run({"list", folder, "--format", "csv"});
    // RFC 4180 asks for quotes around a field that holds a line break. On Windows the controls are
    // the C1 character alone, so the name is expected without quotes there.
    const bool quoted = controls.find_first_of(L"\r\n") != std::wstring::npos;
    const std::string csvName = quoted ? "\"" + Utf8FromWide(name) + "\"" : Utf8FromWide(name);
    EXPECT_NE(csv.output.find("," + csvName + ","), std::string::npos) << csv.output;
    const Result json = run({"list", folder, "--format", "json"});
    // Unlike csv, json can escape controls, so its output has to be free of raw ones although
    // parsing it gives back the exact names.
    EXPECT_FALSE(HasRawControl(json.output)) << json.output;
    std::vector<std::string> names;
    for (const auto& row : nlohmann::json::parse(json.output)) {
        names.push_back(row["name"]);
    }
    // Sorted because the order of the rows is not the subject here; the expected names are in
    // sorted order: gone, n and x.lua.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{Utf8FromWide(gone), Utf8FromWide(name), "x.lua"}));

    // check: names from the tree and from the manifests, and the folder in the summary.
    tree.WriteFile(L"upd/" + name, "changed");
    std::filesystem::remove(testing_support::FsPath(tree.Path(L"upd/" + gone)));
    const Result check = run({"check", folder, "-o", Utf8FromWide(out), "--encoding", "UTF-8"});
    EXPECT_FALSE(HasRawControl(check.output)) << check.output;
    EXPECT_NE(check.output.find("0.json: " + shown(name) + ": MD5 "), std::string::npos)
        << check.output;
    EXPECT_NE(check.output.find("0.json: lists " + shown(gone) + ", which is not in the tree"),
              std::string::npos)
        << check.output;
    EXPECT_NE(check.output.find(" between " + shown(out) + " and the "), std::string::npos)
        << check.output;
    const Result missingCheck = run({"check", folder, "-o", Utf8FromWide(missing)});
    EXPECT_EQ(missingCheck.errors, "tarnvel: no such folder: " + shown(missing) + "\n");
    // And the command line's own messages, which quote what they were given.
    const Result wrong = run({"write", folder, "--no-such" + Utf8FromWide(controls)});
    EXPECT_EQ(lines(wrong.errors), 1u) << wrong.errors;
    EXPECT_NE(wrong.errors.find(shown(controls)), std::string::npos) << wrong.errors;
}

TEST(CommandLineTest, JobsDoNotChangeTheManifests) {
    testing_support::TempTree tree;
    // The remainder by 5 spreads the files over the game folders g0 to g4, 60 in each. File i has
    // i bytes, so the lengths run from 0 to 299 and the first file is empty.
    for (int i = 0; i < 300; ++i) {
        tree.WriteFile(L"upd/app/games/g" + std::to_wstring(i % 5) + L"/f" + std::to_wstring(i),
                       std::string(i, 'x'));
    }
    const std::wstring one = tree.Path(L"one");
    const std::wstring eight = tree.Path(L"eight");
    const std::string folder = Utf8FromWide(tree.Path(L"upd"));
    // The two runs write into separate folders, so that their files can be compared byte for byte
    // afterwards.
    ASSERT_EQ(RunTarnvel({"write", folder, "-j", "1", "-o", Utf8FromWide(one)}).code, kExitSuccess);
    ASSERT_EQ(RunTarnvel({"write", folder, "-j", "8", "-o", Utf8FromWide(eight)}).code,
              kExitSuccess);
    for (const wchar_t* name : {L"/0.json", L"/g0.json", L"/g4.json", L"/LuaGameVersion.ini"}) {
        EXPECT_EQ(testing_support::ReadFileBytes(one + name),
                  testing_support::ReadFileBytes(eight + name));
    }
    // list must give its rows in the same order too, although with eight jobs the files need not
    // be finished in order.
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
    // The URL is the base given with -u, then the name of the folder that was added, then the path
    // of the file below it, which shows that -u and -o reached the command.
    EXPECT_NE(
        testing_support::ReadFileBytes(tree.Path(L"out/0.json")).find("http://h/upd/readme.txt"),
        std::string::npos);
}

TEST(CommandLineTest, ReadErrorWhileMeasuringEndsTheCommandAndLeavesTheManifestsAlone) {
    testing_support::TempTree tree;
    tree.WriteFile(L"upd/a.txt", "a");
    const std::wstring failing = tree.WriteFile(L"upd/b.txt", "b");
    // Stands for the manifest of an earlier release. Its content is no valid manifest, so any
    // rewriting of it would show.
    tree.WriteFile(L"out/0.json", "previous");
    // Once with a single job and once with four, as the error has to end the command in both
    // cases.
    for (const char* jobs : {"1", "4"}) {
        testing_support::ScopedFaultHook hook(
            [&](FileOperation operation, const std::wstring& path) {
                // A code other than 0 makes the operation fail with that error and 0 lets it go
                // on. Only reads of b.txt fail, so a.txt can still be measured.
                return operation == FileOperation::Read && path == failing ? ERROR_READ_FAULT
                                                                           : DWORD{0};
            });
        const Result result = RunTarnvel({"write", Utf8FromWide(tree.Path(L"upd")), "-o",
                                          Utf8FromWide(tree.Path(L"out")), "-j", jobs});
        EXPECT_EQ(result.code, kExitFailure) << jobs;
        EXPECT_EQ(result.output, "") << jobs;
        EXPECT_TRUE(result.errors.starts_with("tarnvel: ")) << result.errors;
        // The one line has to name the file that could not be read.
        EXPECT_NE(result.errors.find(Utf8FromWide(failing)), std::string::npos) << result.errors;
        EXPECT_EQ(result.errors.find('\n'), result.errors.size() - 1) << result.errors;
        EXPECT_EQ(testing_support::ReadFileBytes(tree.Path(L"out/0.json")), "previous");
    }
}

#ifndef _WIN32
// Runs `arguments` in a child process whose standard streams are a pseudo-terminal, or,
// when `terminal` is false, a pipe; returns what the child wrote.
std::string RunInChild(const std::vector<std::string>& arguments, bool terminal) {
    int reader = -1;
    pid_t child;
    if (terminal) {
        // forkpty gives the child the terminal as its three standard streams and gives the parent
        // the other end in `reader`.
        child = forkpty(&reader, nullptr, nullptr, nullptr);
    } else {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) {
            ADD_FAILURE() << "pipe failed";
            return "";
        }
        child = fork();
        if (child == 0) {
            // Both streams go into the one pipe, so the text returned holds output and messages
            // together.
            dup2(pipeEnds[1], STDOUT_FILENO);
            dup2(pipeEnds[1], STDERR_FILENO);
        }
        // Runs in both processes. The child keeps its duplicates; the parent has to give up its
        // copy, or read would not see the end of the pipe once the child has gone.
        close(pipeEnds[1]);
        reader = pipeEnds[0];
    }
    if (child == 0) {
        const int code = RunCommandLine(arguments, std::cout, std::cerr, IsStandardErrorTerminal());
        std::cout.flush();
        // _exit ends the child at once, without running the rest of the tests a second time. It
        // does not flush the streams, hence the flush just before it.
        _exit(code);
    }
    EXPECT_GT(child, 0);
    std::string text;
    char buffer[4096];
    // A pseudo-terminal's reader gets EIO once the child has gone.
    for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(reader);
    int status = 0;
    // Waited for after the reading is done: a child with much to print would block on a full pipe,
    // and waiting for it first would not end.
    waitpid(child, &status, 0);
    // Success is demanded here, so this helper suits command lines that are expected to work.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExitSuccess) << text;
    return text;
}

// As on Windows, where the write time is read through an open for reading, the files that
// the user may not read are left out of the manifests and the list, each named, and the run
// gives the problems code; everything else is written as it would be without them.
std::string Md5(std::string_view bytes) {
    // A separate implementation of MD5, so the digests that the program prints are not checked
    // against its own code.
    return Utf8FromWide(testing_support::ReferenceMd5(bytes));
}

TEST(CommandLineTest, FilesTheUserMayNotReadAreLeftOutAndNamed) {
    testing_support::TempTree tree;
    tree.WriteFile(L"upd/readme.txt", "abc");
    tree.WriteFile(L"upd/app/games/chess/main.lua", "main");
    const std::wstring secret = tree.WriteFile(L"upd/app/games/chess/secret.lua", "s");
    // The only file of its kind: the kind has no manifest.
    const std::wstring only = tree.WriteFile(L"upd/app/games/vault/only.lua", "v");
    // Comes before the chmod calls, which must have the last word on the two files.
    testing_support::OpenToEveryone(tree.Root());
    for (const std::wstring& path : {secret, only}) {
        ASSERT_EQ(chmod(Utf8FromWide(path).c_str(), 0), 0);
    }
    const std::string folder = Utf8FromWide(tree.Path(L"upd"));
    const std::wstring out = tree.Path(L"out");
    const std::vector<std::vector<std::string>> kCases = {
        {"write", folder, "-o", Utf8FromWide(out), "-q"},
        {"list", folder, "--format", "json", "-j", "1"},
    };
    for (const auto& arguments : kCases) {
        std::string whyNot;
        // The command runs as another user because the superuser would read the files in spite of
        // their mode. What the function returns is a string, so the code and both streams are
        // joined into one with NUL characters between them.
        const auto seen = testing_support::RunAsOtherUser(
            tree.Root(),
            [&] {
                const Result result = RunTarnvel(arguments);
                return std::to_string(result.code) + '\0' + result.output + '\0' + result.errors;
            },
            &whyNot);
        // Where the command cannot be run as another user, the test is skipped with the reason
        // instead of failing.
        if (!seen) {
            GTEST_SKIP() << whyNot;
        }
        const std::size_t first = seen->find('\0');
        // For "3", NUL, "out", NUL, "err" the separators are at 1 and 5, so the output is the 3
        // characters from 2 on. If there is no separator, first + 1 wraps to 0, the second search
        // fails as well, and the next line stops the test.
        const std::size_t second = seen->find('\0', first + 1);
        ASSERT_NE(second, std::string::npos) << *seen;
        const std::string output = seen->substr(first + 1, second - first - 1);
        const std::string errors = seen->substr(second + 1);
        EXPECT_EQ(seen->substr(0, first), std::to_string(kExitProblems)) << errors;
        std::istringstream lines(errors);
        std::vector<std::string> expected = {
            "tarnvel: skipped " + Utf8FromWide(secret) +
                ": it cannot be measured: " + std::strerror(EACCES),
            "tarnvel: skipped " + Utf8FromWide(only) +
                ": it cannot be measured: " + std::strerror(EACCES)};
        std::vector<std::string> reported;
        for (std::string line; std::getline(lines, line);) {
            reported.push_back(line);
        }
        // The files may be reported in either order, so both lists are sorted before they are
        // compared.
        std::sort(reported.begin(), reported.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(reported, expected) << arguments[0];
        if (arguments[0] == "list") {
            std::vector<std::string> names;
            for (const auto& row : nlohmann::json::parse(output)) {
                names.push_back(row["name"].get<std::string>() + " " +
                                row["md5"].get<std::string>());
            }
            // Not sorted, so this also fixes the order of the rows: the file in the game folder
            // comes before the one at the top.
            EXPECT_EQ(names, (std::vector<std::string>{"main.lua " + Md5("main"),
                                                       "readme.txt " + Md5("abc")}));
            // The checks below read the manifests, which the write case produces.
            continue;
        }
        const auto general =
            nlohmann::json::parse(testing_support::ReadFileBytes(out + L"/0.json"));
        ASSERT_EQ(general["FileList"].size(), 1u) << general;
        EXPECT_EQ(general["FileList"][0]["FileName"], "readme.txt");
        EXPECT_EQ(general["FileList"][0]["FileMD5"], Md5("abc"));
        const auto chess =
            nlohmann::json::parse(testing_support::ReadFileBytes(out + L"/chess.json"));
        ASSERT_EQ(chess["FileList"].size(), 1u) << chess;
        EXPECT_EQ(chess["FileList"][0]["FileName"], "main.lua");
        // The length of "main", the content that was written to the file.
        EXPECT_EQ(chess["FileList"][0]["Length"], 4);
        // With its one file left out, the vault folder has nothing to list, so neither a manifest
        // nor an entry in LuaGameVersion.ini may appear for it.
        EXPECT_FALSE(std::filesystem::exists(testing_support::FsPath(out + L"/vault.json")));
        const std::string versions = testing_support::ReadFileBytes(out + L"/LuaGameVersion.ini");
        // The carriage return and line feed are part of the match: the value is exactly "chess"
        // and the line ends in CR LF.
        EXPECT_NE(versions.find("=chess\r\n"), std::string::npos) << versions;
        EXPECT_EQ(versions.find("vault"), std::string::npos) << versions;
    }
}

// The files below `folder` that this process holds open, other than `except`, by its
// descriptors.
std::size_t OtherFilesOpenBelow(const std::string& folder, const std::string& except) {
    std::size_t open = 0;
    std::error_code error;
    // On Linux this folder holds one symbolic link per open descriptor, which leads to the file.
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        // Other threads open and close files meanwhile, so a descriptor can vanish between the
        // listing and this call. With the error code as an argument that gives an empty path,
        // which matches nothing, instead of an exception.
        const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
        // The slash keeps a neighbour whose name merely begins like the folder, such as upd2
        // beside upd, from being counted.
        if (target.starts_with(folder + "/") && target != except) {
            ++open;
        }
    }
    return open;
}

// -j 1 reads one file at a time: no file of the tree is open when the next is opened.
// Many jobs measure many files at once, which shows that the count sees them.
TEST(CommandLineTest, JobsOneOpensOneFileAtATime) {
    testing_support::TempTree tree;
    for (int i = 0; i < 40; ++i) {
        // Forty files of about 100 kB each, spread over three game folders by the remainder.
        tree.WriteFile(L"upd/app/games/g" + std::to_wstring(i % 3) + L"/f" + std::to_wstring(i),
                       std::string(100000 + i, 'x'));
    }
    const std::string folder = Utf8FromWide(tree.Path(L"upd"));
    for (const char* jobs : {"1", "8"}) {
        // With eight jobs the hook can run on several threads at once, so the counters are changed
        // under this lock.
        std::mutex lock;
        std::size_t mostOthers = 0;
        std::size_t opens = 0;
        testing_support::ScopedFaultHook hook(
            [&](FileOperation operation, const std::wstring& path) {
                const std::string file = Utf8FromWide(path);
                if (operation == FileOperation::Open && file.starts_with(folder + "/")) {
                    // `file` is the one about to be opened, and it is left out of the count, so a
                    // result above 0 means that another file of the tree was open at that moment.
                    const std::size_t others = OtherFilesOpenBelow(folder, file);
                    std::lock_guard<std::mutex> locked(lock);
                    mostOthers = std::max(mostOthers, others);
                    ++opens;
                }
                // Answers no error, so the hook watches the opens without changing what they do.
                return DWORD{0};
            });
        const std::string out = Utf8FromWide(tree.Path(L"out"));
        for (const auto& arguments : {std::vector<std::string>{"write", folder, "-o", out},
                                      std::vector<std::string>{"list", folder}}) {
            std::vector<std::string> withJobs = arguments;
            withJobs.insert(withJobs.end(), {"-j", jobs, "-q"});
            const Result result = RunTarnvel(withJobs);
            EXPECT_EQ(result.code, kExitSuccess) << result.errors;
        }
        // Forty files opened by each of the two commands make 80. A lower number would mean that
        // the hook did not see the opens, and the check for -j 1 would prove nothing.
        EXPECT_GE(opens, 80u) << jobs;
        if (std::string(jobs) == "1") {
            EXPECT_EQ(mostOthers, 0u);
        } else {
            EXPECT_GT(mostOthers, 0u);
        }
    }
}

// Reads from `reader` until `until` and appends to `text`; returns early when `done` says
// that `text` holds what is wanted.
void ReadUntil(int reader, std::chrono::steady_clock::time_point until, std::string& text,
               const std::function<bool(const std::string&)>& done = {}) {
    char buffer[4096];
    // The clock is read anew in each round, so the deadline holds however many small pieces
    // arrive.
    for (auto now = std::chrono::steady_clock::now(); now < until;
         now = std::chrono::steady_clock::now()) {
        pollfd wanted{reader, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
        // `left` is rounded down to whole milliseconds; the 1 that is added keeps the last
        // fraction from becoming a timeout of 0 and a busy loop. A timeout or an interrupted call
        // goes back to the test of the clock.
        if (poll(&wanted, 1, static_cast<int>(left.count()) + 1) <= 0) {
            continue;
        }
        const ssize_t n = read(reader, buffer, sizeof buffer);
        // The end of the input, or the error that a terminal gives after the child has gone;
        // waiting longer would bring nothing.
        if (n <= 0) {
            return;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        // An empty `done` counts as false, so without one the reading goes on until the deadline.
        if (done && done(text)) {
            return;
        }
    }
}

// The lines drawn into `text`: the pieces between carriage returns and line ends.
std::vector<std::string> DrawnLines(const std::string& text) {
    // "\r0/1 files\r1/1 files\n" gives "0/1 files" and "1/1 files". Empty pieces are dropped, and
    // text at the end without a terminator counts as a line, although it may have been cut off in
    // the middle.
    std::vector<std::string> lines;
    std::string line;
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            if (!line.empty()) {
                lines.push_back(line);
            }
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

// On a terminal the progress line shows within the first second, while the first file is
// still being read, with the bytes read so far; it is cut to the terminal's width, and to
// the new width once the terminal is made narrower.
TEST(CommandLineTest, ProgressShowsFromTheFirstSecondAndFitsTheTerminal) {
    using std::chrono::milliseconds;
    testing_support::TempTree tree;
    const std::wstring big = tree.WriteFile(L"upd/big.bin", "");
    // Grown to 8 GiB without writing the data, so the file is quick to make but takes long to
    // read. The progress line has to show while this first file is still being measured.
    std::filesystem::resize_file(testing_support::FsPath(big), 8ull << 30);
    const std::string folder = Utf8FromWide(tree.Path(L"upd"));
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 40;
    int reader = -1;
    // Taken before the child starts, so the second allowed for the first line includes the start
    // of the process.
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = forkpty(&reader, nullptr, nullptr, &size);
    if (child == 0) {
        _exit(RunCommandLine({"tarnvel", "list", folder, "-j", "1"}, std::cout, std::cerr,
                             IsStandardErrorTerminal()));
    }
    ASSERT_GT(child, 0);
    std::string first;
    // Returns as soon as a whole count has been drawn, and otherwise when the second is over.
    ReadUntil(reader, start + milliseconds(1000), first,
              [](const std::string& text) { return text.find(" files") != std::string::npos; });
    EXPECT_TRUE(first.starts_with("\r0/1")) << "nothing within a second: " << first;

    // While the file is read, the bytes read so far show.
    std::string reading = first;
    // Goes on appending to the text that was already read, so a line that was cut off at the first
    // stop is completed here.
    ReadUntil(reader, std::chrono::steady_clock::now() + milliseconds(1500), reading);
    bool bytesShown = false;
    for (const std::string& line : DrawnLines(reading)) {
        // One column less than the 40 of the terminal.
        EXPECT_LE(line.size(), 39u) << line;
        // The marker is 8 characters long, and the number of MiB read follows it: in "0/1 files,
        // 12.5/" it is found at 3, and strtod reads 12.5 from position 11. A line too short to
        // hold the marker is passed over.
        const std::size_t mib = line.find(" files, ");
        // "0/1 files" or, while the walk is not known to have ended, "0/1+ files".
        bytesShown = bytesShown || (line.starts_with("0/1") && mib != std::string::npos &&
                                    std::strtod(line.c_str() + mib + 8, nullptr) > 0);
    }
    EXPECT_TRUE(bytesShown) << reading;

    // A narrower terminal: the lines drawn after the next tick fit it.
    size.ws_col = 30;
    // Setting the size on this end changes it for the child's end as well, where the program can
    // ask for it.
    ASSERT_EQ(ioctl(reader, TIOCSWINSZ, &size), 0);
    std::string resizing;
    // Takes in what was drawn around the change, when lines of the old width may still arrive.
    // This text is not checked.
    ReadUntil(reader, std::chrono::steady_clock::now() + milliseconds(600), resizing);
    std::string narrow;
    ReadUntil(reader, std::chrono::steady_clock::now() + milliseconds(800), narrow);
    const std::vector<std::string> narrowLines = DrawnLines(narrow);
    // Without this the loop below would pass on no lines at all.
    EXPECT_FALSE(narrowLines.empty());
    for (const std::string& line : narrowLines) {
        EXPECT_LE(line.size(), 29u) << line;
    }
    // The rest of the 8 GiB need not be read. The child is ended by a signal, so its status is not
    // looked at, but it still has to be waited for.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(reader);
}

TEST(CommandLineTest, ProgressShowsOnATerminalAndNotOnAPipeUnlessForced) {
    testing_support::TempTree tree;
    tree.WriteFile(L"upd/a.txt", "abc");
    tree.WriteFile(L"upd/app/games/chess/b.lua", std::string(5000, 'b'));
    const std::string folder = Utf8FromWide(tree.Path(L"upd"));
    const std::string out = Utf8FromWide(tree.Path(L"out"));
    // The end state of the line: both files done. The tree holds 3 + 5000 bytes, about 0.005 MiB,
    // which shows as 0.0.
    const std::string progress = "\r2/2 files, 0.0/0.0 MiB, ";
    const struct {
        std::vector<std::string> arguments;
        bool terminal;
        bool shown;
    } kCases[] = {
        {{"tarnvel", "write", folder, "-o", out}, true, true},
        {{"tarnvel", "list", folder}, true, true},
        {{"tarnvel", "write", folder, "-o", out}, false, false},
        {{"tarnvel", "write", folder, "-o", out, "--progress"}, false, true},
        {{"tarnvel", "write", folder, "-o", out, "--no-progress"}, true, false},
        {{"tarnvel", "write", folder, "-o", out, "-q"}, true, false},
    };
    for (const auto& c : kCases) {
        // A child process is needed because the program is asked whether its own stderr is a
        // terminal. The helper also checks that the command succeeded.
        const std::string text = RunInChild(c.arguments, c.terminal);
        // With --progress the line shows on the pipe, and with --no-progress or -q it stays away
        // on the terminal, so each of the three options is seen to override what the stream alone
        // would decide.
        EXPECT_EQ(text.find(progress) != std::string::npos, c.shown)
            << c.arguments[1] << " " << c.arguments.back() << ": " << text;
    }
}
#endif

}  // namespace
