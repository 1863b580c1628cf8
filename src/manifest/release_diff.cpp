#include "manifest/release_diff.h"

#include <algorithm>
#include <limits>
#include <map>

namespace {

std::vector<const CReleaseFile*> SortedFiles(const CRelease& release) {
    std::vector<const CReleaseFile*> files;
    files.reserve(release.m_files.size());
    for (const CReleaseFile& file : release.m_files) {
        files.push_back(&file);
    }
    std::stable_sort(files.begin(), files.end(), [](const CReleaseFile* a, const CReleaseFile* b) {
        return a->strPath < b->strPath;
    });
    return files;
}

// False, with `error` set, when the sorted `files` of `release` hold a path twice.
bool CheckUnique(const std::vector<const CReleaseFile*>& files, const CRelease& release,
                 const wchar_t* which, const CManifestEncoding& encoding, std::wstring* error) {
    const auto twice = std::adjacent_find(
        files.begin(), files.end(),
        [](const CReleaseFile* a, const CReleaseFile* b) { return a->strPath == b->strPath; });
    if (twice == files.end()) {
        return true;
    }
    *error = std::wstring(L"the ") + which + L" release lists " +
             encoding.ToWide((*twice)->strPath) + L" twice, in " +
             release.m_manifests[(*twice)->nManifest].strFileName + L" and " +
             release.m_manifests[(*(twice + 1))->nManifest].strFileName +
             L": a client cannot tell which one it gets";
    return false;
}

// Builds the differences of a comparison as the files are met.
class CDiffBuilder {
  public:
    CDiffBuilder(const CRelease& before, const CRelease& after, CReleaseDiff& diff)
        : m_before(before), m_after(after), m_diff(diff) {
        std::map<std::string, std::size_t> byKind;
        for (const CReleaseManifest& manifest : after.m_manifests) {
            byKind.emplace(manifest.strKind, diff.m_manifests.size());
            CManifestDifference& added = diff.m_manifests.emplace_back();
            added.strName = manifest.strFileName;
            added.after = &manifest;
        }
        for (const CReleaseManifest& manifest : before.m_manifests) {
            const auto found = byKind.find(manifest.strKind);
            if (found != byKind.end()) {
                diff.m_manifests[found->second].before = &manifest;
            } else {
                CManifestDifference& removed = diff.m_manifests.emplace_back();
                removed.strName = manifest.strFileName;
                removed.before = &manifest;
            }
        }
        m_afterSummary.resize(after.m_manifests.size());
        m_beforeSummary.resize(before.m_manifests.size());
        for (std::size_t i = 0; i < diff.m_manifests.size(); ++i) {
            if (const CReleaseManifest* manifest = diff.m_manifests[i].after) {
                m_afterSummary[static_cast<std::size_t>(manifest - after.m_manifests.data())] = i;
            }
            if (const CReleaseManifest* manifest = diff.m_manifests[i].before) {
                m_beforeSummary[static_cast<std::size_t>(manifest - before.m_manifests.data())] = i;
            }
        }
    }

    // Compares the two files of one path, either of them null when the other release
    // lacks it.
    void Meet(const CReleaseFile* old, const CReleaseFile* now) {
        if (!now) {
            Add({CReleaseChange::removed, old, nullptr});
            return;
        }
        if (!old) {
            Add({CReleaseChange::added, nullptr, now});
            return;
        }
        const bool changed = old->strMD5 != now->strMD5 || old->nLength != now->nLength;
        const bool moved = m_before.m_manifests[old->nManifest].strKind !=
                           m_after.m_manifests[now->nManifest].strKind;
        if (changed || moved) {
            Add({changed ? (moved ? CReleaseChange::changedAndMoved : CReleaseChange::changed)
                         : CReleaseChange::moved,
                 old, now});
        }
    }

  private:
    void Add(const CFileDifference& difference) {
        m_diff.m_files.push_back(difference);
        switch (difference.change) {
            case CReleaseChange::added:
                ++m_diff.m_nAdded;
                break;
            case CReleaseChange::removed:
                ++m_diff.m_nRemoved;
                break;
            case CReleaseChange::changed:
                ++m_diff.m_nChanged;
                break;
            case CReleaseChange::moved:
                ++m_diff.m_nMoved;
                break;
            case CReleaseChange::changedAndMoved:
                ++m_diff.m_nChanged;
                ++m_diff.m_nMoved;
                break;
        }
        if (difference.before) {
            m_diff.m_manifests[m_beforeSummary[difference.before->nManifest]].bTouched = true;
        }
        if (difference.after) {
            CManifestDifference& summary =
                m_diff.m_manifests[m_afterSummary[difference.after->nManifest]];
            summary.bTouched = true;
            if (difference.Downloaded()) {
                ++summary.nDownloadFiles;
                summary.downloadBytes.Add(difference.after->nLength);
                ++m_diff.m_nDownloadFiles;
                m_diff.m_downloadBytes.Add(difference.after->nLength);
            }
        }
    }

    const CRelease& m_before;
    const CRelease& m_after;
    CReleaseDiff& m_diff;
    // The index in m_diff.m_manifests of each manifest of either release.
    std::vector<std::size_t> m_beforeSummary;
    std::vector<std::size_t> m_afterSummary;
};

}  // namespace

const wchar_t* GetReleaseChangeName(CReleaseChange change) {
    switch (change) {
        case CReleaseChange::added:
            return L"added";
        case CReleaseChange::removed:
            return L"removed";
        case CReleaseChange::changed:
            return L"changed";
        case CReleaseChange::moved:
            return L"moved";
        case CReleaseChange::changedAndMoved:
            return L"changed+moved";
    }
    return L"";
}

void CByteSum::Add(std::uint64_t bytes) {
    if (bTooLarge || bytes > std::numeric_limits<std::uint64_t>::max() - nBytes) {
        bTooLarge = true;
        return;
    }
    nBytes += bytes;
}

const wchar_t* CManifestDifference::GetChangeName() const {
    return !before ? L"added" : !after ? L"removed" : bTouched ? L"changed" : L"unchanged";
}

bool CReleaseDiff::Differs() const {
    return !m_files.empty() ||
           std::any_of(m_manifests.begin(), m_manifests.end(),
                       [](const CManifestDifference& m) { return !m.before || !m.after; });
}

bool CompareReleases(const CRelease& before, const CRelease& after,
                     const CManifestEncoding& encoding, CReleaseDiff* diff, std::wstring* error) {
    *diff = CReleaseDiff();
    const std::vector<const CReleaseFile*> old = SortedFiles(before);
    const std::vector<const CReleaseFile*> now = SortedFiles(after);
    if (!CheckUnique(old, before, L"old", encoding, error) ||
        !CheckUnique(now, after, L"new", encoding, error)) {
        return false;
    }
    CDiffBuilder builder(before, after, *diff);
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < old.size() || j < now.size()) {
        if (j == now.size() || (i < old.size() && old[i]->strPath < now[j]->strPath)) {
            builder.Meet(old[i++], nullptr);
        } else if (i == old.size() || now[j]->strPath < old[i]->strPath) {
            builder.Meet(nullptr, now[j++]);
        } else {
            const CReleaseFile* first = old[i++];
            builder.Meet(first, now[j++]);
        }
    }
    return true;
}
