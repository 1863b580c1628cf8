#include "cli/cache_arguments.h"

#include "cli/message_text.h"

std::optional<CacheRun> LoadCache(const std::optional<std::wstring>& file, std::ostream& errors) {
    std::optional<CacheRun> run;
    if (!file) {
        return run;
    }
    run.emplace().file = *file;
    std::wstring reason;
    if (run->cache.Load(*file, &reason) == CDigestCache::Loaded::ignored) {
        errors << kMessagePrefix << "warning: the cache " << MessageText(*file)
               << " is ignored, and every file is read: " << MessageText(reason) << "\n";
    }
    return run;
}

void SaveCache(CacheRun& run, std::ostream& errors) {
    std::wstring reason;
    if (!run.cache.Save(run.file, &reason)) {
        errors << kMessagePrefix << "warning: cannot write the cache " << MessageText(run.file)
               << ": " << MessageText(reason) << "; the next run reads every file\n";
    }
}

std::string DescribeCacheUse(const CacheRun& run) {
    return std::to_string(run.fromCache) + (run.fromCache == 1 ? " file" : " files") +
           " from the cache, " + std::to_string(run.read) + " read";
}
