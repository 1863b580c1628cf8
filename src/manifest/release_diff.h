// The comparison of two releases (release_reader.h): what going from one to the other
// changes, file by file and manifest by manifest, and what an update client downloads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "manifest/release_reader.h"

// How a file of either release differs.
enum class CReleaseChange { added, removed, changed, moved, changedAndMoved };

// "added", "removed", "changed", "moved" or "changed+moved".
const wchar_t* GetReleaseChangeName(CReleaseChange change);

// A sum of bytes that never wraps: past the largest 64-bit number it is too large.
struct CByteSum {
    std::uint64_t nBytes = 0;
    bool bTooLarge = false;

    void Add(std::uint64_t bytes);
};

// One file that differs; `before` is null for an added file, `after` for a removed one.
struct CFileDifference {
    CReleaseChange change = CReleaseChange::added;
    const CReleaseFile* before = nullptr;
    const CReleaseFile* after = nullptr;

    // Whether a client downloads it: added or changed.
    bool Downloaded() const { return after && change != CReleaseChange::moved; }
};

// One manifest of either release, with what a client downloads of it.
struct CManifestDifference {
    std::wstring strName;
    // Null for a manifest that the other release alone has.
    const CReleaseManifest* before = nullptr;
    const CReleaseManifest* after = nullptr;
    // Whether a file of it differs.
    bool bTouched = false;
    std::uint64_t nDownloadFiles = 0;
    CByteSum downloadBytes;

    // "added", "removed", "changed" or "unchanged".
    const wchar_t* GetChangeName() const;
};

struct CReleaseDiff {
    // The files that differ, in the order of their paths' bytes.
    std::vector<CFileDifference> m_files;
    // The manifests in the new release's order, then those of the old one that it lacks.
    std::vector<CManifestDifference> m_manifests;
    std::uint64_t m_nAdded = 0;
    std::uint64_t m_nRemoved = 0;
    // The changed and the moved files both count a file that was changed and moved.
    std::uint64_t m_nChanged = 0;
    std::uint64_t m_nMoved = 0;
    std::uint64_t m_nDownloadFiles = 0;
    CByteSum m_downloadBytes;

    // Whether the releases differ: a file, or a manifest that one of them lacks.
    bool Differs() const;
};

// Compares `before` with `after` by path (LocalPath followed by FileName, byte for byte): a
// file is added, removed, changed (its MD5 or length differ), moved (it is in another
// manifest, by kind) or both; URLs are not compared. The result points into both releases.
// Returns false, with `error` saying which release lists which path twice and in which
// manifests (decoded with `encoding`), when one lists a path twice.
bool CompareReleases(const CRelease& before, const CRelease& after,
                     const CManifestEncoding& encoding, CReleaseDiff* diff, std::wstring* error);
