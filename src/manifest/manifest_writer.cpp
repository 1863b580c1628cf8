#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "catalog/file_catalog.h"
#include "digest/md5.h"
#include "framework/file.h"
#include "framework/file_system.h"
#include "framework/folder_lock.h"
#include "framework/path.h"
#include "framework/run_id.h"
#include "manifest/manifest_names.h"
#include "manifest/manifest_sink.h"
#include "manifest/save_names.h"
#include "manifest/save_options.h"
#include "manifest/save_recovery.h"
#include "manifest/save_report.h"
#include "manifest/save_rules.h"
#include "manifest/staged_files.h"

namespace {

constexpr std::string_view kManifestHead = "{\"FileList\":[\r\n";
constexpr std::string_view kManifestTail = "]}";
// What a manifest's text is given room for per element: an element of an MD5, a length and
// a name, folder and URL of common lengths is about 200 bytes.
constexpr std::size_t kElementRoom = 320;
// The most elements that the manifests composed at once may hold together: about 64 MiB of
// text, so that large trees do not hold several large manifests beside their catalogue.
constexpr std::size_t kWaveElements = (std::size_t{64} << 20) / kElementRoom;
// What a manifest's text is written in: large pieces, so that a manifest of many small
// elements costs few system calls. One of more than kStreamedManifestElements elements is
// written a piece at a time as it is composed.
constexpr std::size_t kWritePiece = 256 * 1024;
// How many elements of a manifest composed in memory are composed at a time, on one thread:
// the manifests composed at once are cut into such slices, so that every thread has work
// however few manifests there are.
constexpr std::size_t kSliceElements = 1024;

// The entries of one kind, in catalogue order.
struct KindGroup {
    std::wstring kind;
    std::vector<CFileEntry*> entries;
};

// Whether the version file can carry `kind` so that a reader gets it back exactly: no
// control character, no blank at either end, no quotes around it.
bool IsFaithfulProfileValue(std::wstring_view kind) {
    for (const wchar_t c : kind) {
        if (c < 0x20 || c == 0x7F) {
            return false;
        }
    }
    if (kind.front() == L' ' || kind.back() == L' ') {
        return false;
    }
    return !(kind.size() >= 2 && (kind.front() == L'"' || kind.front() == L'\'') &&
             kind.back() == kind.front());
}

// How often a save that waits for the folder's lock tries again.
constexpr auto kLockPollInterval = std::chrono::milliseconds(20);

// Thrown out of the composition when the save is asked to stop.
struct SaveInterrupted {};

// Calls `work` with each index below `count`, on up to `threads` threads at once, or on the
// calling thread alone when `threads` is 1 or there is one index: the window, which runs on
// one thread, composes and forces its files to the disk there. The first exception passes
// on once every thread has stopped.
void ForEachIndex(std::size_t count, unsigned threads,
                  const std::function<void(std::size_t)>& work) {
    if (threads <= 1 || count <= 1) {
        for (std::size_t i = 0; i < count; ++i) {
            work(i);
        }
        return;
    }
    std::atomic<std::size_t> next = 0;
    std::mutex mutex;
    std::exception_ptr failure;
    const auto run = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            try {
                work(i);
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex);
                failure = failure ? failure : std::current_exception();
                next = count;
            }
        }
    };
    {
        std::vector<std::jthread> workers;
        try {
            for (std::size_t i = 1; i < std::min<std::size_t>(threads, count); ++i) {
                workers.emplace_back(run);
            }
        } catch (const std::system_error&) {
            // The threads started, this one included, do the work.
        }
        run();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// The manifests as staged files in a folder, put in place only when all were written. Each
// file's text is written in pieces of kWritePiece bytes. With one thread, the files are
// forced to the disk together when kMaxUnflushed of them are closed and in Flush. With
// threads, each file is forced on a thread of its own as soon as it is closed, while the
// next ones are written, up to `threads` files at once (threads that wait on the disk);
// what that finds surfaces at the same two points. Either way the disk's waits overlap
// instead of adding up. A write error surfaces at the write of a piece or, for one found
// when the file is forced to the disk, there. Between files and between pieces it asks
// whether the save should stop, and throws SaveInterrupted when it should.
class CStagedSink : public CManifestSink {
  public:
    CStagedSink(CStagedFiles& staged, const std::function<bool()>& isInterrupted, unsigned threads)
        : m_staged(staged), m_isInterrupted(isInterrupted), m_nThreads(threads) {}

    bool Create(const std::wstring& fileName, const std::vector<CFileEntry*>&,
                DWORD* osError) override {
        CheckInterrupted();
        CFileException error;
        m_file = std::make_unique<CFile>();
        if (m_file->Open(m_staged.Add(fileName).c_str(), CFile::modeCreateNew | CFile::modeWrite,
                         &error)) {
            return true;
        }
        *osError = error.m_lOsError;
        return false;
    }
    void Write(std::string_view bytes) override {
        for (std::size_t start = 0; start < bytes.size(); start += kWritePiece) {
            CheckInterrupted();
            const std::string_view piece = bytes.substr(start, kWritePiece);
            m_file->Write(piece.data(), static_cast<UINT>(piece.size()));
        }
    }
    void Close() override {
        CheckInterrupted();
        if (!(m_nThreads > 1 && StartFlushing())) {
            m_unflushed.push_back(std::move(m_file));
        }
        if (++m_nClosed >= kMaxUnflushed) {
            Flush();
        }
    }

    // Forces every file closed so far to the disk and closes it; the first failure, in the
    // order the files were closed, passes.
    void Flush() {
        while (!m_flushing.empty()) {
            EndOldestFlushing();
        }
        m_nClosed = 0;
        if (m_flushError) {
            std::rethrow_exception(std::exchange(m_flushError, nullptr));
        }
        ForEachIndex(m_unflushed.size(), m_nThreads, [&](std::size_t i) {
            m_unflushed[i]->Flush();
            m_unflushed[i]->Close();
        });
        m_unflushed.clear();
    }

    // Throws SaveInterrupted when the save is asked to stop.
    void CheckInterrupted() const {
        if (m_isInterrupted && m_isInterrupted()) {
            throw SaveInterrupted();
        }
    }

  private:
    // A closed file being forced to the disk on a thread of its own, and what that threw.
    struct CFlushing {
        std::unique_ptr<CFile> m_file;
        std::exception_ptr m_error;
        std::jthread m_thread;
    };

    // How many written files may wait to be forced to the disk, each holding a handle.
    static constexpr std::size_t kMaxUnflushed = 64;

    // Starts forcing the file just written to the disk on a thread of its own, once fewer
    // than m_nThreads are; false, with the file still m_file, when no thread can start.
    bool StartFlushing() {
        if (m_flushing.size() >= m_nThreads) {
            EndOldestFlushing();
        }
        auto flushing = std::make_unique<CFlushing>();
        CFlushing& started = *flushing;
        started.m_file = std::move(m_file);
        try {
            started.m_thread = std::jthread([&started] {
                try {
                    started.m_file->Flush();
                    started.m_file->Close();
                } catch (...) {
                    started.m_error = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            m_file = std::move(started.m_file);
            return false;
        }
        m_flushing.push_back(std::move(flushing));
        return true;
    }

    // Waits for the oldest file being forced to the disk, keeping what it threw for Flush
    // unless an older file's failure is kept already.
    void EndOldestFlushing() {
        CFlushing& oldest = *m_flushing.front();
        oldest.m_thread.join();
        m_flushError = m_flushError ? m_flushError : oldest.m_error;
        m_flushing.pop_front();
    }

    CStagedFiles& m_staged;
    const std::function<bool()>& m_isInterrupted;
    const unsigned m_nThreads;
    std::unique_ptr<CFile> m_file;
    std::vector<std::unique_ptr<CFile>> m_unflushed;
    // The files closed since the last Flush, and the first failure found in forcing them.
    std::size_t m_nClosed = 0;
    std::exception_ptr m_flushError;
    // The files being forced on threads, oldest first. Declared last, so that the threads
    // end before anything they use is destroyed.
    std::deque<std::unique_ptr<CFlushing>> m_flushing;
};

// One manifest composed: its text in pieces, in order, when it was composed in memory, its
// MD5, and what composing it found.
struct CComposed {
    std::vector<std::string> pieces;
    std::wstring md5;
    // The paths of the entries whose own texts had a character replaced.
    std::vector<std::wstring> replacedTexts;
};

CSaveReport::Failure CannotWrite(std::wstring fileName, DWORD osError) {
    CSaveReport::Failure failure;
    failure.strFileName = std::move(fileName);
    failure.reason = CSaveReport::cannotWrite;
    failure.dwOsError = osError;
    return failure;
}

// Splits `entries` into those without a kind and the groups of each kind, kinds in order of
// first appearance.
void GroupByKind(const std::list<CFileEntry*>& entries, std::vector<CFileEntry*>* general,
                 std::vector<KindGroup>* kinds) {
    std::unordered_map<std::wstring, size_t> index;
    // The files of a folder come one after another: the kind is looked up once for them.
    const std::wstring* lastFolder = nullptr;
    std::vector<CFileEntry*>* group = nullptr;
    for (CFileEntry* entry : entries) {
        if (!lastFolder || entry->m_strRelativeDir != *lastFolder) {
            lastFolder = &entry->m_strRelativeDir;
            std::wstring kind = CFileCatalog::GetKindName(entry->m_strRelativeDir);
            if (kind.empty()) {
                group = general;
            } else {
                const auto [found, added] = index.try_emplace(kind, kinds->size());
                if (added) {
                    kinds->push_back({std::move(kind), {}});
                }
                group = &(*kinds)[found->second].entries;
            }
        }
        group->push_back(entry);
    }
    // The lists last until every manifest is composed, the save's peak on a large tree: the
    // room they grew beyond their entries would add to it.
    general->shrink_to_fit();
    for (KindGroup& group : *kinds) {
        group.entries.shrink_to_fit();
    }
}

// The hash of the path below its root ("app/a.txt") of `entry`: FNV-1a over its folder and
// then its name, so that the path need not be built.
std::uint64_t HashOfPath(const CFileEntry* entry) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const std::wstring* part : {&entry->m_strRelativeDir, &entry->m_strFileName}) {
        for (const wchar_t c : *part) {
            hash = (hash ^ static_cast<std::uint64_t>(c)) * 1099511628211ull;
        }
    }
    return hash;
}

// Whether `a` and `b` have one path below their roots, compared as the joined texts.
bool HaveSamePath(const CFileEntry* a, const CFileEntry* b) {
    const std::wstring& dirA = a->m_strRelativeDir;
    const std::wstring& dirB = b->m_strRelativeDir;
    if (dirA.size() + a->m_strFileName.size() != dirB.size() + b->m_strFileName.size()) {
        return false;
    }
    const auto at = [](const CFileEntry* entry, std::size_t i) {
        const std::size_t dir = entry->m_strRelativeDir.size();
        return i < dir ? entry->m_strRelativeDir[i] : entry->m_strFileName[i - dir];
    };
    for (std::size_t i = 0; i < dirA.size() + a->m_strFileName.size(); ++i) {
        if (at(a, i) != at(b, i)) {
            return false;
        }
    }
    return true;
}

// The folders and names below their roots ("app/a.txt") that two or more of `entries`
// share, each once, in the order of the entries that first hold them. An entry that could
// not be opened has no name and is reported as unread instead.
std::vector<std::wstring> FindSharedPaths(const std::list<CFileEntry*>& entries) {
    // Entries sorted by their path's hash, catalogue order kept among equal hashes, so that
    // no path need be held at all.
    std::vector<const CFileEntry*> byOrder;
    byOrder.reserve(entries.size());
    for (const CFileEntry* entry : entries) {
        if (!entry->m_strFileName.empty()) {
            byOrder.push_back(entry);
        }
    }
    std::vector<std::pair<std::uint64_t, std::size_t>> hashes;
    hashes.reserve(byOrder.size());
    for (std::size_t i = 0; i < byOrder.size(); ++i) {
        hashes.emplace_back(HashOfPath(byOrder[i]), i);
    }
    std::sort(hashes.begin(), hashes.end());
    std::vector<std::size_t> firstHolders;
    for (std::size_t run = 0; run < hashes.size();) {
        std::size_t end = run + 1;
        while (end < hashes.size() && hashes[end].first == hashes[run].first) {
            ++end;
        }
        // Within a run of one hash, each path found again is noted once, at its first holder.
        std::vector<bool> noted(end - run > 1 ? end - run : 0, false);
        for (std::size_t i = run; i + 1 < end; ++i) {
            if (noted[i - run]) {
                continue;
            }
            bool shared = false;
            for (std::size_t j = i + 1; j < end; ++j) {
                if (!noted[j - run] &&
                    HaveSamePath(byOrder[hashes[i].second], byOrder[hashes[j].second])) {
                    noted[j - run] = true;
                    shared = true;
                }
            }
            if (shared) {
                firstHolders.push_back(hashes[i].second);
            }
        }
        run = end;
    }
    std::sort(firstHolders.begin(), firstHolders.end());
    std::vector<std::wstring> shared;
    for (const std::size_t i : firstHolders) {
        shared.push_back(byOrder[i]->m_strRelativeDir + byOrder[i]->m_strFileName);
    }
    return shared;
}

}  // namespace

bool CFileCatalog::ComposeManifests(CManifestSink& sink, CSaveReport& result, unsigned threads) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    result.m_sharedPaths = FindSharedPaths(m_entries);
    result.m_strCodePage = m_codePage.GetName();
    result.m_strUrlPrefix = GetUrlPrefix(m_strRootName);
    if (!m_entries.empty()) {
        m_codePage.FromWide(result.m_strUrlPrefix, &result.m_bUrlPrefixReplaced);
    }
    std::vector<CFileEntry*> general;
    std::vector<KindGroup> kinds;
    GroupByKind(m_entries, &general, &kinds);

    // Kinds whose manifest would be another's file or a device, or whose name cannot be
    // written exactly, are refused; their entries go nowhere else.
    std::unordered_map<std::wstring, std::wstring> fileOwners;
    fileOwners.emplace(FileNameKey(ManifestFileName(kGeneralKind)), ManifestFileName(kGeneralKind));
    std::vector<std::pair<const KindGroup*, std::string>> accepted;
    for (const KindGroup& group : kinds) {
        CSaveReport::Failure refusal;
        refusal.strFileName = ManifestFileName(group.kind);
        refusal.nEntries = group.entries.size();
        if (!m_codePage.CarriesExactly(group.kind) || !IsFaithfulProfileValue(group.kind)) {
            refusal.reason = CSaveReport::kindNotRepresentable;
            refusal.strCodePage = m_codePage.GetName();
            result.m_failures.push_back(std::move(refusal));
            continue;
        }
        if (IsReservedFileName(refusal.strFileName)) {
            refusal.reason = CSaveReport::kindNameReserved;
            result.m_failures.push_back(std::move(refusal));
            continue;
        }
        auto [owner, added] =
            fileOwners.try_emplace(FileNameKey(refusal.strFileName), refusal.strFileName);
        if (!added) {
            refusal.reason = CSaveReport::kindNameTaken;
            refusal.strOtherFileName = owner->second;
            result.m_failures.push_back(std::move(refusal));
            continue;
        }
        accepted.emplace_back(&group, m_codePage.FromWide(group.kind));
    }

    // The manifests in the order they are written: each kind's, then 0.json.
    struct CManifest {
        std::wstring kind;
        const std::vector<CFileEntry*>* entries;
        std::string kindText;
    };
    std::vector<CManifest> manifests;
    for (const auto& [group, kindText] : accepted) {
        manifests.push_back({group->kind, &group->entries, kindText});
    }
    manifests.push_back({std::wstring(kGeneralKind), &general, m_codePage.FromWide(kGeneralKind)});

    // Appends to `text` the element of entries[i], after a comma unless it is the manifest's
    // first, setting the entry's URL (FormatJsonElement), and notes the entry's path in
    // `replacedTexts` when its own texts had a character replaced. `element` is room that
    // the caller keeps from one element to the next. Each entry is in one manifest only, so
    // that threads composing different elements touch different entries; the catalogue
    // itself stays locked.
    const auto appendElement = [&](const std::vector<CFileEntry*>& entries, std::size_t i,
                                   std::string& element, std::string& text,
                                   std::vector<std::wstring>& replacedTexts) {
        bool replaced = false;
        FormatJsonElement(entries[i], &element, m_strRootName, &replaced);
        if (replaced) {
            replacedTexts.push_back(entries[i]->m_strFilePath);
        }
        if (i > 0) {
            text += ",";
        }
        text += element;
    };
    // Composes a large manifest into the sink a piece at a time as it grows, and takes the
    // MD5 of its text.
    const auto composeStreamed = [&](const std::vector<CFileEntry*>& entries, CComposed* composed) {
        CMD5 md5;
        std::string bytes;
        // Writes the first `count` bytes of the text and takes them out of it.
        const auto spill = [&](std::size_t count) {
            const std::string_view written(bytes.data(), count);
            UpdateMD5(md5, written);
            sink.Write(written);
            bytes.erase(0, count);
        };
        // Room for a piece and one more element, so that the text is seldom copied as it
        // grows.
        bytes.reserve(kWritePiece + kElementRoom);
        bytes.assign(kManifestHead);
        std::string element;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            appendElement(entries, i, element, bytes, composed->replacedTexts);
            if (bytes.size() >= kWritePiece) {
                spill(kWritePiece);
            }
        }
        bytes += kManifestTail;
        spill(bytes.size());
        composed->md5 = md5.Final();
    };
    // Composes the manifests `wave` in memory, on up to `threads` threads at once, a slice
    // of kSliceElements elements at a time.
    const auto composeInMemory = [&](const CManifest* wave, std::size_t count,
                                     std::vector<CComposed>* composed) {
        struct CSlice {
            std::size_t manifest = 0;
            std::size_t begin = 0;
            std::size_t end = 0;
            std::vector<std::wstring> replacedTexts;
        };
        std::vector<CSlice> slices;
        composed->resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t elements = wave[i].entries->size();
            // A manifest without elements still has a slice, for its head and tail.
            const std::size_t pieces =
                std::max<std::size_t>(1, (elements + kSliceElements - 1) / kSliceElements);
            (*composed)[i].pieces.resize(pieces);
            for (std::size_t piece = 0; piece < pieces; ++piece) {
                slices.push_back({i,
                                  piece * kSliceElements,
                                  std::min(elements, (piece + 1) * kSliceElements),
                                  {}});
            }
        }
        ForEachIndex(slices.size(), threads, [&](std::size_t k) {
            CSlice& slice = slices[k];
            const std::vector<CFileEntry*>& entries = *wave[slice.manifest].entries;
            std::string& text = (*composed)[slice.manifest].pieces[slice.begin / kSliceElements];
            // Room for elements of common sizes, so that the text is seldom copied as it
            // grows; room never written takes no memory.
            text.reserve(kManifestHead.size() + kManifestTail.size() +
                         (slice.end - slice.begin) * kElementRoom);
            if (slice.begin == 0) {
                text.assign(kManifestHead);
            }
            std::string element;
            for (std::size_t i = slice.begin; i < slice.end; ++i) {
                appendElement(entries, i, element, text, slice.replacedTexts);
            }
            if (slice.end == entries.size()) {
                text += kManifestTail;
            }
        });
        for (CSlice& slice : slices) {
            std::vector<std::wstring>& replaced = (*composed)[slice.manifest].replacedTexts;
            replaced.insert(replaced.end(), std::make_move_iterator(slice.replacedTexts.begin()),
                            std::make_move_iterator(slice.replacedTexts.end()));
        }
    };
    // Takes the MD5 of each manifest `composed` in memory, a manifest a thread, on up to
    // `threads` threads.
    const auto digestInMemory = [&](std::vector<CComposed>& composed, unsigned threads) {
        ForEachIndex(composed.size(), threads, [&](std::size_t i) {
            CMD5 md5;
            for (const std::string& piece : composed[i].pieces) {
                UpdateMD5(md5, piece);
            }
            composed[i].md5 = md5.Final();
        });
    };

    std::string version = "[VersionInfo]\r\n";
    int number = 0;
    const auto addPair = [&](std::string_view kindText, const std::wstring& md5) {
        const std::string n = std::to_string(++number);
        version += "KindID_" + n + "=" + std::string(kindText) + "\r\n";
        version += "MD5_" + n + "=" + m_codePage.FromWide(md5) + "\r\n";
    };
    // Starts a file in the sink; false, with the failure reported, when it cannot be.
    const auto create = [&](const std::wstring& fileName, const std::vector<CFileEntry*>& entries) {
        DWORD osError = 0;
        if (sink.Create(fileName, entries, &osError)) {
            return true;
        }
        result.m_failures.push_back(CannotWrite(fileName, osError));
        return false;
    };
    const auto createManifest = [&](const CManifest& manifest) {
        return create(ManifestFileName(manifest.kind), *manifest.entries);
    };
    // Ends a manifest whose text the sink has, with what composing it found; its pair in
    // the version file is added once its MD5 is taken.
    const auto close = [&](const CComposed& composed) {
        sink.Close();
        result.m_replacedTexts.insert(result.m_replacedTexts.end(), composed.replacedTexts.begin(),
                                      composed.replacedTexts.end());
    };
    // A large manifest is composed alone, into the sink as it goes. The others are composed
    // in memory, as many at once as there are threads within kWaveElements, their elements
    // shared out among the threads, then handed to the sink in order; one at a time when
    // there is one thread. Such a manifest is composed before it is created, so that when it
    // cannot be, the entries of the manifests composed with it have their URLs set all the
    // same.
    const auto isLarge = [&](std::size_t i) {
        return manifests[i].entries->size() > kStreamedManifestElements;
    };
    for (std::size_t first = 0, count = 0; first < manifests.size(); first += count) {
        count = 1;
        if (isLarge(first)) {
            if (!createManifest(manifests[first])) {
                return false;
            }
            CComposed composed;
            composeStreamed(*manifests[first].entries, &composed);
            close(composed);
            addPair(manifests[first].kindText, composed.md5);
            continue;
        }
        std::size_t elements = manifests[first].entries->size();
        while (count < threads && first + count < manifests.size() && !isLarge(first + count) &&
               elements + manifests[first + count].entries->size() <= kWaveElements) {
            elements += manifests[first + count].entries->size();
            ++count;
        }
        std::vector<CComposed> composed;
        composeInMemory(&manifests[first], count, &composed);
        // With threads, the MD5s are taken beside the writing, which does not need them: only
        // the version file does.
        std::exception_ptr digestFailure;
        std::optional<std::jthread> digests;
        try {
            if (threads > 1) {
                digests.emplace([&] {
                    try {
                        digestInMemory(composed, threads - 1);
                    } catch (...) {
                        digestFailure = std::current_exception();
                    }
                });
            }
        } catch (const std::system_error&) {
            // No thread could be started: the MD5s are taken first, here.
        }
        if (!digests) {
            digestInMemory(composed, threads);
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (!createManifest(manifests[first + i])) {
                return false;
            }
            for (const std::string& piece : composed[i].pieces) {
                sink.Write(piece);
            }
            close(composed[i]);
        }
        digests.reset();
        if (digestFailure) {
            std::rethrow_exception(digestFailure);
        }
        for (std::size_t i = 0; i < count; ++i) {
            addPair(manifests[first + i].kindText, composed[i].md5);
        }
    }
    version += "Count=" + std::to_string(number);

    if (!create(std::wstring(kVersionFileName), {})) {
        return false;
    }
    sink.Write(version);
    sink.Close();
    return true;
}

