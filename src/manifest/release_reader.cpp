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
    return std::wstring(bytes.begin(), bytes.end());
}

// Reads the whole of `path` within kMaxReleaseFileBytes; false, with `error` set, when it
// cannot be opened or is larger.
bool ReadWhole(const std::wstring& path, std::string* bytes, std::wstring* error) {
    const CBoundedRead read = ReadFileWithin(path, kMaxReleaseFileBytes, bytes);
    switch (read.m_outcome) {
        case CBoundedRead::read:
            return true;
        case CBoundedRead::cannotOpen:
            *error = L"cannot read " + path + L": " + GetSystemErrorText(read.m_dwError);
            return false;
        case CBoundedRead::tooLarge:
            break;
    }
    *error = L"cannot read " + path +
             (read.m_bGrew ? std::wstring(L": it grew while it was read, past")
                           : L": it is " + std::to_wstring(read.m_nLength) + L" bytes, above") +
             L" the limit of " + std::to_wstring(kMaxReleaseFileBytes >> 20) + L" MiB";
    return false;
}

// The folder's "<kind>.json" files by their kind in the encoding; false, with `error` set,
// when the folder cannot be listed.
bool FindManifestFiles(const std::wstring& base, const CManifestEncoding& encoding,
                       std::map<std::string, std::wstring>* files, std::wstring* error) {
    CFileFind find;
    BOOL more = find.FindFile((base + L"*.*").c_str());
    if (!more) {
        *error = L"cannot read the folder " + base + L": " + GetSystemErrorText(GetLastError());
        return false;
    }
    while (more) {
        more = find.FindNextFile();
        const std::wstring name = find.GetFileName();
        if (find.MatchesMask(FILE_ATTRIBUTE_DIRECTORY) ||
            name.size() <= kManifestExtension.size() || !name.ends_with(kManifestExtension)) {
            continue;
        }
        files->emplace(encoding.FromWide(name.substr(0, name.size() - kManifestExtension.size())),
                       name);
    }
    return true;
}

}  // namespace

namespace {

// Reads the version file of the folder `base` (ending with a separator) into `pairs`, and
// the folder's "<kind>.json" files into `files`; false, with `error` set, as ReadRelease.
bool ReadIndex(const std::wstring& base, const CManifestEncoding& encoding,
               std::vector<CVersionPair>* pairs, std::map<std::string, std::wstring>* files,
               std::wstring* error) {
    const std::wstring indexPath = base + std::wstring(kVersionFileName);
    std::string bytes;
    if (!ReadWhole(indexPath, &bytes, error)) {
        return false;
    }
    std::string readError;
    if (!ReadVersionFile(bytes, pairs, &readError)) {
        *error = indexPath + L" is not a version file: " + WideFromAscii(readError);
        return false;
    }
    return FindManifestFiles(base, encoding, files, error);
}

std::wstring FolderBase(const std::wstring& folder) {
    return folder.back() == kPathSeparator ? folder : folder + kPathSeparator;
}

}  // namespace

bool ReadVersionFile(std::string_view bytes, std::vector<CVersionPair>* pairs, std::string* error) {
    if (const std::size_t nul = bytes.find('\0'); nul != std::string_view::npos) {
        pairs->clear();
        *error = "a NUL byte at offset " + std::to_string(nul);
        return false;
    }
    return ReadVersionIndex(bytes, pairs, error);
}

bool ReadRelease(const std::wstring& folder, const CManifestEncoding& encoding, CRelease* release,
                 std::wstring* error) {
    *release = CRelease();
    const std::wstring base = FolderBase(folder);
    const std::wstring indexPath = base + std::wstring(kVersionFileName);
    std::vector<CVersionPair> pairs;
    std::map<std::string, std::wstring> files;
    if (!ReadIndex(base, encoding, &pairs, &files, error)) {
        return false;
    }
    if (pairs.size() > std::numeric_limits<std::uint32_t>::max()) {
        *error = indexPath + L" lists more manifests than can be compared";
        return false;
    }
    std::string bytes;
    std::string readError;
    std::vector<CManifestElement> elements;
    for (const CVersionPair& pair : pairs) {
        const auto file = files.find(pair.strKind);
        if (file == files.end()) {
            *error = indexPath + L" lists " + encoding.ToWide(pair.strKind) +
                     std::wstring(kManifestExtension) + L", which is missing";
            return false;
        }
        const std::wstring path = base + file->second;
        if (!ReadWhole(path, &bytes, error)) {
            return false;
        }
        if (!ReadManifest(bytes, encoding, &elements, &readError)) {
            *error = path + L" is not a manifest: " + WideFromAscii(readError);
            return false;
        }
        CReleaseManifest& manifest = release->m_manifests.emplace_back();
        manifest.strKind = pair.strKind;
        manifest.strFileName = file->second;
        manifest.nFiles = elements.size();
        manifest.strMD5 = GetBytesMD5(bytes);
        manifest.bListedMD5 = manifest.strMD5 == encoding.ToWide(pair.strMD5);
        const auto index = static_cast<std::uint32_t>(release->m_manifests.size() - 1);
        for (CManifestElement& element : elements) {
            release->m_files.push_back({std::move(element.strLocalPath) + element.strFileName,
                                        std::move(element.strFileMD5), element.nLength, index});
        }
    }
    return true;
}

bool ListedManifestFiles(const std::wstring& folder, const CManifestEncoding& encoding,
                         std::vector<std::wstring>* names, std::wstring* error) {
    names->clear();
    const std::wstring base = FolderBase(folder);
    const std::wstring indexPath = base + std::wstring(kVersionFileName);
    if (GetPathKind(indexPath) == PathKind::missing) {
        return true;
    }
    std::string bytes;
    if (!ReadWhole(indexPath, &bytes, error)) {
        return false;
    }
    std::vector<CVersionPair> pairs;
    std::string readError;
    if (!ReadVersionFile(bytes, &pairs, &readError)) {
        return true;
    }
    std::map<std::string, std::wstring> files;
    if (!FindManifestFiles(base, encoding, &files, error)) {
        return false;
    }
    for (const CVersionPair& pair : pairs) {
        if (const auto file = files.find(pair.strKind); file != files.end()) {
            names->push_back(file->second);
        }
    }
    return true;
}

bool HoldsReleaseWithFiles(const std::wstring& folder, const CManifestEncoding& encoding) {
    const std::wstring base = FolderBase(folder);
    if (GetPathKind(base + std::wstring(kVersionFileName)) == PathKind::missing) {
        return false;
    }
    CRelease release;
    std::wstring error;
    return !ReadRelease(folder, encoding, &release, &error) || !release.m_files.empty();
}
