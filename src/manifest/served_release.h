// Reading a release from a web server as an update client does: the version file at a base
// URL and every manifest that it lists, each fetched through the framework's HTTP client
// and never read beyond kMaxReleaseFileBytes; and the comparison of what is served with a
// release folder, file by file, byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/http_client.h"
#include "framework/platform_types.h"
#include "manifest/manifest_encoding.h"
#include "manifest/manifest_reader.h"
#include "manifest/version_index.h"

// One manifest that the served version file lists.
struct CServedManifest {
    // Its pair, and its number in the version file (1, 2, ...).
    CVersionPair pair;
    std::size_t nNumber = 0;
    // "<kind>.json", in the encoding, and the URL it was requested at.
    std::string strFileName;
    std::string strUrl;
    // What the request came to. The members below hold only when it was served
    // (IsServedBody).
    CHttpResult result;
    std::string bytes;
    // The MD5 of its bytes, and whether the version file lists that one (in any case).
    std::string strMD5;
    bool bListedMD5 = false;
    // Its elements, when the bytes read as a manifest; else why not.
    bool bManifest = false;
    std::string strError;
    std::vector<CManifestElement> elements;
};

struct CServedRelease {
    // The base URL as requested (percent-encoded as a client sends it), ending in "/".
    std::string strBase;
    // The version file's URL, what its request came to and its bytes when served.
    std::string strIndexUrl;
    CHttpResult indexResult;
    std::string indexBytes;
    // In the version file's order.
    std::vector<CServedManifest> manifests;
};

// Whether the MD5 texts `a` and `b` are equal, ASCII letters in any case, as clients
// compare them.
bool IsSameMD5Text(std::string_view a, std::string_view b);

// Whether `result` is a whole body: an answer with a 2xx status.
bool IsServedBody(const CHttpResult& result);

// Requests the version file at `baseUrl` (trailing slashes dropped) with `client`, then, in
// its order, every manifest that it lists, into `release`. Returns false when the version
// file is not served (`release->indexResult` says what came) or is no version file (`error`
// says why, in ASCII, as ReadVersionFile does); no manifest is requested then. A manifest
// that is not served, does not match its MD5_n or is not a manifest is returned as it came.
// Exceptions of the client pass to the caller.
bool ReadServedRelease(CHttpClient& client, const std::string& baseUrl,
                       const CManifestEncoding& encoding, CServedRelease* release,
                       std::string* error);

// How a served file compares with the file of its name in a release folder.
struct CFolderComparison {
    enum Outcome { same, differs, cannotRead, tooLarge };
    Outcome m_outcome = same;
    // For differs: the length of the folder's file.
    std::uint64_t m_nLength = 0;
    // For cannotRead: the system's error.
    DWORD m_dwError = 0;
};

// Compares `bytes`, served as the file `fileName` of a release, with the file of that name
// in `folder`, read no further than kMaxReleaseFileBytes. Read errors other than a failed
// open raise CFileException.
CFolderComparison CompareWithFolderFile(const std::wstring& folder, const std::wstring& fileName,
                                        const std::string& bytes);
