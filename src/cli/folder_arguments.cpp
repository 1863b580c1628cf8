/*
 * Checks the folders named on the command line, fills a catalogue from them and words what went
 * wrong on the way. AddFolders is the centre: a walk finds files in batches while a pipeline
 * measures the earlier ones and appends them to the catalogue. What the scan had to leave out is
 * collected in ScanProblems, which DescribeScanProblems turns into texts and ReportScanProblems
 * prints. Files that were catalogued without a digest are not among those; ReportUnreadFiles finds
 * them in the catalogue itself, so it belongs after AddFolders.
 */
#include "cli/folder_arguments.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "catalog/folder_lister.h"
#include "catalog/folder_scan.h"
#include "catalog/measuring_pipeline.h"
#include "cli/message_text.h"
#include "cli/progress_meter.h"
#include "cli/walk_ahead.h"
#include "digest/file_md5_stream.h"
#include "framework/file.h"
#include "framework/file_identity.h"
#include "framework/file_system.h"
#include "framework/path.h"
#include "framework/processors.h"
#include "framework/system_error.h"
#include "framework/terminal.h"
#include "framework/text.h"

namespace {

// How many threads list the folders ahead of the walk, at most: listing a folder is quick
// beside handing its files on, and two already keep the walk from waiting.
constexpr unsigned kListingThreads = 2;

// Why the file at `path` could not be measured, as the system tells it now.
std::wstring UnmeasuredReason(const std::wstring& path) {
    // Tries the file again instead of recalling the first error: the identity, then an open for
    // reading, and the first step that fails gives the reason. If the file has changed since the
    // scan, the reason can differ from the original one.
    CFileIdentity identity;
    if (!GetFileIdentity(path, &identity)) {
        return GetSystemErrorText(GetLastError());
    }
    CFile file;
    CFileException error;
    if (!file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyNone, &error)) {
        return GetSystemErrorText(error.m_lOsError);
    }
    file.Close();
    // Reached when both probes succeed, so there is no system error left to quote.
    return L"neither its contents nor its last-write time could be read";
}

// Goes through char8_t because a path built from a std::u8string is read as UTF-8 on every
// platform, while a plain std::string is taken in the native narrow encoding.
std::filesystem::path FsPathOf(const std::wstring& path) {
    const std::string bytes = Utf8FromWide(path);
    return std::u8string(bytes.begin(), bytes.end());
}

std::wstring WidePathOf(const std::filesystem::path& path) {
    const std::u8string bytes = path.u8string();
    return WideFromUtf8(std::string(bytes.begin(), bytes.end()));
}

}  // namespace

// Gives one spelling without "." or "..", and without a trailing separator: "/data/x/../maps/"
// becomes "/data/maps/" and then "/data/maps". lexically_normal works on the text alone and
// resolves no links.
std::wstring NormalizeFolder(const std::wstring& folder) {
    std::filesystem::path path = FsPathOf(GetFullPath(folder)).lexically_normal();
    // A trailing separator shows as an empty file name, and parent_path drops it. A root such as
    // "/" has no relative path and is kept whole.
    if (path.has_relative_path() && !path.has_filename()) {
        path = path.parent_path();
    }
    return WidePathOf(path);
}

// Stops at the first missing folder, when `normalized` holds just the folders before it, so use it
// only after true. It is cleared before `folders` is read and must not be the same vector.
bool CheckFolders(const std::vector<std::wstring>& folders, std::vector<std::wstring>* normalized,
                  std::ostream& errors) {
    normalized->clear();
    for (const std::wstring& folder : folders) {
        if (!IsFolder(folder)) {
            errors << kMessagePrefix << "no such folder: " << MessageText(folder) << "\n";
            return false;
        }
        normalized->push_back(NormalizeFolder(folder));
    }
    return true;
}

