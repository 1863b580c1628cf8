// Checking what a web server serves of a release against what its manifests list: the
// version file and manifests as read by ReadServedRelease, optionally against a release
// folder byte for byte, then every listed file, each either in full (GET, length and MD5)
// or by its length (HEAD).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/http_client.h"
#include "framework/platform_types.h"
#include "manifest/manifest_encoding.h"
#include "manifest/manifest_reader.h"
#include "manifest/served_release.h"

// How one served document or file differs from what its release says it is.
struct CServedDifference {
    enum Kind {
        // The file is served as listed (for a file; a document difference is never none).
        none,
        // Not a whole body: m_result says what came (another status, no answer, or for a
        // document a body longer than kMaxReleaseFileBytes).
        notServed,
        // A manifest whose MD5, m_strText, is not MD5_<m_nNumber> of the version file,
        // m_strListed (in the manifests' encoding).
        listedMD5,
        // A manifest that does not read as one: m_strText says why, in ASCII.
        notManifest,
        // With a compare folder: its file m_strPath cannot be opened (m_dwError), is larger
        // than kMaxReleaseFileBytes, or holds other bytes (m_nLength of them) than the
        // m_nServedLength served.
        folderCannotRead,
        folderTooLarge,
        folderDiffers,
        // A file whose URL is not http or https.
        notHttpUrl,
        // A file longer than its Length: m_result holds the length that the server
        // announces, or the bytes received before the transfer was cut off.
        tooLong,
        // A file of m_nLength bytes (its body, or for a length check its Content-Length).
        lengthDiffers,
        // A file fetched in full whose manifest gives no FileMD5.
        noFileMD5,
        // A file fetched in full whose MD5 is m_strText.
        md5Differs,
    };
    Kind m_kind = none;
    // The URL requested, as a client requests it.
    std::string m_strUrl;
    CHttpResult m_result;
    std::string m_strText;
    std::string m_strListed;
    std::size_t m_nNumber = 0;
    std::wstring m_strPath;
    DWORD m_dwError = 0;
    std::uint64_t m_nLength = 0;
    std::uint64_t m_nServedLength = 0;
};

// One file that a served manifest lists, and how it compares with what is served.
struct CServedFile {
    CManifestElement element;
    // Its URL as a client requests it.
    std::string strUrl;
    // Whether its LocalPath or FileName holds "#", "?" or "%", which a URL reads otherwise,
    // so that clients cannot fetch it as named.
    bool bUrlReadOtherwise = false;
    // Whether it is fetched in full (GET, length and MD5), else asked for its headers alone
    // (HEAD, length). Chosen by the caller before FetchServedFiles.
    bool bInFull = true;
    // After FetchServedFiles: the difference, and for a length check whether the answer
    // gave no Content-Length (so that the length was not checked).
    CServedDifference difference;
    bool bNoDeclaredLength = false;
};

struct CServedCheck {
    // The differences of the version file and the manifests, in the version file's order.
    std::vector<CServedDifference> m_documents;
    // Every file of every manifest that was served and read, manifest after manifest.
    std::vector<CServedFile> m_files;
    std::size_t m_nManifests = 0;
};

// Checks the version file and the manifests of `release` and lists the files of those
// that read as manifests into `check`, each to be fetched in full. With `compareFolder`,
// each served document is compared with the file of its name there; read errors other
// than a failed open raise CFileException.
void CheckServedDocuments(const CServedRelease& release, const CManifestEncoding& encoding,
                          const std::optional<std::wstring>& compareFolder, CServedCheck* check);

// A body at least this long is digested on threads of its own, two side by side, as it
// arrives; a shorter one on the thread that receives it, where handing it over would cost
// more than it saves.
constexpr std::uint64_t kPooledBodyBytes = std::uint64_t{1} << 20;

struct CServedFetchOptions {
    // How many transfers run at once, each on a thread with a client of `http`.
    unsigned nJobs = 8;
    CHttpOptions http;
    // When set, called on the calling thread about every quarter of a second while the
    // files are fetched, with the files done and the body bytes received so far, and once
    // more with `last` when the transfers have ended (before an exception passes).
    std::function<void(std::size_t files, std::uint64_t bytes, bool last)> progress;
};

// Fetches every file of `check` as a client would, in full or by length as each file's
// bInFull says, and sets its difference. Returns the body bytes received. The first
// exception of a transfer ends the others' work and passes to the caller.
std::uint64_t FetchServedFiles(CServedCheck* check, const CServedFetchOptions& options);

// The number of differences found: of the documents, and of the files once fetched.
std::size_t CountDifferences(const CServedCheck& check);
