// --cache FILE of `write` and `list`: the digest cache loaded while the folders' walk
// begins, its use told, and the cache of this run written after.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

#include "catalog/digest_cache.h"

// A run's digest cache and what it gave.
struct CacheRun {
    CDigestCache cache;
    std::wstring file;
    // Where the warnings about the cache file go.
    std::ostream* errors = nullptr;
    // The files that came from the cache, and those that were read.
    std::size_t fromCache = 0;
    std::size_t read = 0;
};

// Makes in `run` the run's cache for `file`, not read yet (see LoadCache), its warnings
// going to `errors`; none when no file is given. Make it before any file is examined: the
// files it remembers are trusted next time only when unchanged since this moment (see
// CDigestCache). Returns false, with one line on `errors`, when `file` may not be used:
// it is not a cache (see CDigestCache::ExaminePath), or it is the settings file
// `settingsFile`, or one of the files that a save uses in the output folder `outputFolder`
// (when given, a full path), by path or through a link; the command then does nothing. A
// file that cannot be read to tell gets one warning, and the run goes on without a cache.
bool NewCacheRun(const std::optional<std::wstring>& file, const std::wstring* outputFolder,
                 const std::optional<std::wstring>& settingsFile, std::ostream& errors,
                 std::optional<CacheRun>* run);

// Reads the cache file of `run`. A missing file is the first run's and says nothing; one
// that cannot be read or is damaged gets one warning, and the run reads every file.
void LoadCache(CacheRun& run);

// Writes the cache of `run` to its file; one warning when it cannot.
void SaveCache(CacheRun& run);

// "12 files from the cache, 3 read".
std::string DescribeCacheUse(const CacheRun& run);