// Tests every component of the path as typed, split at "/" and at the platform's separator; the
// folder need not exist.
bool CheckOutputFolderName(const std::wstring& outputFolder, std::ostream& errors) {
    std::size_t start = 0;
    // With <=, an end right after a separator is still visited: "out/" gives "out", then an empty
    // name at start 4, and start 5 ends the loop. substr accepts a start equal to the size.
    while (start <= outputFolder.size()) {
        std::size_t end = outputFolder.find_first_of(std::wstring(L"/") + kPathSeparator, start);
        if (end == std::wstring::npos) {
            end = outputFolder.size();
        }
        const std::wstring name = outputFolder.substr(start, end - start);
        if (IsReservedFileName(name)) {
            errors << kMessagePrefix << "the output folder " << MessageText(outputFolder) << " has "
                   << MessageText(name)
                   << " in its path, a name that Windows keeps for a device and that no "
                      "folder can have: choose another output folder (-o)\n";
            return false;
        }
        start = end + 1;
    }
    return true;
}

namespace {

// The path of `folder` below the folder of identity `top` with "/" between components,
// when `folder` is that folder or lies below it on the path's text or on its links'
// targets; false when it does not.
bool FindBelow(const std::wstring& folder, const CFileIdentity& top, std::wstring* below) {
    // Climbs from the folder to the root, comparing each step's identity with `top`, first on the
    // path as given and then on its resolved form, so a link cannot hide the relation. `below` is
    // left untouched when neither meets `top`.
    std::vector<std::filesystem::path> spellings = {FsPathOf(folder)};
    std::error_code error;
    // canonical needs an existing path. For an output folder yet to be created it sets `error`,
    // and only the given spelling is climbed.
    const std::filesystem::path resolved = std::filesystem::canonical(spellings[0], error);
    if (!error && resolved != spellings[0]) {
        spellings.push_back(resolved);
    }
    for (const std::filesystem::path& spelling : spellings) {
        std::vector<std::wstring> names;
        for (std::filesystem::path at = spelling;; at = at.parent_path()) {
            CFileIdentity identity;
            // A component that does not exist has no identity and is simply passed, so a folder
            // still to be created is recognised by its existing parents.
            if (GetFileIdentity(WidePathOf(at), &identity) && identity == top) {
                below->clear();
                // The names were gathered from the deepest up: for /data/out/new below /data they
                // are "new", "out", and reversed they give "out/new". For `top` itself the result
                // is empty.
                for (auto name = names.rbegin(); name != names.rend(); ++name) {
                    *below += (below->empty() ? L"" : L"/") + *name;
                }
                return true;
            }
            if (!at.has_relative_path() || at.parent_path() == at) {
                break;
            }
            names.push_back(WidePathOf(at.filename()));
        }
    }
    return false;
}

// Whether `excludes` leaves out a folder on the way down `below`, a path below an added
// folder with "/" between components.
bool ExcludesOnTheWay(const CExcludePatterns& excludes, const std::wstring& below) {
    // Tests each prefix as a folder: "a/b/c" is tried as "a", "a/b" and "a/b/c", since excluding a
    // parent leaves out what lies in it. An empty `below`, the added folder itself, matches no
    // pattern.
    for (std::size_t end = below.find(L'/');; end = below.find(L'/', end + 1)) {
        const std::wstring way = below.substr(0, end);
        if (!way.empty() && excludes.IsExcluded(way, true)) {
            return true;
        }
        if (end == std::wstring::npos) {
            return false;
        }
    }
}

}  // namespace

void WarnIfOutputInsideTree(const std::vector<std::wstring>& folders,
                            const std::wstring& outputFolder, const CExcludePatterns& excludes,
                            std::ostream& errors) {
    for (const std::wstring& folder : folders) {
        CFileIdentity top;
        std::wstring below;
        if (GetFileIdentity(folder, &top) && FindBelow(outputFolder, top, &below) &&
            !ExcludesOnTheWay(excludes, below)) {
            errors << kMessagePrefix << "warning: the output folder " << MessageText(outputFolder)
                   << " lies in the added folder " << MessageText(folder)
                   << ": the files that a save writes there are left out of the catalogue, "
                      "but every other file there is catalogued as a file of the tree; give an "
                      "output folder outside it (-o), or leave it out with --exclude\n";
            // One warning is enough, even when the output folder lies in several added folders.
            return;
        }
    }
}