namespace {

// Takes the lock of `folder`, waiting as `options` say. Returns false with the failure in
// `report` (or its m_bInterrupted set) when it cannot be taken.
bool LockFolder(const std::wstring& folder, const CSaveOptions& options, CFolderLock& lock,
                CSaveReport& report) {
    const std::wstring path = folder + kPathSeparator + std::wstring(kLockFileName);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(options.nWaitSeconds);
    bool told = false;
    for (;;) {
        const CFolderLock::Result result = lock.TryAcquire(path);
        if (result == CFolderLock::acquired) {
            return true;
        }
        CSaveReport::Failure failure;
        failure.strFileName = std::wstring(kLockFileName);
        if (result == CFolderLock::failed) {
            failure.dwOsError = GetLastError();
            const PathKind kind = GetPathKind(path);
            failure.reason = kind == PathKind::file || kind == PathKind::missing
                                 ? CSaveReport::cannotLock
                                 : CSaveReport::nameInTheWay;
            report.m_failures.push_back(failure);
            return false;
        }
        if (options.isInterrupted && options.isInterrupted()) {
            report.m_bInterrupted = true;
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            failure.reason = CSaveReport::folderBusy;
            failure.nSeconds = options.nWaitSeconds;
            report.m_failures.push_back(failure);
            return false;
        }
        if (!told && options.onWaiting) {
            options.onWaiting();
        }
        told = true;
        std::this_thread::sleep_for(kLockPollInterval);
    }
}

}  // namespace

