// The FOLDER arguments that `write`, `check` and `list` share: checked, then added to a
// catalogue as the window's add-folder command adds them; and the checks of the output
// folder that `write` and `check` share.
#pragma once

#include <chrono>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "catalog/exclude_patterns.h"
#include "catalog/file_catalog.h"
#include "catalog/folder_scan.h"
#include "cli/cache_arguments.h"
#include "cli/own_files.h"

// The full path of `folder` with "." and ".." resolved by name and no separator at its end
// (but for a root), as the folder picker hands it out: its last component is the root name.
std::wstring NormalizeFolder(const std::wstring& folder);

// Stores in `normalized` each of `folders` normalized, in order. When one is not a folder,
// prints one line naming it on `errors` and returns false.
bool CheckFolders(const std::vector<std::wstring>& folders, std::vector<std::wstring>* normalized,
                  std::ostream& errors);

// Prints one line on `errors` and returns false when a component of `outputFolder`, as
// given, is a name that Windows keeps for a device (see IsReservedFileName), which can be
// no folder.
bool CheckOutputFolderName(const std::wstring& outputFolder, std::ostream& errors);

// Prints a warning on `errors` when the walk of one of the normalized `folders` comes to
// the normalized `outputFolder`: it is that folder or lies below it, known by identity, so
// that a link to either or a bind mount is seen through, and `excludes` leaves none of the
// folders on the way to it out.
void WarnIfOutputInsideTree(const std::vector<std::wstring>& folders,
                            const std::wstring& outputFolder, const CExcludePatterns& excludes,
                            std::ostream& errors);

// What adding folders left out of the catalogue.
struct ScanProblems {
    // The items that the walks left out, in the order they were met.
    std::vector<CScanSkip> skipped;
    // The files found that are not in the catalogue because they could not be measured, in
    // the order they were found.
    std::vector<std::wstring> unmeasured;
    // The files and folders that the exclude patterns left out; nothing below such a
    // folder was walked.
    std::size_t excludedFiles = 0;
    std::size_t excludedFolders = 0;
};

// Adds each of the normalized `folders` in order, as the window adds them one after the
// other (its root name, then the scan of its tree): the walks, on a thread of their own
// (see CWalkAhead), feed one measuring pipeline on `jobs` threads;
// with `jobs` 1, the pipeline reads one file at a time on the calling thread. When `progress` is
// given, shows the progress line there (see progress_meter.h) and ends it. When `excludes`
// is given, the items below each folder that it excludes are left out. With `cache`, its
// file is read (see LoadCache) while the walk begins, files are taken from it when it
// recalls them unchanged and remembered in it, and its counts are set. The files that
// `own` holds are left out, wherever the walk meets them. When `times` is given, a line
// there says when the walk ended and one when the measuring ended, both counted from the
// start, since they run side by side (see PrintPhaseTime). Returns what was left out.
ScanProblems AddFolders(CFileCatalog& catalog, const std::vector<std::wstring>& folders,
                        unsigned jobs, std::ostream* progress,
                        const CExcludePatterns* excludes = nullptr, CacheRun* cache = nullptr,
                        const COwnFiles* own = nullptr, std::ostream* times = nullptr);

// Prints "tarnvel: time: PHASE S s" on `times`, the seconds that `took` with three
// decimals: the per-phase times of -v.
void PrintPhaseTime(std::ostream& times, const char* phase,
                    std::chrono::steady_clock::duration took);

// Keeps `catalog` until the process ends, never freed: the process is about to end, and
// freeing a catalogue of many files entry by entry would only hold up its end. Call it only
// when the process ends right after; the catalogue stays reachable, so that leak checkers
// do not count it.
void LeaveToProcessEnd(std::unique_ptr<CFileCatalog> catalog);

// One item of ScanProblems in English: its path and why it was left out.
struct ScanProblemText {
    // Loops and items that are not regular files are warnings, since nothing that a
    // manifest can list is lost by them; folders that could not be listed and files that
    // could not be measured are not.
    bool warning;
    // The item skipped.
    std::wstring path;
    std::wstring text;
};

// The texts of `problems`, in their order: the skipped items, then the unmeasured files.
std::vector<ScanProblemText> DescribeScanProblems(const ScanProblems& problems);

// Prints one line on `errors` for each item of `problems` (see DescribeScanProblems).
// Returns whether there was nothing but warnings.
bool ReportScanProblems(const ScanProblems& problems, std::ostream& errors);

// The default of -j: the processors this process may run on (its affinity mask and CPU
// quota), at least one.
unsigned DefaultJobs();

// Prints one line on `errors` for every entry of `catalog` that could not be read or kept
// changing while it was read (its digest is empty either way); returns whether there was none.
bool ReportUnreadFiles(const CFileCatalog& catalog, std::ostream& errors);