// Walk and measuring overlap, and their callbacks hold references to the locals here. Those locals
// are declared before `walk` and `pipeline`, and so destroyed after them; keep that order.
ScanProblems AddFolders(CFileCatalog& catalog, const std::vector<std::wstring>& folders,
                        unsigned jobs, std::ostream* progress, const CExcludePatterns* excludes,
                        CacheRun* cache, const COwnFiles* own, std::ostream* times) {
    const auto start = std::chrono::steady_clock::now();
    ScanProblems problems;
    CScanExclusion exclusion;
    // Without patterns the callback stays unset and WalkFolder is given no exclusion.
    if (excludes && !excludes->Empty()) {
        exclusion.m_isExcluded = [excludes](std::wstring_view path, bool isFolder) {
            return excludes->IsExcluded(path, isFolder);
        };
    }
    std::optional<CProgressMeter> meter;
    std::size_t foundFiles = 0;
    std::uint64_t foundBytes = 0;
    std::size_t done = 0;
    std::uint64_t doneBytes = 0;
    CMeasuringPipeline::Progress onAppended;
    // The callback needs the pipeline, whose constructor in turn takes the callback. This pointer
    // breaks the circle and has to be set before the first file is added.
    const CMeasuringPipeline* measuring = nullptr;
    if (progress) {
        meter.emplace(*progress, CProgressMeter::Clock::now(), GetStandardErrorColumns);
        onAppended = [&](std::size_t files, std::uint64_t bytes) {
            done = files;
            doneBytes = bytes;
            if (cache) {
                meter->SetFromCache(measuring->FilesFromCache());
            }
            meter->Update(files, bytes);
        };
    }
    // The skips and the exclusion are the walk's until it has ended, which Next tells.
    // The length of each file for the progress totals is read there too.
    const bool lengths = meter.has_value();
    // The walk lists its folders ahead on threads of their own.
    CFolderLister lister(std::min(jobs, kListingThreads));
    CWalkAhead walk([&](const CWalkAhead::OnFile& onFile) {
        const auto withLength = [&](std::wstring path,
                                    const std::shared_ptr<const CPendingRoot>& root) {
            // The program's own files are dropped before their length is read, so they enter
            // neither the totals nor the catalogue.
            if (own && own->Holds(path)) {
                return;
            }
            const std::uint64_t length = lengths ? GetFileLengthOrZero(path) : 0;
            onFile(std::move(path), root, length);
        };
        for (const std::wstring& folder : folders) {
            WalkFolder(folder, GetRootName(folder), withLength, &problems.skipped,
                       exclusion.m_isExcluded ? &exclusion : nullptr, &lister);
        }
    });
    // Read while the walk begins: no file is measured before the pipeline is made.
    if (cache) {
        LoadCache(*cache);
    }
    if (meter) {
        // From the first second on, also while the first files are long and none has ended;
        // after the cache's warnings, which would otherwise share the line with a draw.
        const std::uint64_t readBefore = GetDigestBytesRead();
        // Counts from this moment: if the counter stood at 500 and reads 800 now, 300 bytes are
        // reported.
        meter->StartTicking([readBefore] { return GetDigestBytesRead() - readBefore; });
    }
    // -j 1 reads one file at a time, on this thread; more jobs measure on threads.
    const bool oneFileAtATime = jobs == 1;
    CMeasuringPipeline pipeline(catalog, oneFileAtATime ? 0 : jobs, onAppended,
                                &problems.unmeasured, cache ? &cache->cache : nullptr,
                                oneFileAtATime);
    measuring = &pipeline;
    CWalkAhead::CBatch found;
    while (walk.Next(&found)) {
        for (CWalkAhead::CFound& file : found.m_files) {
            if (meter) {
                foundBytes += file.m_nLength;
                // The totals are provisional while the walk goes on: files of 10 and 30 bytes give
                // (1, 10), then (2, 40). The call after the loop repeats the last pair as final.
                meter->SetTotals(++foundFiles, foundBytes, false);
            }
            pipeline.Add(std::move(file.m_strPath), found.m_root);
        }
        // Measured while the walk finds the next files.
        pipeline.HandOn();
    }
    const auto walked = std::chrono::steady_clock::now();
    // Next has returned false, so the walk no longer changes these counts.
    problems.excludedFiles = exclusion.m_nFiles;
    problems.excludedFolders = exclusion.m_nFolders;
    if (meter) {
        meter->SetTotals(foundFiles, foundBytes, true);
    }
    // Comes before the cache counts, the last progress line and the measuring time, which are all
    // to cover the files still in the pipeline.
    pipeline.Finish();
    if (cache) {
        cache->fromCache = pipeline.FilesFromCache();
        // Whatever did not come from the cache: 10 handled with 7 from the cache leave 3.
        cache->read = pipeline.FilesHandled() - cache->fromCache;
    }
    if (meter) {
        meter->Finish(done, doneBytes);
    }
    if (times) {
        // The measuring runs beside the walk: both count from the start.
        PrintPhaseTime(*times, "walk", walked - start);
        PrintPhaseTime(*times, "measure", std::chrono::steady_clock::now() - start);
    }
    return problems;
}

