#include "manifest/manifest_check.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "catalog/file_catalog.h"
#include "framework/path.h"
#include "manifest/bounded_read.h"
#include "manifest/manifest_encoding.h"
#include "manifest/manifest_names.h"
#include "manifest/manifest_reader.h"
#include "manifest/manifest_sink.h"
#include "manifest/release_reader.h"
#include "manifest/save_names.h"
#include "manifest/save_report.h"
#include "manifest/version_index.h"

namespace {

// The most bytes read of any one file of the folder: kLimitHeadroom times the bytes of all
// files that the writer would write there, but at least kLimitFloor (so that the manifests
// of a tree that shrank are still read) and at most kLimitCeiling.
constexpr ULONGLONG kLimitHeadroom = 4;
constexpr ULONGLONG kLimitFloor = ULONGLONG{16} << 20;
constexpr ULONGLONG kLimitCeiling = kMaxReleaseFileBytes;

// One composed file: its name in the folder, its bytes and the entry of each element.
struct CComposedFile {
    std::wstring strFileName;
    std::string bytes;
    std::vector<const CFileEntry*> entries;
};

// The composed files in memory.
class CMemorySink : public CManifestSink {
  public:
    bool Create(const std::wstring& fileName, const std::vector<CFileEntry*>& entries,
                DWORD*) override {
        m_files.push_back({fileName, {}, {entries.begin(), entries.end()}});
        return true;
    }
    void Write(std::string_view bytes) override { m_files.back().bytes += bytes; }
    void Close() override {}

