/*
 * Walks a release folder once, in a fixed order, and hands each part to a handler that can stop
 * the walk. ReadReleaseFolder does the listing, reading and parsing; CReleaseHandler collects a
 * whole release from it and CListedNamesHandler just the names of manifests. A stop by the handler
 * leaves the outcome at `read`, so a caller whose handler can refuse a part has to look at the
 * handler's own error too. HoldsReleaseWithFiles builds on ReadRelease and counts a failure as a
 * release with files.
 */
#include "manifest/release_reader.h"

#include <limits>
#include <map>

#include "digest/md5.h"
#include "framework/file_find.h"
#include "framework/file_system.h"
#include "framework/path.h"
#include "framework/system_error.h"
#include "manifest/bounded_read.h"
#include "manifest/manifest_names.h"
#include "manifest/manifest_reader.h"
#include "manifest/version_index.h"

namespace {

// An ASCII message as wide text.
std::wstring WideFromAscii(std::string_view bytes) {
    // Widens byte by byte without decoding, which is right for ASCII alone.
    return std::wstring(bytes.begin(), bytes.end());
}

// Gives the folder with a separator at its end, adding one when it is lacking, so that a name can
// be appended directly. `folder` must not be empty, since back() needs a character.
std::wstring FolderBase(const std::wstring& folder) {
    return folder.back() == kPathSeparator ? folder : folder + kPathSeparator;
}

// Reads the whole of `path` within `limit`; false, with `result` saying why, when it cannot
// be opened or is larger.
bool ReadPart(const std::wstring& path, ULONGLONG limit, std::string* bytes,
              CReleaseFolderRead* result) {
    const CBoundedRead read = ReadFileWithin(path, limit, bytes);
    if (read.m_outcome == CBoundedRead::read) {
        return true;
    }
    result->m_outcome = CReleaseFolderRead::cannotRead;
    result->m_strPath = path;
    result->m_read = read;
    return false;
}

}  // namespace

// Looks for a NUL before any parsing and clears `pairs`, so that a refused file leaves no pairs of
// an earlier call. The offset counts from 0: a NUL after two bytes is reported at offset 2.
bool ReadVersionFile(std::string_view bytes, std::vector<CVersionPair>* pairs, std::string* error) {
    if (const std::size_t nul = bytes.find('\0'); nul != std::string_view::npos) {
        pairs->clear();
        *error = "a NUL byte at offset " + std::to_string(nul);
        return false;
    }
    return ReadVersionIndex(bytes, pairs, error);
}

CReleaseFolderRead ReadReleaseFolder(const std::wstring& folder, const CManifestEncoding& encoding,
                                     ULONGLONG limit, CReleaseFolderHandler& handler) {
    CReleaseFolderRead result;
    const std::wstring base = FolderBase(folder);
    std::map<std::string, std::wstring> files;
    std::vector<std::wstring> names;
    CFileFind find;
    BOOL more = find.FindFile((base + L"*.*").c_str());
    if (!more) {
        result.m_outcome = CReleaseFolderRead::cannotList;
        // Taken before the path is copied, as later calls may overwrite the thread's last error.
        result.m_dwError = GetLastError();
        result.m_strPath = base;
        return result;
    }
    while (more) {
        // Steps to the next entry and tells whether another follows it, so the name is read after
        // this call and the last entry is handled with `more` already false.
        more = find.FindNextFile();
        const std::wstring name = find.GetFileName();
        // A file named just ".json" has no kind and is left out, as is a folder with a manifest's
        // name. The extension is compared with its letter case.
        if (!find.MatchesMask(FILE_ATTRIBUTE_DIRECTORY) &&
            name.size() > kManifestExtension.size() && name.ends_with(kManifestExtension)) {
            // Keyed by the kind in the encoding, since that is how the version file's pairs are
            // looked up below: a.json is found under "a". If two names convert to the same kind,
            // emplace keeps the one listed first.
            files.emplace(
                encoding.FromWide(name.substr(0, name.size() - kManifestExtension.size())), name);
        }
        names.push_back(name);
    }
    if (!handler.Listed(files, names)) {
        return result;
    }
    const std::wstring indexPath = base + std::wstring(kVersionFileName);
    std::string bytes;
    if (!ReadPart(indexPath, limit, &bytes, &result)) {
        return result;
    }
    std::vector<CVersionPair> pairs;
    if (!ReadVersionFile(bytes, &pairs, &result.m_strError)) {
        result.m_outcome = CReleaseFolderRead::notVersionFile;
        result.m_strPath = indexPath;
        return result;
    }
    if (!handler.VersionFile(bytes, pairs)) {
        return result;
    }
    for (CVersionPair& pair : pairs) {
        CFolderManifest manifest;
        // A kind without a file is no error here: strFileName stays empty and the handler decides
        // what that means.
        if (const auto file = files.find(pair.strKind); file != files.end()) {
            manifest.strFileName = file->second;
            if (!ReadPart(base + file->second, limit, &manifest.bytes, &result)) {
                return result;
            }
            manifest.strMD5 = GetBytesMD5(manifest.bytes);
            // A different MD5 is just noted; the manifest is still parsed and handed on.
            manifest.bListedMD5 = manifest.strMD5 == encoding.ToWide(pair.strMD5);
            manifest.bManifest =
                ReadManifest(manifest.bytes, encoding, &manifest.elements, &manifest.strError);
        }
        // Moved last, because the kind and the listed MD5 are used above.
        manifest.pair = std::move(pair);
        if (!handler.Manifest(manifest)) {
            return result;
        }
    }
    return result;
}

