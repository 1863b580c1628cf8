// The FOLDER arguments that `write` and `list` share: checked, then added to a catalogue as
// the window's add-folder command adds them.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "catalog/file_catalog.h"
#include "catalog/folder_scan.h"

// The full path of `folder` with "." and ".." resolved by name and no separator at its end
// (but for a root), as the folder picker hands it out: its last component is the root name.
std::wstring NormalizeFolder(const std::wstring& folder);

// Stores in `normalized` each of `folders` normalized, in order. When one is not a folder,
// prints one line naming it on `errors` and returns false.
bool CheckFolders(const std::vector<std::wstring>& folders, std::vector<std::wstring>* normalized,
                  std::ostream& errors);

// What adding folders left out of the catalogue.
struct ScanProblems {
    // The items that the walks left out, in the order they were met.
    std::vector<CScanSkip> skipped;
    // The files found that are not in the catalogue because they could not be measured, in
    // the order they were found.
    std::vector<std::wstring> unmeasured;
};

// Adds each of the normalized `folders` in order, as the window adds them one after the
// other (its root name, then the scan of its tree), measuring on `jobs` threads. When
// `progress` is given, shows the progress line there (see progress_meter.h) and ends it.
// Returns what was left out.
ScanProblems AddFolders(CFileCatalog& catalog, const std::vector<std::wstring>& folders,
                        unsigned jobs, std::ostream* progress);

// Prints one line on `errors` for each item of `problems`: its path and why it was left out.
// Loops and items that are not regular files are warnings, since nothing that a manifest can
// list is lost by them. Returns whether there was nothing else: no folder that could not be
// listed and no file that could not be measured.
bool ReportScanProblems(const ScanProblems& problems, std::ostream& errors);

// The default of -j: the number of processors, at least one.
unsigned DefaultJobs();

// Prints one line on `errors` for every entry of `catalog` that could not be read or kept
// changing while it was read (its digest is empty either way); returns whether there was none.
bool ReportUnreadFiles(const CFileCatalog& catalog, std::ostream& errors);
