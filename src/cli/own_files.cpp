#include "cli/own_files.h"

#include <algorithm>

#include "framework/file_exception.h"
#include "framework/path.h"
#include "manifest/manifest_encoding.h"
#include "manifest/manifest_names.h"
#include "manifest/release_reader.h"
#include "manifest/save_names.h"

namespace {

// The folder part of the full path `path`: everything before its last separator, a root
// keeping its own.
std::wstring FolderOf(const std::wstring& path) {
    const std::size_t separator = path.rfind(kPathSeparator);
    if (separator == std::wstring::npos) {
        return std::wstring();
    }
    const std::wstring folder = path.substr(0, separator);
    return folder.empty() || folder.back() == L':' ? path.substr(0, separator + 1) : folder;
}

// Whether `name` is the file `own` or one of the temporary files of its saving.
bool IsNameOf(const std::wstring& name, const std::wstring& own) {
    const std::wstring key = FileNameKey(name);
    const std::wstring ownKey = FileNameKey(own);
    if (key == ownKey) {
        return true;
    }
    constexpr std::wstring_view kTemporary = L".tmp";
    const std::wstring prefix = ownKey + L".";
    if (!key.starts_with(prefix) || !key.ends_with(FileNameKey(kTemporary))) {
        return false;
    }
    const std::wstring_view run = std::wstring_view(name).substr(
        prefix.size(), name.size() - prefix.size() - kTemporary.size());
    return IsRunId(run);
}

}  // namespace

void COwnFiles::AddOutputFolder(const std::wstring& folder, const CCodePage* listedIn) {
    Add(folder, std::wstring());
    if (listedIn) {
        m_places.back().m_codePage = *listedIn;
    }
}

bool COwnFiles::IsSaveFileIn(const CPlace& place, const std::wstring& name) const {
    if (!place.m_codePage || !IsManifestFileName(name)) {
        return IsSaveFileName(name);
    }
    const std::wstring key = FileNameKey(name);
    if (key == FileNameKey(ManifestFileName(kGeneralKind))) {
        return true;
    }
    std::lock_guard<std::mutex> lock(*m_listedLock);
    std::optional<std::vector<std::wstring>>& listed = place.m_listedManifests;
    if (!listed) {
        // A version file that cannot be read lists nothing of ours: its folder's other
        // manifests are then catalogued, and the save says what it could not read.
        std::vector<std::wstring> names;
        std::wstring error;
        try {
            const CManifestEncoding encoding(*place.m_codePage);
            ListedManifestFiles(place.m_strFolder, encoding, &names, &error);
        } catch (const CFileException&) {
            names.clear();
        }
        std::transform(names.begin(), names.end(), names.begin(), FileNameKey);
        listed = std::move(names);
    }
    return std::find(listed->begin(), listed->end(), key) != listed->end();
}

void COwnFiles::AddFile(const std::wstring& path) {
    Add(FolderOf(path), GetLastComponent(path));
}

void COwnFiles::Add(const std::wstring& folder, std::wstring name) {
    CPlace& place = m_places.emplace_back();
    place.m_strFolder = folder;
    place.m_bIdentified = GetFileIdentity(folder, &place.m_identity);
    place.m_strName = std::move(name);
}

bool COwnFiles::Holds(const std::wstring& path) const {
    const std::wstring name = GetLastComponent(path);
    std::wstring folder;
    bool identified = false;
    bool identityRead = false;
    CFileIdentity identity;
    for (const CPlace& place : m_places) {
        // The name first: most files of a tree are nobody's, and that costs no system call.
        if (!(place.m_strName.empty() ? IsSaveFileIn(place, name)
                                      : IsNameOf(name, place.m_strName))) {
            continue;
        }
        if (!identityRead) {
            folder = FolderOf(path);
            identified = GetFileIdentity(folder, &identity);
            identityRead = true;
        }
        if (IsSamePath(folder, place.m_strFolder) ||
            (identified && place.m_bIdentified && identity == place.m_identity)) {
            return true;
        }
    }
    return false;
}
