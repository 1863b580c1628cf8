// A batch add: many files measured on worker threads and appended to a catalogue in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CFileCatalog;

// The added folder that files were found in, shared by all of them.
struct CPendingRoot {
    std::wstring m_strRootName;
    // Full path of the folder; empty for files added on their own.
    std::wstring m_strRootFolder;
};

// A file to add, with the root its entry takes.
struct CPendingFile {
    std::wstring m_strPath;
    std::shared_ptr<const CPendingRoot> m_root;
};

// Adds `files` to `catalog` with the result of AddFile on each in turn (with the catalogue's
// root name and root folder set to the file's): same-path entries replaced, files that
// cannot be measured dropped, the order of `files` kept, each entry as CFileEntry::Load
// would measure it. The batch takes the files' paths over, to keep one copy of each.
//
// The measuring runs on up to `jobs` threads (at least one), each digesting many files at
// once through its own CMD5Lanes (the active engine), a bounded number of files ahead of
// the appending, which stays on the calling thread; memory does not grow with the files'
// sizes. Long files go to the thread with the fewest bytes of long files left to digest.
// An exception from measuring or appending a file stops the batch and passes to the caller
// after the workers have ended; the files before it stay added. `progress`, when given, is
// called on the calling thread after each file with the number of files handled so far and
// the bytes of those appended. `unmeasured`, when given, receives the path of each file
// that was dropped because it could not be measured.
void AddFiles(CFileCatalog& catalog, std::vector<CPendingFile> files, unsigned jobs,
              const std::function<void(std::size_t files, std::uint64_t bytes)>& progress = {},
              std::vector<std::wstring>* unmeasured = nullptr);
