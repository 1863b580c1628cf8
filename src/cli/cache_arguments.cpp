/*
 * Makes one run's digest cache, loads and saves it, and words its use; a failed load or save
 * becomes a warning on the run's stream, not a result the caller must handle.
 */
#include "cli/cache_arguments.h"

#include "cli/message_text.h"

std::optional<CacheRun> NewCacheRun(const std::optional<std::wstring>& file, std::ostream& errors) {
    std::optional<CacheRun> run;
    if (file) {
        run.emplace().file = *file;
        // Only the address is kept, so the stream must outlive the run.
        run->errors = &errors;
    }
    return run;
}

void LoadCache(CacheRun& run) {
    std::wstring reason;
    if (run.cache.Load(run.file, &reason) == CDigestCache::Loaded::ignored) {
        *run.errors << kMessagePrefix << "warning: the cache " << MessageText(run.file)
                    << " is ignored, and every file is read: " << MessageText(reason) << "\n";
    }
}

void SaveCache(CacheRun& run) {
    std::wstring reason;
    if (!run.cache.Save(run.file, &reason)) {
        *run.errors << kMessagePrefix << "warning: cannot write the cache " << MessageText(run.file)
                    << ": " << MessageText(reason) << "; the next run reads every file\n";
    }
}

std::string DescribeCacheUse(const CacheRun& run) {
    // Only exactly 1 takes the singular: 0 gives "0 files from the cache, 9 read".
    return std::to_string(run.fromCache) + (run.fromCache == 1 ? " file" : " files") +
           " from the cache, " + std::to_string(run.read) + " read";
}