bool CFileCatalog::SaveManifests(const std::wstring& folder, CSaveReport* report) {
    return SaveManifests(folder, report, CSaveOptions());
}

bool CFileCatalog::SaveManifests(const std::wstring& folder, CSaveReport* report,
                                 const CSaveOptions& options) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    CSaveReport unused;
    CSaveReport& result = report ? *report : unused;
    result = CSaveReport();

    CFolderLock folderLock;
    if (!LockFolder(folder, options, folderLock, result) ||
        !RepairInterruptedSaves(folder, result)) {
        return false;
    }
    CPreviousRelease previous(folder, m_codePage);
    if (m_entries.empty() && previous.RefusesEmpty(options, result)) {
        return false;
    }
    CStagedFiles staged(folder, options.strRunId.empty() ? NewRunId() : options.strRunId);
    if (!staged.Begin()) {
        // The first file written into the folder: its failure is the folder's, reported as
        // a failed write is.
        throw CFileException(GetLastError(),
                             folder + kPathSeparator + std::wstring(kJournalFileName));
    }
    CStagedSink sink(staged, options.isInterrupted, options.nThreads);
    try {
        if (!ComposeManifests(sink, result, options.nThreads)) {
            return false;
        }
        sink.CheckInterrupted();
        sink.Flush();
    } catch (const SaveInterrupted&) {
        result.m_bInterrupted = true;
        return false;
    }
    // A release that a client could not fetch whole is not published; the staged files
    // go with `staged`.
    if (RefusesComposed(options, result)) {
        return false;
    }
    if (options.bRemoveUnlisted) {
        std::vector<std::wstring> removals;
        if (!previous.FindRemovals(staged.Targets(), &removals, result)) {
            return false;
        }
        for (const std::wstring& name : removals) {
            staged.Remove(name);
        }
    }
    std::wstring failedName;
    const bool committed = staged.Commit(&failedName);
    if (!committed) {
        result.m_failures.push_back(CannotWrite(failedName, GetLastError()));
        result.m_bUnfinished = staged.Unfinished();
    }
    result.m_bSaved = committed;
    if (committed) {
        result.m_writtenFiles = staged.Targets();
        result.m_unchangedFiles = staged.Unchanged();
        result.m_removedFiles = staged.Removed();
    }
    const std::vector<std::wstring>& leftovers = staged.Leftovers();
    result.m_leftoverFiles.insert(result.m_leftoverFiles.end(), leftovers.begin(), leftovers.end());
    return committed && result.m_failures.empty();
}
