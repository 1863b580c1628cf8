// --cache FILE of `write` and `list`: the digest cache loaded before the folders are added,
// its use told, and the cache of this run written after.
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
    // The files that came from the cache, and those that were read.
    std::size_t fromCache = 0;
    std::size_t read = 0;
};

// The run's cache, loaded from `file`; none when no file is given. A missing file is the
// first run's and says nothing; one that cannot be read or is damaged gets one warning on
// `errors`, and the run reads every file.
std::optional<CacheRun> LoadCache(const std::optional<std::wstring>& file, std::ostream& errors);

// Writes the cache of `run` to its file; one warning on `errors` when it cannot.
void SaveCache(CacheRun& run, std::ostream& errors);

// "12 files from the cache, 3 read".
std::string DescribeCacheUse(const CacheRun& run);