// Formats apart from the stream, whose precision and flags stay as they were. 1234 ms prints as
// "1.234 s".
void PrintPhaseTime(std::ostream& times, const char* phase,
                    std::chrono::steady_clock::duration took) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", std::chrono::duration<double>(took).count());
    times << kMessagePrefix << "time: " << phase << " " << text << " s\n";
}

// Takes ownership and keeps the catalogue allocated, so its destructor never runs. Each call adds
// to the memory held, and nothing guards the vector against calls from two threads at once.
void LeaveToProcessEnd(std::unique_ptr<CFileCatalog> catalog) {
    // Never destroyed, not even at the exit.
    static auto* const kept = new std::vector<std::unique_ptr<CFileCatalog>>();
    kept->push_back(std::move(catalog));
}

// Skips come first, then unmeasured files, each in the order recorded. The leading flag marks a
// mere warning. A new skip reason needs its own case, or it yields no text and ReportScanProblems
// does not count it.
std::vector<ScanProblemText> DescribeScanProblems(const ScanProblems& problems) {
    std::vector<ScanProblemText> texts;
    for (const CScanSkip& skip : problems.skipped) {
        switch (skip.m_reason) {
            case CScanSkip::notRegularFile:
                texts.push_back({true, skip.m_strPath,
                                 L"skipped " + skip.m_strPath +
                                     L": not a regular file (a FIFO, socket or device)"});
                break;
            case CScanSkip::loop:
                texts.push_back({true, skip.m_strPath,
                                 L"skipped " + skip.m_strPath +
                                     L": a link to a folder that is being walked already; "
                                     L"its files are catalogued once"});
                break;
            case CScanSkip::folderNotListed:
                texts.push_back({false, skip.m_strPath,
                                 L"skipped " + skip.m_strPath + L": the folder cannot be listed: " +
                                     GetSystemErrorText(skip.m_dwError)});
                break;
        }
    }
    // UnmeasuredReason goes back to the disk for each path, so calling this twice can give
    // different texts.
    for (const std::wstring& path : problems.unmeasured) {
        texts.push_back(
            {false, path,
             L"skipped " + path + L": it cannot be measured: " + UnmeasuredReason(path)});
    }
    return texts;
}

// True when there are no problems or only warnings. One real problem makes it false for good, but
// the loop still prints the rest.
bool ReportScanProblems(const ScanProblems& problems, std::ostream& errors) {
    bool complete = true;
    for (const ScanProblemText& problem : DescribeScanProblems(problems)) {
        errors << kMessagePrefix << (problem.warning ? "warning: " : "")
               << MessageText(problem.text) << "\n";
        complete = complete && problem.warning;
    }
    return complete;
}

// Passed to AddFolders, a result of 1 means reading on the calling thread.
unsigned DefaultJobs() {
    return UsableProcessorCount();
}

bool ReportUnreadFiles(const CFileCatalog& catalog, std::ostream& errors) {
    bool allRead = true;
    for (const CFileEntry* entry : catalog.Entries()) {
        // Tested before the empty digest, since such a file has an empty digest as well and would
        // otherwise be reported as unreadable.
        if (entry->m_bKeptChanging) {
            errors << kMessagePrefix << MessageText(entry->m_strFilePath)
                   << " kept changing while it was read " << CFileEntry::kMaxReads
                   << " times: its digest is left empty\n";
            allRead = false;
        } else if (entry->m_strMD5.empty()) {
            errors << kMessagePrefix << "cannot read " << MessageText(entry->m_strFilePath)
                   << ": its digest is left empty\n";
            allRead = false;
        }
    }
    return allRead;
}
