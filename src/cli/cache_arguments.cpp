/*
 * Checks that a path may serve as a run's digest cache, then loads, saves and reports on that
 * cache. NewCacheRun has to come first, since it fills the CacheRun that the other functions work
 * on. That run keeps a pointer to the caller's error stream, so the stream must outlive it.
 * Trouble while loading or saving ends in a warning, and only NewCacheRun can tell the caller to
 * stop.
 */
#include "cli/cache_arguments.h"

#include "cli/folder_arguments.h"
#include "cli/message_text.h"
#include "cli/own_files.h"
#include "framework/file_identity.h"
#include "framework/path.h"

namespace {

// Whether the paths `a` and `b` name one file: by their full paths, or by identity.
bool IsSameFile(const std::wstring& a, const std::wstring& b) {
    CFileIdentity first;
    CFileIdentity second;
    // Identities are read only when the paths differ. Both reads must succeed, so two files
    // without a readable identity do not match through their default values.
    return IsSamePath(NormalizeFolder(a), NormalizeFolder(b)) ||
           (GetFileIdentity(a, &first) && GetFileIdentity(b, &second) && first == second);
}

// Whether a save writes a file of the path `file` into the full path `outputFolder`.
bool IsReleaseFile(const std::wstring& file, const std::wstring& outputFolder) {
    COwnFiles release;
    release.AddOutputFolder(outputFolder, nullptr);
    return release.Holds(NormalizeFolder(file));
}

// The warning for the cache file `file` that is not used, with `reason`.
void WarnIgnored(const std::wstring& file, const std::wstring& reason, std::ostream& errors) {
    errors << kMessagePrefix << "warning: the cache " << MessageText(file)
           << " is ignored, and every file is read: " << MessageText(reason) << "\n";
}

}  // namespace

bool NewCacheRun(const std::optional<std::wstring>& file, const std::wstring* outputFolder,
                 const std::optional<std::wstring>& settingsFile, std::ostream& errors,
                 std::optional<CacheRun>* run) {
    // Emptied first, so every early return leaves no cache; a result of true therefore does not
    // mean that `run` holds one.
    run->reset();
    if (!file) {
        return true;
    }
    std::wstring reason;
    const CDigestCache::PathUse use = CDigestCache::ExaminePath(*file, &reason);
    if (use == CDigestCache::PathUse::unreadable) {
        WarnIgnored(*file, reason, errors);
        return true;
    }
    // A usable path can still be refused: either check below sets `reason` and falls through to
    // the error after this block.
    if (use == CDigestCache::PathUse::usable) {
        if (settingsFile && IsSameFile(*file, *settingsFile)) {
            reason = L"it is the settings file";
        } else if (outputFolder && IsReleaseFile(*file, *outputFolder)) {
            reason = L"a save writes that name into the output folder";
        } else {
            // LoadCache and SaveCache dereference `errors` unchecked, so it is set together with
            // the file.
            run->emplace().file = *file;
            (*run)->errors = &errors;
            return true;
        }
    }
    errors << kMessagePrefix << "the cache " << MessageText(*file)
           << " cannot be used, and nothing was done: " << MessageText(reason)
           << "; give the path of a cache file of its own (--cache)\n";
    return false;
}

void LoadCache(CacheRun& run) {
    std::wstring reason;
    if (run.cache.Load(run.file, &reason) == CDigestCache::Loaded::ignored) {
        WarnIgnored(run.file, reason, *run.errors);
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
    // Only a count of 1 takes the singular: "1 file from the cache, 0 read", but "0 files from the
    // cache, 9 read".
    return std::to_string(run.fromCache) + (run.fromCache == 1 ? " file" : " files") +
           " from the cache, " + std::to_string(run.read) + " read";
}
