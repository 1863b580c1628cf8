// Reading a published release back as an update client sees it: the version file of a
// folder and every manifest that it lists, with the readers of version_index.h and
// manifest_reader.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/platform_types.h"
#include "manifest/manifest_encoding.h"

// One element of a release, without its URL.
struct CReleaseFile {
    // LocalPath followed by FileName, in the manifest's encoding: the file's path below the
    // release's root, by which releases are compared.
    std::string strPath;
    std::string strMD5;
    std::uint64_t nLength = 0;
    // The index of its manifest in CRelease::m_manifests.
    std::uint32_t nManifest = 0;
};

// One manifest that the version file lists.
struct CReleaseManifest {
    // The kind as the version file lists it, in the encoding ("0" for 0.json).
    std::string strKind;
    // The name of the manifest's file in the folder.
    std::wstring strFileName;
    // The number of its elements.
    std::size_t nFiles = 0;
    // The MD5 of its bytes, and whether it is the one that the version file lists.
    std::wstring strMD5;
    bool bListedMD5 = true;
};

struct CRelease {
    // In the order of the version file.
    std::vector<CReleaseManifest> m_manifests;
    // Every element, manifest after manifest, each in its manifest's order.
    std::vector<CReleaseFile> m_files;
};

// The most bytes of one file that ReadRelease reads.
constexpr ULONGLONG kMaxReleaseFileBytes = ULONGLONG{1} << 30;

// Reads LuaGameVersion.ini in `folder` and every manifest "<kind>.json" that it lists, in
// `encoding`, into `release`. The manifest of a kind is the file of the folder whose name,
// converted into the encoding, is the kind followed by ".json". Returns false, with `error`
// naming the file and saying why, when the version file or a manifest is missing, cannot be
// read, is larger than kMaxReleaseFileBytes or is malformed (a version file with a NUL
// byte included), or when the folder cannot be listed; `release` is then unspecified. Read
// errors other than a failed open raise CFileException.
bool ReadRelease(const std::wstring& folder, const CManifestEncoding& encoding, CRelease* release,
                 std::wstring* error);
