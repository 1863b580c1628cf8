#include <chrono>
#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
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
#include "manifest/staged_files.h"

namespace {

constexpr std::string_view kManifestHead = "{\"FileList\":[\r\n";
constexpr std::string_view kManifestTail = "]}";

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

// The manifests as staged files in a folder, put in place only when all were written. The
// bytes are gathered into large writes, so that a manifest of many small elements costs few
// system calls; a write error surfaces at the write that flushes them or at Close, which
// also forces the file to the disk. Between files and between writes it asks whether the
// save should stop, and throws SaveInterrupted when it should.
class CStagedSink : public CManifestSink {
  public:
    CStagedSink(CStagedFiles& staged, const std::function<bool()>& isInterrupted)
        : m_staged(staged), m_isInterrupted(isInterrupted) {}

    bool Create(const std::wstring& fileName, DWORD* osError) override {
        CheckInterrupted();
        m_pending.clear();
        CFileException error;
        if (m_file.Open(m_staged.Add(fileName).c_str(), CFile::modeCreateNew | CFile::modeWrite,
                        &error)) {
            return true;
        }
        *osError = error.m_lOsError;
        return false;
    }
    void Write(std::string_view bytes, const CFileEntry*) override {
        m_pending.append(bytes);
        if (m_pending.size() >= kFlushSize) {
            Flush();
        }
    }
    void Close() override {
        Flush();
        m_file.Flush();
        m_file.Close();
    }

    // Throws SaveInterrupted when the save is asked to stop.
    void CheckInterrupted() const {
        if (m_isInterrupted && m_isInterrupted()) {
            throw SaveInterrupted();
        }
    }

  private:
    static constexpr std::size_t kFlushSize = 256 * 1024;

    void Flush() {
        CheckInterrupted();
        if (!m_pending.empty()) {
            m_file.Write(m_pending.data(), static_cast<UINT>(m_pending.size()));
            m_pending.clear();
        }
    }

    CStagedFiles& m_staged;
    const std::function<bool()>& m_isInterrupted;
    CFile m_file;
    std::string m_pending;
};

// The file being composed: every byte goes to the sink and into its MD5.
class CDigestedOutput {
  public:
    explicit CDigestedOutput(CManifestSink& sink) : m_sink(sink) {}

    bool Create(const std::wstring& fileName, DWORD* osError) {
        m_md5 = CMD5();
        return m_sink.Create(fileName, osError);
    }
    void Write(std::string_view bytes, const CFileEntry* entry = nullptr) {
        m_sink.Write(bytes, entry);
        m_md5.Update(reinterpret_cast<const unsigned char*>(bytes.data()),
                     static_cast<unsigned int>(bytes.size()));
    }
    // Ends the file and returns the MD5 text of what was written.
    std::wstring Close() {
        m_sink.Close();
        return m_md5.Final();
    }

  private:
    CManifestSink& m_sink;
    CMD5 m_md5;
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
    for (CFileEntry* entry : entries) {
        std::wstring kind = CFileCatalog::GetKindName(entry->m_strRelativeDir);
        if (kind.empty()) {
            general->push_back(entry);
            continue;
        }
        const auto [found, added] = index.try_emplace(kind, kinds->size());
        if (added) {
            kinds->push_back({std::move(kind), {}});
        }
        (*kinds)[found->second].entries.push_back(entry);
    }
}

}  // namespace

bool CFileCatalog::ComposeManifests(CManifestSink& sink, CSaveReport& result) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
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

    CDigestedOutput file(sink);
    // Composes one manifest; false when it cannot be created.
    const auto writeManifest = [&](std::wstring_view kind, const std::vector<CFileEntry*>& entries,
                                   std::wstring* md5) {
        DWORD osError = 0;
        if (!file.Create(ManifestFileName(kind), &osError)) {
            result.m_failures.push_back(CannotWrite(ManifestFileName(kind), osError));
            return false;
        }
        file.Write(kManifestHead);
        std::string element;
        for (size_t i = 0; i < entries.size(); ++i) {
            bool replaced = false;
            FormatJsonElement(entries[i], &element, m_strRootName, &replaced);
            if (replaced) {
                result.m_replacedTexts.push_back(entries[i]->m_strFilePath);
            }
            if (i > 0) {
                file.Write(",");
            }
            file.Write(element, entries[i]);
        }
        file.Write(kManifestTail);
        *md5 = file.Close();
        return true;
    };

    std::string version = "[VersionInfo]\r\n";
    int number = 0;
    const auto addPair = [&](std::string_view kindText, const std::wstring& md5) {
        const std::string n = std::to_string(++number);
        version += "KindID_" + n + "=" + std::string(kindText) + "\r\n";
        version += "MD5_" + n + "=" + m_codePage.FromWide(md5) + "\r\n";
    };
    std::wstring md5;
    for (const auto& [group, kindText] : accepted) {
        if (!writeManifest(group->kind, group->entries, &md5)) {
            return false;
        }
        addPair(kindText, md5);
    }
    if (!writeManifest(kGeneralKind, general, &md5)) {
        return false;
    }
    addPair(m_codePage.FromWide(kGeneralKind), md5);
    version += "Count=" + std::to_string(number);

    DWORD osError = 0;
    if (!file.Create(std::wstring(kVersionFileName), &osError)) {
        result.m_failures.push_back(CannotWrite(std::wstring(kVersionFileName), osError));
        return false;
    }
    file.Write(version);
    file.Close();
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
    CStagedFiles staged(folder, options.strRunId.empty() ? NewRunId() : options.strRunId);
    if (!staged.Begin()) {
        // The first file written into the folder: its failure is the folder's, reported as
        // a failed write is.
        throw CFileException(GetLastError(),
                             folder + kPathSeparator + std::wstring(kJournalFileName));
    }
    CStagedSink sink(staged, options.isInterrupted);
    try {
        if (!ComposeManifests(sink, result)) {
            return false;
        }
        sink.CheckInterrupted();
    } catch (const SaveInterrupted&) {
        result.m_bInterrupted = true;
        return false;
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
    }
    const std::vector<std::wstring>& leftovers = staged.Leftovers();
    result.m_leftoverFiles.insert(result.m_leftoverFiles.end(), leftovers.begin(), leftovers.end());
    return committed && result.m_failures.empty();
}
