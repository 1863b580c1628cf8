/*
 * Builds a small tree of files below a served folder, writes its manifests with the program's own
 * write command, and runs the verify command against a URL. Both commands run inside the test
 * process with string streams, so a test can check the exit code and the lines of both outputs.
 */
#include "testing/served_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "cli/command_line.h"
#include "cli/write_command.h"
#include "framework/text.h"

namespace testing_support {

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A line break at the end adds no empty line: "a\nb\n" gives two lines, and empty text gives
    // none.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

ServedTree::ServedTree(const std::wstring& servedRoot) : m_tree(FsPath(servedRoot)) {
    WriteFile("upd/readme.txt", "abc");
    WriteFile("upd/app/games/chess/main.lua", "abc");
    WriteFile("upd/app/games/chess/empty.dat", "");
    WriteFile("upd/app/games/cards/rules.txt", "two of a kind");
}

std::wstring ServedTree::Path(std::string_view relative) const {
    return m_tree.Path(WideFromUtf8(relative));
}

std::string ServedTree::Name() const {
    const std::wstring& root = m_tree.Root();
    // The last component of the root: "/www/t1" gives "t1". Without a separator, npos + 1 wraps to
    // 0 and the whole text is kept.
    return Utf8FromWide(root.substr(root.find_last_of(L"/\\") + 1));
}

void ServedTree::WriteFile(std::string_view relative, std::string_view bytes) const {
    m_tree.WriteFile(WideFromUtf8(relative), bytes);
}

void ServedTree::Remove(std::string_view relative) const {
    std::filesystem::remove(FsPath(Path(relative)));
}

void ServedTree::WriteManifests(const std::string& updateUrl) const {
    WriteOptions options;
    options.folders = {m_tree.Path(L"upd")};
    options.outputFolder = m_tree.Root();
    options.url = WideFromUtf8(updateUrl);
    options.encoding = L"UTF-8";
    std::ostringstream output;
    std::ostringstream errors;
    // A failed assertion leaves only this function, so the calling test runs on, marked as failed.
    ASSERT_EQ(RunWrite(options, output, errors), kExitSuccess) << errors.str();
}

std::vector<std::string> VerifyRun::Differences() const {
    std::vector<std::string> lines = Lines(output);
    // The last line of the output is not counted as a difference; empty output gives an empty
    // list.
    if (!lines.empty()) {
        lines.pop_back();
    }
    return lines;
}

std::vector<std::string> VerifyRun::OutputLines() const {
    return Lines(output);
}

std::vector<std::string> VerifyRun::ErrorLines() const {
    return Lines(errors);
}

VerifyRun RunVerifyCommand(const std::string& baseUrl, std::vector<std::string> options) {
    std::vector<std::string> arguments = {"tarnvel", "verify", baseUrl, "--encoding", "UTF-8"};
    for (const char* timeout : {"--connect-timeout", "--stall-timeout"}) {
        // A timeout that the caller passes is kept; only an absent one is filled in with 2.
        if (std::find(options.begin(), options.end(), timeout) == options.end()) {
            arguments.insert(arguments.end(), {timeout, "2"});
        }
    }
    arguments.insert(arguments.end(), options.begin(), options.end());
    std::ostringstream output;
    std::ostringstream errors;
    const int code = RunCommandLine(arguments, output, errors, false);
    return {code, output.str(), errors.str()};
}

}  // namespace testing_support
