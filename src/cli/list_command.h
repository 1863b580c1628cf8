// `tarnvel list`: catalogue folders as `write` does and print the rows of the window's list,
// writing nothing.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/exclude_arguments.h"
#include "cli/list_format.h"

struct ListOptions {
    // The folders to add, in order, as for `write`.
    std::vector<std::wstring> folders;
    ListFormat format = ListFormat::table;
    // How many files are measured at once.
    unsigned jobs = 1;
    // Whether to leave out the lines that say how many items the patterns left out and how
    // the cache was used.
    bool quiet = false;
    // Whether the times of the walk and the measuring go to the error stream.
    bool verbose = false;
    // Whether the progress line goes to the error stream while the files are measured.
    bool progress = false;
    // The items of the folders to leave out.
    ExcludeOptions excludes{};
    // The digest cache to read and rewrite, as for `write`; none when absent.
    std::optional<std::wstring> cacheFile{};
    // As for `write`.
    bool endsProcess = false;
};

// Adds the folders and prints one row per entry on `output`, oldest first and numbered from
// 1, in `options.format`; one line per problem on `errors`, and unless quiet, when patterns were
// given, a line there saying how many items they left out. Returns kExitFailure (see
// write_command.h), printing nothing on `output`, when a folder is missing or an exclude
// pattern cannot be loaded; kExitProblems
// when a file could not be read or measured or a folder could not be listed (see
// ReportScanProblems); kExitSuccess otherwise. Exceptions pass to the caller.
int RunList(const ListOptions& options, std::ostream& output, std::ostream& errors);