    std::vector<CComposedFile> m_files;
};

// What the writer writes for one catalogued file.
struct CExpected {
    const CFileEntry* entry = nullptr;
    CManifestElement element;
    // The manifest the writer puts it in; empty when it puts it in none.
    std::wstring strManifest;
    // Why the writer puts it in no manifest.
    std::wstring strLeftOut;
    bool bListed = false;
};

// An ASCII message as wide text.
std::wstring WideFromAscii(std::string_view bytes) {
    std::wstring text;
    for (const char c : bytes) {
        text += static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    return text;
}

// The key under which an element is matched with a catalogued file: its folder and name.
std::string KeyOf(const CManifestElement& element) {
    return element.strLocalPath + element.strFileName;
}

class CManifestChecker : public CReleaseFolderHandler {
  public:
    CManifestChecker(CFileCatalog& catalog, const std::wstring& folder, bool checkUrls,
                     CCheckReport& report)
        : m_catalog(catalog),
          m_encoding(catalog.m_codePage),
          m_folder(folder),
          m_bCheckUrls(checkUrls),
          m_report(report) {}

    void Run() {
        Compose();
        const CReleaseFolderRead read = ReadReleaseFolder(m_folder, m_encoding, m_nLimit, *this);
        if (read.m_outcome == CReleaseFolderRead::cannotRead &&
            read.m_read.m_outcome == CBoundedRead::tooLarge) {
            m_report.m_strError = DescribeTooLarge(read);
            return;
        }
        if (read.m_outcome != CReleaseFolderRead::read) {
            // Moved aside by a save that did not finish: one more difference of that save.
            if (!m_bVersionFileRead && m_bLeftovers &&
                read.m_outcome == CReleaseFolderRead::cannotRead &&
                IsNotFoundError(read.m_read.m_dwError)) {
                Find("missing", std::wstring(kVersionFileName),
                     std::wstring(kVersionFileName) + L" is missing");
            } else {
                m_report.m_strError = DescribeReleaseFolderRead(read);
            }
            return;
        }
        for (const auto& [kind, fileName] : m_jsonFiles) {
            if (!m_listed.contains(kind)) {
                Find("unlisted_manifest", fileName,
                     fileName + L": a manifest that " + std::wstring(kVersionFileName) +
                         L" does not list");
            }
        }
        for (const CComposedFile& file : m_composed) {
            const std::wstring& name = file.strFileName;
            if (name != kVersionFileName &&
                !m_listed.contains(m_encoding.FromWide(
                    std::wstring_view(name).substr(0, name.size() - kManifestExtension.size())))) {
                Find("manifest_not_listed", name,
                     std::wstring(kVersionFileName) + L" does not list " + name +
                         L", which the writer would write");
            }
        }
        ReportUnlisted();
        for (const std::wstring& path : m_sharedPaths) {
            Find("shared_path", path,
                 path +
                     L": two added folders hold this path, and a client can fetch only one "
                     L"of them");
        }
        if (m_bCheckUrls && m_report.m_findings.empty()) {
            CompareBytes();
        }
    }

  private:
    void Find(const char* kind, std::wstring path, std::wstring text) {
        m_report.m_findings.push_back({kind, std::move(path), std::move(text)});
    }

    static bool IsNotFoundError(DWORD error) {
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }

    // Why the version file or a manifest larger than the limit is not checked.
    std::wstring DescribeTooLarge(const CReleaseFolderRead& read) const {
        return L"cannot check " + read.m_strPath +
               (read.m_read.m_bGrew
                    ? std::wstring(L": it grew while it was read, past")
                    : L": it is " + std::to_wstring(read.m_read.m_nLength) + L" bytes, above") +
               L" the limit of " + std::to_wstring(m_nLimit) + L" bytes for this tree (" +
               std::to_wstring(kLimitHeadroom) + L" times what the writer would write, at least " +
               std::to_wstring(kLimitFloor >> 20) + L" MiB, at most " +
               std::to_wstring(kLimitCeiling >> 30) + L" GiB)";
    }

    // When the bytes are compared, notes whether the file `fileName` read from the folder
    // holds what the writer would write there.
    void NoteBytes(std::wstring_view fileName, const std::string& bytes) {
        if (!m_bCheckUrls) {
            return;
        }
        const auto composed = m_composedByName.find(PathComparisonKey(fileName));
        if (composed != m_composedByName.end() && m_composed[composed->second].bytes == bytes) {
            m_sameBytes.insert(composed->first);
        }
    }

    // The catalogued file's path below its folder, for a finding.
    static std::wstring NameOf(const CExpected& expected) {
        return expected.entry->m_strRelativeDir + expected.entry->m_strFileName;
    }

    // Composes what the writer would write and the element of every catalogued file.
    void Compose() {
        CMemorySink sink;
        CSaveReport saveReport;
        m_catalog.ComposeManifests(sink, saveReport);
        m_sharedPaths = std::move(saveReport.m_sharedPaths);
        std::unordered_set<const CFileEntry*> written;
        for (CComposedFile& file : sink.m_files) {
            std::vector<CManifestElement> elements;
            std::string error;
            if (file.strFileName != kVersionFileName) {
                if (!ReadManifest(file.bytes, m_encoding, &elements, &error) ||
                    elements.size() != file.entries.size()) {
                    throw std::logic_error("a composed manifest does not read back: " + error);
                }
            }
            for (size_t i = 0; i < elements.size(); ++i) {
                Add({file.entries[i], std::move(elements[i]), file.strFileName, {}});
                written.insert(file.entries[i]);
            }
            m_composedByName.emplace(PathComparisonKey(file.strFileName), m_composed.size());
            m_composed.push_back(std::move(file));
        }
        ULONGLONG composedBytes = 0;
        for (const CComposedFile& file : m_composed) {
            composedBytes += file.bytes.size();
        }
        m_nLimit = std::min(kLimitCeiling, std::max(kLimitFloor, kLimitHeadroom * composedBytes));
        std::map<std::wstring, std::wstring> leftOut;
        for (const CSaveReport::Failure& failure : saveReport.m_failures) {
            leftOut.emplace(failure.strFileName, failure.GetEnglishText());
        }
        for (CFileEntry* entry : m_catalog.Entries()) {
            if (written.contains(entry)) {
                continue;
            }
            std::string text;
            std::string error;
            CManifestElement element;
            m_catalog.FormatJsonElement(entry, &text, m_catalog.m_strRootName);
            if (!ReadManifestElement(text, m_encoding, &element, &error)) {
                throw std::logic_error("a composed element does not read back: " + error);
            }
            const std::wstring kind = CFileCatalog::GetKindName(entry->m_strRelativeDir);
            const auto reason = leftOut.find(kind + std::wstring(kManifestExtension));
            Add({entry,
                 std::move(element),
                 {},
                 reason != leftOut.end() ? reason->second : L"no manifest takes it"});
        }
    }

    void Add(CExpected expected) {
        m_byKey[KeyOf(expected.element)].push_back(m_expected.size());
        m_expected.push_back(std::move(expected));
    }

    // Notes every "<kind>.json" of the folder and finds what a save that did not finish
    // left there.
    bool Listed(const std::map<std::string, std::wstring>& manifestFiles,
                const std::vector<std::wstring>& names) override {
        m_jsonFiles = manifestFiles;
        std::map<std::wstring, CPublishLeftover> leftovers;
        for (const std::wstring& name : names) {
            if (CPublishLeftover leftover = ClassifyPublishLeftover(name);
                leftover.m_kind != CPublishLeftover::none) {
                leftovers.emplace(name, std::move(leftover));
            }
        }
        for (const auto& [name, leftover] : leftovers) {
            switch (leftover.m_kind) {
                case CPublishLeftover::journal:
                    Find("leftover", name,
                         name +
                             L": an interrupted publish: run `tarnvel write` into this folder "
                             L"to repair it");
                    break;
                case CPublishLeftover::staged:
                    Find("leftover", name,
                         name + L": a new " + leftover.m_strTarget +
                             L" that a publish staged and did not put in place");
                    break;
                case CPublishLeftover::backup:
                    Find("leftover", name,
                         name + L": the previous " + leftover.m_strTarget +
                             L" that a publish moved aside and did not remove");
                    break;
                case CPublishLeftover::none:
                    break;
            }
        }
        m_bLeftovers = !leftovers.empty();
        return true;
    }

    bool VersionFile(const std::string& bytes, const std::vector<CVersionPair>& pairs) override {
        m_bVersionFileRead = true;
        NoteBytes(kVersionFileName, bytes);
        for (const CVersionPair& pair : pairs) {
            m_listed.insert(pair.strKind);
        }
        return true;
    }

    // Checks a listed manifest and its elements.
    bool Manifest(CFolderManifest& manifest) override {
        const std::wstring& fileName = manifest.strFileName;
        if (fileName.empty()) {
            const std::wstring missing =
                m_encoding.ToWide(manifest.pair.strKind) + std::wstring(kManifestExtension);
            Find("missing", missing,
                 std::wstring(kVersionFileName) + L" lists " + missing + L", which is missing");
            return true;
        }
        if (!manifest.bListedMD5) {
            Find("md5_differs", fileName,
                 fileName + L": its MD5 is " + manifest.strMD5 + L", but " +
                     std::wstring(kVersionFileName) + L" lists " +
                     m_encoding.ToWide(manifest.pair.strMD5));
        }
        if (!manifest.bManifest) {
            Find("not_manifest", fileName,
                 fileName + L": not a manifest: " + WideFromAscii(manifest.strError));
        }
        for (const CManifestElement& element : manifest.elements) {
            CheckElement(fileName, element);
        }
        NoteBytes(fileName, manifest.bytes);
        return true;
    }

    void CheckElement(const std::wstring& manifest, const CManifestElement& element) {
        const auto found = m_byKey.find(KeyOf(element));
        if (found == m_byKey.end()) {
            Find("not_in_tree", m_encoding.ToWide(KeyOf(element)),
                 manifest + L": lists " + m_encoding.ToWide(KeyOf(element)) +
                     L", which is not in the tree");
            return;
        }
        const auto next = std::find_if(found->second.begin(), found->second.end(),
                                       [this](size_t index) { return !m_expected[index].bListed; });
        if (next == found->second.end()) {
            Find(
                "listed_twice", NameOf(m_expected[found->second.front()]),
                manifest + L": lists " + NameOf(m_expected[found->second.front()]) + L" once more");
            return;
        }
        CExpected& expected = m_expected[*next];
        expected.bListed = true;
        const std::wstring path = NameOf(expected);
        const std::wstring name = manifest + L": " + path;
        if (expected.strManifest.empty()) {
            Find("left_out", path, name + L": listed, but " + expected.strLeftOut);
        } else if (!IsSamePath(expected.strManifest, manifest)) {
            Find("wrong_manifest", path,
                 name + L": listed here, but it belongs in " + expected.strManifest);
        }
        if (expected.entry->m_strMD5.empty()) {
            return;
        }
        if (element.strFileMD5 != expected.element.strFileMD5) {
            Find("md5_differs", path,
                 name + L": MD5 " + m_encoding.ToWide(element.strFileMD5) + L" in the manifest, " +
                     expected.entry->m_strMD5 + L" in the tree");
        }
        if (element.nLength != expected.element.nLength) {
            Find("length_differs", path,
                 name + L": length " + std::to_wstring(element.nLength) + L" in the manifest, " +
                     std::to_wstring(expected.element.nLength) + L" in the tree");
        }
        if (m_bCheckUrls && element.strURL != expected.element.strURL) {
            Find("url_differs", path,
                 name + L": URL " + m_encoding.ToWide(element.strURL) +
                     L", but the writer composes " + expected.entry->m_strURL);
        }
    }

    // Catalogued files that no manifest lists, and those that cannot be read.
    void ReportUnlisted() {
        for (const CFileEntry* entry : m_catalog.Entries()) {
            if (entry->m_strMD5.empty()) {
                const std::wstring path = entry->m_strRelativeDir + entry->m_strFileName;
                Find("unreadable", path, path + L": cannot be read, so it is not checked");
            }
        }
        for (const CExpected& expected : m_expected) {
            if (!expected.bListed) {
                Find("not_listed", NameOf(expected),
                     NameOf(expected) + L": no manifest lists it (" +
                         (expected.strManifest.empty() ? expected.strLeftOut
                                                       : L"it belongs in " + expected.strManifest) +
                         L")");
            }
        }
    }

    // Every file that the writer would write, byte for byte.
    void CompareBytes() {
        for (const CComposedFile& file : m_composed) {
            if (!m_sameBytes.contains(PathComparisonKey(file.strFileName))) {
                Find("bytes_differ", file.strFileName,
                     file.strFileName + L": differs from what the writer would write");
            }
        }
    }

    CFileCatalog& m_catalog;
    const CManifestEncoding m_encoding;
    const std::wstring m_folder;
    const bool m_bCheckUrls;
    CCheckReport& m_report;
    // What the writer would write, in its order, and its indexes by the path comparison
    // key of the names.
    std::vector<CComposedFile> m_composed;
    std::unordered_map<std::wstring, size_t> m_composedByName;
    // The most bytes read of one file.
    ULONGLONG m_nLimit = 0;
    // Whether the folder holds what a save that did not finish left, and whether its
    // version file was read.
    bool m_bLeftovers = false;
    bool m_bVersionFileRead = false;
    // The kinds that the version file lists.
    std::unordered_set<std::string> m_listed;
    // When URLs are checked, the path comparison keys of the files read from the folder
    // that hold what the writer would write.
    std::unordered_set<std::wstring> m_sameBytes;
    // The catalogued files, in the order the writer lists them, and their indexes by the
    // key of their elements.
    std::vector<CExpected> m_expected;
    std::map<std::string, std::vector<size_t>> m_byKey;
    // The folder's "<kind>.json" files by their kind in the encoding.
    std::map<std::string, std::wstring> m_jsonFiles;
    // The paths that two entries share, which the writer refuses.
    std::vector<std::wstring> m_sharedPaths;
};

}  // namespace

void CheckManifests(CFileCatalog& catalog, const std::wstring& folder, bool checkUrls,
                    CCheckReport* report) {
    std::lock_guard<std::recursive_mutex> lock(catalog.m_lock);
    *report = CCheckReport();
    CManifestChecker(catalog, folder, checkUrls, *report).Run();
}
