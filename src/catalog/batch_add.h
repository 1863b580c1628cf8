// A batch add: many files measured on worker threads and appended to a catalogue in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CFileCatalog;

// A file to add, with the root name and root folder that its entry takes.
struct CPendingFile {
    std::wstring m_strPath;
    std::wstring m_strRootName;
    std::wstring m_strRootFolder;
};

// Adds `files` to `catalog` with the result of AddFile on each in turn (with the catalogue's
// root name and root folder set to the file's): same-path entries replaced, files that
// cannot be measured dropped, the order of `files` kept. The measuring runs on up to `jobs`
// threads (at least one), a bounded number of files ahead of the appending, which stays on
// the calling thread. An exception from measuring or appending a file stops the batch and
// passes to the caller after the workers have ended; the files before it stay added.
// `progress`, when given, is called on the calling thread after each file with the number of
// files handled so far and the bytes of those appended.
void AddFiles(CFileCatalog& catalog, const std::vector<CPendingFile>& files, unsigned jobs,
              const std::function<void(std::size_t files, std::uint64_t bytes)>& progress = {});
