// The FOLDER arguments that `write` and `list` share: checked, then added to a catalogue as
// the window's add-folder command adds them.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "catalog/file_catalog.h"

// The full path of `folder` with "." and ".." resolved by name and no separator at its end
// (but for a root), as the folder picker hands it out: its last component is the root name.
std::wstring NormalizeFolder(const std::wstring& folder);

// Stores in `normalized` each of `folders` normalized, in order. When one is not a folder,
// prints one line naming it on `errors` and returns false.
bool CheckFolders(const std::vector<std::wstring>& folders, std::vector<std::wstring>* normalized,
                  std::ostream& errors);

// Adds each of the normalized `folders` in order, as the window adds them one after the
// other (its root name, then the scan of its tree), measuring on `jobs` threads. When
// `progress` is given, shows the progress line there (see progress_meter.h) and ends it.
void AddFolders(CFileCatalog& catalog, const std::vector<std::wstring>& folders, unsigned jobs,
                std::ostream* progress);

// The default of -j: the number of processors, at least one.
unsigned DefaultJobs();

// Prints one line on `errors` for every entry of `catalog` that could not be read (its
// digest is empty) or changed while it was read; returns whether there was none.
bool ReportUnreadFiles(const CFileCatalog& catalog, std::ostream& errors);
