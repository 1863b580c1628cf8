/*
 * Runs one listing from checked arguments to exit code. Everything that can be refused is settled
 * before the folders are walked; then the catalogue is filled, turned into rows and printed, and
 * only after that are the problems reported.
 */
#include "cli/list_command.h"

#include <memory>

#include "catalog/file_catalog.h"
#include "cli/folder_arguments.h"
#include "cli/message_text.h"
#include "cli/write_command.h"

int RunList(const ListOptions& options, std::ostream& output, std::ostream& errors) {
    std::vector<std::wstring> folders;
    CExcludePatterns excludes;
    if (!CheckFolders(options.folders, &folders, errors) ||
        !LoadExcludePatterns(options.excludes, &excludes, errors)) {
        return kExitFailure;
    }
    std::optional<CacheRun> cache;
    if (!NewCacheRun(options.cacheFile, nullptr, std::nullopt, errors, &cache)) {
        return kExitFailure;
    }
    // This run rewrites the cache file, so the walk must not list it when it lies in one of the
    // folders.
    COwnFiles own;
    if (cache) {
        own.AddFile(NormalizeFolder(cache->file));
    }
    auto owned = std::make_unique<CFileCatalog>();
    CFileCatalog& catalog = *owned;
    const ScanProblems problems =
        AddFolders(catalog, folders, options.jobs, options.progress ? &errors : nullptr, &excludes,
                   cache ? &*cache : nullptr, &own, options.verbose ? &errors : nullptr);
    if (options.excludes.Given() && !options.quiet) {
        errors << kMessagePrefix
               << "excluded: " << DescribeExcluded(problems.excludedFiles, problems.excludedFolders)
               << "\n";
    }
    if (cache) {
        if (!options.quiet) {
            errors << kMessagePrefix << "cache: " << DescribeCacheUse(*cache) << "\n";
        }
        // The cache is saved only after AddFolders, which puts the measured files into it.
        SaveCache(*cache);
    }
    std::vector<ListRow> rows;
    for (const CFileEntry* entry : catalog.Entries()) {
        rows.push_back(GetListRowTexts(*entry, static_cast<unsigned>(rows.size() + 1)));
    }
    WriteList(rows, options.format, output);
    // Both reports must print, so this one runs first and keeps its result; behind the && below it
    // could be skipped.
    const bool complete = ReportScanProblems(problems, errors);
    const int code = ReportUnreadFiles(catalog, errors) && complete ? kExitSuccess : kExitProblems;
    if (options.endsProcess) {
        LeaveToProcessEnd(std::move(owned));
    }
    return code;
}
