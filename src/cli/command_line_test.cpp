#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <sstream>

#ifndef _WIN32
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#endif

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

Result RunTarnvel(std::vector<std::string> arguments) {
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
    for (const char* code : {"0 ", "1 ", "2 "}) {
        EXPECT_NE(help.output.find(std::string("\n  ") + code), std::string::npos) << code;
    }
    const Result writeHelp = RunTarnvel({"write", "--help"});
    EXPECT_EQ(writeHelp.code, kExitSuccess);
    for (const char* option : {"FOLDER", "--output", "--url", "--settings", "--encoding", "--jobs",
                               "--quiet", "--progress", "--no-progress"}) {
        EXPECT_NE(writeHelp.output.find(option), std::string::npos) << option;
    }
    const Result listHelp = RunTarnvel({"list", "--help"});
    EXPECT_EQ(listHelp.code, kExitSuccess);
    EXPECT_NE(listHelp.output.find("--format"), std::string::npos);
    EXPECT_NE(listHelp.output.find("Exit codes"), std::string::npos);
    const Result version = RunTarnvel({"--version"});
    EXPECT_EQ(version.code, kExitSuccess);
    // The text that Tarnvel.exe's version resource carries.
    EXPECT_EQ(version.output, "tarnvel " TARNVEL_VERSION_TEXT "\n");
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

TEST(CommandLineTest, ReadErrorWhileMeasuringEndsTheCommandAndLeavesTheManifestsAlone) {
    testing_support::TempTree tree;
    tree.WriteFile(L"upd/a.txt", "a");
    const std::wstring failing = tree.WriteFile(L"upd/b.txt", "b");
    tree.WriteFile(L"out/0.json", "previous");
    for (const char* jobs : {"1", "4"}) {
        testing_support::ScopedFaultHook hook(
            [&](FileOperation operation, const std::wstring& path) {
                return operation == FileOperation::Read && path == failing ? ERROR_READ_FAULT
                                                                           : DWORD{0};
            });
        const Result result = RunTarnvel({"write", Utf8FromWide(tree.Path(L"upd")), "-o",
                                          Utf8FromWide(tree.Path(L"out")), "-j", jobs});
        EXPECT_EQ(result.code, kExitFailure) << jobs;
        EXPECT_EQ(result.output, "") << jobs;
        EXPECT_TRUE(result.errors.starts_with("tarnvel: ")) << result.errors;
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
        child = forkpty(&reader, nullptr, nullptr, nullptr);
    } else {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) {
            ADD_FAILURE() << "pipe failed";
            return "";
        }
        child = fork();
        if (child == 0) {
            dup2(pipeEnds[1], STDOUT_FILENO);
            dup2(pipeEnds[1], STDERR_FILENO);
        }
        close(pipeEnds[1]);
        reader = pipeEnds[0];
    }
    if (child == 0) {
        const int code = RunCommandLine(arguments, std::cout, std::cerr, IsStandardErrorTerminal());
        std::cout.flush();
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
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExitSuccess) << text;
    return text;
}

TEST(CommandLineTest, ProgressShowsOnATerminalAndNotOnAPipeUnlessForced) {
    testing_support::TempTree tree;
    tree.WriteFile(L"upd/a.txt", "abc");
    tree.WriteFile(L"upd/app/games/chess/b.lua", std::string(5000, 'b'));
    const std::string folder = Utf8FromWide(tree.Path(L"upd"));
    const std::string out = Utf8FromWide(tree.Path(L"out"));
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
        const std::string text = RunInChild(c.arguments, c.terminal);
        EXPECT_EQ(text.find(progress) != std::string::npos, c.shown)
            << c.arguments[1] << " " << c.arguments.back() << ": " << text;
    }
}
#endif

}  // namespace