// Gives an empty text for a read that ended as `read`, even when a handler stopped it.
std::wstring DescribeReleaseFolderRead(const CReleaseFolderRead& read) {
    switch (read.m_outcome) {
        case CReleaseFolderRead::cannotList:
            return L"cannot read the folder " + read.m_strPath + L": " +
                   GetSystemErrorText(read.m_dwError);
        case CReleaseFolderRead::notVersionFile:
            return read.m_strPath + L" is not a version file: " + WideFromAscii(read.m_strError);
        case CReleaseFolderRead::cannotRead:
            if (read.m_read.m_outcome == CBoundedRead::cannotOpen) {
                return L"cannot read " + read.m_strPath + L": " +
                       GetSystemErrorText(read.m_read.m_dwError);
            }
            // A file that grew has no final length to name, so the text then gives the limit
            // alone. The limit shown is the constant, 2^30 >> 20 = 1024 MiB, whatever limit
            // ReadReleaseFolder was given.
            return L"cannot read " + read.m_strPath +
                   (read.m_read.m_bGrew
                        ? std::wstring(L": it grew while it was read, past")
                        : L": it is " + std::to_wstring(read.m_read.m_nLength) + L" bytes, above") +
                   L" the limit of " + std::to_wstring(kMaxReleaseFileBytes >> 20) + L" MiB";
        case CReleaseFolderRead::read:
            break;
    }
    return {};
}

namespace {

// Takes the release's manifests and elements, stopping at the first part that keeps the
// folder from holding a whole release.
class CReleaseHandler : public CReleaseFolderHandler {
  public:
    // Keeps references to `encoding` and `release`, so both must outlive the handler.
    CReleaseHandler(const std::wstring& folder, const CManifestEncoding& encoding,
                    CRelease& release)
        : m_base(FolderBase(folder)), m_encoding(encoding), m_release(release) {}

    bool Listed(const std::map<std::string, std::wstring>&,
                const std::vector<std::wstring>&) override {
        return true;
    }
    bool VersionFile(const std::string&, const std::vector<CVersionPair>& pairs) override {
        // CReleaseFile::nManifest has 32 bits; refusing longer lists here, before any manifest is
        // read, keeps the cast of the index in Manifest from losing bits.
        if (pairs.size() > std::numeric_limits<std::uint32_t>::max()) {
            m_strError = IndexPath() + L" lists more manifests than can be compared";
            return false;
        }
        return true;
    }
    bool Manifest(CFolderManifest& folderManifest) override {
        // Tested before bManifest, which is false for a missing file too: the other order would
        // report it as malformed, with no reason and no name.
        if (folderManifest.strFileName.empty()) {
            m_strError = IndexPath() + L" lists " + m_encoding.ToWide(folderManifest.pair.strKind) +
                         std::wstring(kManifestExtension) + L", which is missing";
            return false;
        }
        if (!folderManifest.bManifest) {
            m_strError = m_base + folderManifest.strFileName + L" is not a manifest: " +
                         WideFromAscii(folderManifest.strError);
            return false;
        }
        CReleaseManifest& manifest = m_release.m_manifests.emplace_back();
        manifest.strKind = folderManifest.pair.strKind;
        manifest.strFileName = folderManifest.strFileName;
        manifest.nFiles = folderManifest.elements.size();
        manifest.strMD5 = std::move(folderManifest.strMD5);
        manifest.bListedMD5 = folderManifest.bListedMD5;
        // The index of the manifest just appended, which every file added below carries.
        const auto index = static_cast<std::uint32_t>(m_release.m_manifests.size() - 1);
        for (CManifestElement& element : folderManifest.elements) {
            // The two parts are joined with no separator between them, so LocalPath has to bring
            // its own: "app/games/chess/" and "m.lua" give "app/games/chess/m.lua".
            m_release.m_files.push_back({std::move(element.strLocalPath) + element.strFileName,
                                         std::move(element.strFileMD5), element.nLength, index});
        }
        return true;
    }

