// Reading a published release back as an update client sees it: the version file of a
// folder and every manifest that it lists, with the readers of version_index.h and
// manifest_reader.h.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "framework/platform_types.h"
#include "manifest/bounded_read.h"
#include "manifest/manifest_encoding.h"
#include "manifest/manifest_reader.h"
#include "manifest/version_index.h"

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

// The most bytes of a version file or manifest that any reader of a release takes, from a
// folder or from a server; a larger one is refused unread.
constexpr ULONGLONG kMaxReleaseFileBytes = ULONGLONG{1} << 30;

// Reads the bytes of a version file into `pairs` (version_index.h), refusing a NUL byte
// anywhere: the profile functions that clients read it with end a value at one, so a
// client would see less than a reader here. Returns false, with `error` saying why in ASCII
// ("a NUL byte at offset 17", or what ReadVersionIndex found), when it is no version file.
bool ReadVersionFile(std::string_view bytes, std::vector<CVersionPair>* pairs, std::string* error);

// One manifest that the version file of a folder lists, as ReadReleaseFolder meets it.
struct CFolderManifest {
    // Its pair in the version file.
    CVersionPair pair;
    // The name of its file in the folder; empty when the folder holds none (the members
    // below are then empty too).
    std::wstring strFileName;
    std::string bytes;
    // The MD5 of its bytes, and whether it is the one that the version file lists.
    std::wstring strMD5;
    bool bListedMD5 = false;
    // Whether its bytes read as a manifest, else why not (in ASCII); its elements as
    // ReadManifest leaves them.
    bool bManifest = false;
    std::string strError;
    std::vector<CManifestElement> elements;
};

// What a reader of a release folder does with each part that ReadReleaseFolder reads, in
// the order of the calls. Each returns false to stop the reading there.
class CReleaseFolderHandler {
  public:
    virtual ~CReleaseFolderHandler() = default;
    // The folder, listed: its "<kind>.json" files by the kind in the encoding (the file
    // whose name, converted into the encoding, is the kind followed by ".json"), and the
    // name of every entry.
    virtual bool Listed(const std::map<std::string, std::wstring>& manifestFiles,
                        const std::vector<std::wstring>& names) = 0;
    // The version file, read.
    virtual bool VersionFile(const std::string& bytes, const std::vector<CVersionPair>& pairs) = 0;
    // Each manifest that it lists, in its order; the handler may take its members.
    virtual bool Manifest(CFolderManifest& manifest) = 0;
};

// Where ReadReleaseFolder ended.
struct CReleaseFolderRead {
    enum Outcome {
        // Every part read and handled, or the handler stopped the reading.
        read,
        // The folder, m_strPath, cannot be listed: m_dwError says why.
        cannotList,
        // The version file or a manifest, m_strPath, cannot be opened or is larger than the
        // limit, as m_read says.
        cannotRead,
        // The version file, m_strPath, is no version file: m_strError says why, in ASCII.
        notVersionFile,
    };
    Outcome m_outcome = read;
    std::wstring m_strPath;
    DWORD m_dwError = 0;
    CBoundedRead m_read;
    std::string m_strError;
};

// The one reader of a release folder: lists `folder`, reads its LuaGameVersion.ini and then,
// in the version file's order, every manifest that it lists, in `encoding`, each read no
// further than `limit` bytes, and hands each part to `handler`. A listed manifest that is
// missing, or that is not a manifest, is handed on as it is; a file that cannot be read
// ends the reading. Read errors other than a failed open raise CFileException.
CReleaseFolderRead ReadReleaseFolder(const std::wstring& folder, const CManifestEncoding& encoding,
                                     ULONGLONG limit, CReleaseFolderHandler& handler);

// The text of a `read` that did not end as read, with the limit kMaxReleaseFileBytes, as
// ReadRelease gives it: "cannot read <path>: <why>", or "<path> is not a version file: <why>".
std::wstring DescribeReleaseFolderRead(const CReleaseFolderRead& read);

// Reads LuaGameVersion.ini in `folder` and every manifest "<kind>.json" that it lists, in
// `encoding`, into `release`. The manifest of a kind is the file of the folder whose name,
// converted into the encoding, is the kind followed by ".json". Returns false, with `error`
// naming the file and saying why, when the version file or a manifest is missing, cannot be
// read, is larger than kMaxReleaseFileBytes or is malformed (a version file with a NUL
// byte included), or when the folder cannot be listed; `release` is then unspecified. Read
// errors other than a failed open raise CFileException.
bool ReadRelease(const std::wstring& folder, const CManifestEncoding& encoding, CRelease* release,
                 std::wstring* error);

// Stores in `names` the names of the manifests of `folder` that its LuaGameVersion.ini
// lists, found as ReadRelease finds them, in the version file's order; a listed manifest
// that is missing is left out. None when the folder holds no version file, or one that is
// not a version file (with a NUL byte or malformed). Returns false, with `error` naming the
// file and saying why, when the version file cannot be read or is too large, or the folder
// cannot be listed. Read errors other than a failed open raise CFileException.
bool ListedManifestFiles(const std::wstring& folder, const CManifestEncoding& encoding,
                         std::vector<std::wstring>* names, std::wstring* error);

// Whether `folder` holds a release that lists at least one file: a version file whose
// release ReadRelease reads with elements, or one it cannot read (nothing then proves the
// release empty). False when there is no version file. Read errors other than a failed
// open raise CFileException.
bool HoldsReleaseWithFiles(const std::wstring& folder, const CManifestEncoding& encoding);
