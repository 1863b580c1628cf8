// The --exclude and --exclude-from options of `write`, `list` and `check`: the patterns
// that keep items of the added folders out of the catalogue (see exclude_patterns.h).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "catalog/exclude_patterns.h"

struct ExcludeOptions {
    // The patterns given with --exclude, in order.
    std::vector<std::wstring> patterns;
    // The pattern files given with --exclude-from, in order.
    std::vector<std::wstring> files;

    bool Given() const { return !patterns.empty() || !files.empty(); }
};

// The largest pattern file that --exclude-from takes, in bytes.
constexpr std::uint64_t kMaxExcludeFileBytes = 16u << 20;

// Stores in `excludes` the patterns of each file of `options` (UTF-8, a byte-order mark
// allowed), in order, then those given one by one: the last pattern that matches an item
// decides. Prints one line on `errors` and returns false when a file cannot be read, is
// larger than kMaxExcludeFileBytes, or a pattern is malformed (naming the pattern, and
// the file and line it is on).
bool LoadExcludePatterns(const ExcludeOptions& options, CExcludePatterns* excludes,
                         std::ostream& errors);

// How many files and folders the patterns left out, for the summaries after "Excluded: ":
// "3 files and 1 folder, matched by the exclude patterns (...)".
std::string DescribeExcluded(std::size_t files, std::size_t folders);