    // Why the handler stopped the reading; empty when it did not.
    std::wstring m_strError;

  private:
    std::wstring IndexPath() const { return m_base + std::wstring(kVersionFileName); }

    const std::wstring m_base;
    const CManifestEncoding& m_encoding;
    CRelease& m_release;
};

// Takes the names of the listed manifests that the folder holds, and reads no manifest.
class CListedNamesHandler : public CReleaseFolderHandler {
  public:
    explicit CListedNamesHandler(std::vector<std::wstring>& names) : m_names(names) {}

    bool Listed(const std::map<std::string, std::wstring>& manifestFiles,
                const std::vector<std::wstring>&) override {
        // Copied because the names are needed later, when the version file gives the order.
        m_files = manifestFiles;
        return true;
    }
    bool VersionFile(const std::string&, const std::vector<CVersionPair>& pairs) override {
        for (const CVersionPair& pair : pairs) {
            if (const auto file = m_files.find(pair.strKind); file != m_files.end()) {
                m_names.push_back(file->second);
            }
        }
        // Ends the walk before a manifest is read; the outcome is still `read`, which
        // ListedManifestFiles takes as success.
        return false;
    }
    // Required by the interface, but not reached in a walk, as VersionFile has stopped it by then.
    bool Manifest(CFolderManifest&) override { return false; }

  private:
    std::vector<std::wstring>& m_names;
    std::map<std::string, std::wstring> m_files;
};

}  // namespace

bool ReadRelease(const std::wstring& folder, const CManifestEncoding& encoding, CRelease* release,
                 std::wstring* error) {
    *release = CRelease();
    CReleaseHandler handler(folder, encoding, *release);
    const CReleaseFolderRead read =
        ReadReleaseFolder(folder, encoding, kMaxReleaseFileBytes, handler);
    // The walk's own failure comes first; a refusal by the handler shows up just in m_strError,
    // with the outcome at `read`.
    if (read.m_outcome != CReleaseFolderRead::read) {
        *error = DescribeReleaseFolderRead(read);
        return false;
    }
    if (!handler.m_strError.empty()) {
        *error = handler.m_strError;
        return false;
    }
    return true;
}

bool ListedManifestFiles(const std::wstring& folder, const CManifestEncoding& encoding,
                         std::vector<std::wstring>* names, std::wstring* error) {
    names->clear();
    // Asked beforehand because ReadReleaseFolder would report an absent version file as
    // cannotRead, which is an error here, while a folder without one simply has no names.
    if (GetPathKind(FolderBase(folder) + std::wstring(kVersionFileName)) == PathKind::missing) {
        return true;
    }
    CListedNamesHandler handler(*names);
    const CReleaseFolderRead read =
        ReadReleaseFolder(folder, encoding, kMaxReleaseFileBytes, handler);
    switch (read.m_outcome) {
        case CReleaseFolderRead::read:
        // The handler's VersionFile was not called in this case, so `names` is still empty.
        case CReleaseFolderRead::notVersionFile:
            return true;
        case CReleaseFolderRead::cannotList:
        case CReleaseFolderRead::cannotRead:
            break;
    }
    *error = DescribeReleaseFolderRead(read);
    return false;
}

bool HoldsReleaseWithFiles(const std::wstring& folder, const CManifestEncoding& encoding) {
    const std::wstring base = FolderBase(folder);
    if (GetPathKind(base + std::wstring(kVersionFileName)) == PathKind::missing) {
        return false;
    }
    CRelease release;
    std::wstring error;
    // A failed read answers true, so a release with one listed manifest missing counts as holding
    // files. False needs a release read in full without a single element.
    return !ReadRelease(folder, encoding, &release, &error) || !release.m_files.empty();
}
