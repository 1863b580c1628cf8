// `tarnvel write`: catalogue folders as the window's add-folder command does and save their
// manifests.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

// The exit codes of the command line.
enum ExitCode {
    kExitSuccess = 0,
    // A file could not be read or written; the messages name each one.
    kExitFailure = 1,
    // The command line was wrong (unknown option, missing folder, unknown encoding); nothing
    // was written.
    kExitUsage = 2,
};

struct WriteOptions {
    // The folders to add, in order; the last one's name is the root name of every URL.
    std::vector<std::wstring> folders;
    // Where the manifests go; empty for the current directory. Created when missing.
    std::wstring outputFolder;
    // The update URL; when absent, COMMONURL of section COMMON of `settingsFile`, else
    // "default".
    std::optional<std::wstring> url;
    std::optional<std::wstring> settingsFile;
    // The manifests' encoding; when absent, the process's conversion code page.
    std::optional<std::wstring> encoding;
};

// Runs the command: checks the options, adds each folder (its root name, then the scan of
// its tree), saves the manifests and reports. Prints what was written on `output` and one
// line per problem on `errors`, both in UTF-8. Returns kExitSuccess only when every file was
// read and every manifest written. CFileException and other exceptions pass to the caller.
int RunWrite(const WriteOptions& options, std::ostream& output, std::ostream& errors);
