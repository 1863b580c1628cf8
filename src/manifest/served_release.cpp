/*
 * Fetches a version file and the manifests it lists over HTTP, checks each manifest's MD5 and
 * parses it, and compares served bytes with a local folder. ReadServedRelease builds the URLs, and
 * FetchDocument gathers each body in memory through a CTextBody. Bytes are parsed only after
 * IsServedBody has accepted their result. Nothing is kept between calls: the findings go into the
 * caller's CServedRelease.
 */
#include "manifest/served_release.h"

#include <algorithm>

#include "digest/md5.h"
#include "framework/path.h"
#include "framework/text.h"
#include "manifest/bounded_read.h"
#include "manifest/client_url.h"
#include "manifest/manifest_names.h"
#include "manifest/release_reader.h"

namespace {

// Keeps a whole body in memory.
class CTextBody : public CHttpBody {
  public:
    void Begin() override { m_bytes.clear(); }
    void Receive(std::string_view bytes) override { m_bytes += bytes; }
    std::string m_bytes;
};

// `bytes` is overwritten whatever the result, so after a failure it can hold an error page or part
// of a body.
CHttpResult FetchDocument(CHttpClient& client, const std::string& url, std::string* bytes) {
    CTextBody body;
    CHttpResult result = client.Get(url, kMaxReleaseFileBytes, &body);
    *bytes = std::move(body.m_bytes);
    return result;
}

}  // namespace

bool IsSameMD5Text(std::string_view a, std::string_view b) {
    // The four-iterator form also compares lengths, so a text that is only a prefix of the other
    // does not match.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto upper = [](char c) {
            return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        };
        return upper(x) == upper(y);
    });
}

bool IsServedBody(const CHttpResult& result) {
    return result.m_outcome == CHttpResult::answered && result.m_nStatus >= 200 &&
           result.m_nStatus <= 299;
}

bool ReadServedRelease(CHttpClient& client, const std::string& baseUrl,
                       const CManifestEncoding& encoding, CServedRelease* release,
                       std::string* error) {
    *release = CServedRelease();
    std::string base = baseUrl;
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    release->strBase = EncodeClientUrl(base) + "/";
    release->strIndexUrl = release->strBase + Utf8FromWide(kVersionFileName);
    release->indexResult = FetchDocument(client, release->strIndexUrl, &release->indexBytes);
    if (!IsServedBody(release->indexResult)) {
        return false;
    }
    std::vector<CVersionPair> pairs;
    if (!ReadVersionFile(release->indexBytes, &pairs, error)) {
        return false;
    }
    for (std::size_t n = 0; n < pairs.size(); ++n) {
        CServedManifest& manifest = release->manifests.emplace_back();
        manifest.pair = std::move(pairs[n]);
        manifest.nNumber = n + 1;
        manifest.strFileName = manifest.pair.strKind + Utf8FromWide(kManifestExtension);
        manifest.strUrl = release->strBase + EncodeClientUrl(manifest.strFileName);
        manifest.result = FetchDocument(client, manifest.strUrl, &manifest.bytes);
        // The entry stays in the list with both flags false, so that the list keeps one entry per
        // pair.
        if (!IsServedBody(manifest.result)) {
            continue;
        }
        manifest.strMD5 = Utf8FromWide(GetBytesMD5(manifest.bytes));
        manifest.bListedMD5 = IsSameMD5Text(manifest.strMD5, manifest.pair.strMD5);
        // Parsed even when the MD5 differs, so the two findings are independent.
        manifest.bManifest =
            ReadManifest(manifest.bytes, encoding, &manifest.elements, &manifest.strError);
    }
    return true;
}

CFolderComparison CompareWithFolderFile(const std::wstring& folder, const std::wstring& fileName,
                                        const std::string& bytes) {
    std::string local;
    const CBoundedRead read =
        ReadFileWithin(folder + kPathSeparator + fileName, kMaxReleaseFileBytes, &local);
    // The outcome starts as `same`, so only the branches below that find otherwise set it.
    CFolderComparison comparison;
    if (read.m_outcome == CBoundedRead::cannotOpen) {
        comparison.m_outcome = CFolderComparison::cannotRead;
        comparison.m_dwError = read.m_dwError;
    } else if (read.m_outcome == CBoundedRead::tooLarge) {
        comparison.m_outcome = CFolderComparison::tooLarge;
    } else if (local != bytes) {
        comparison.m_outcome = CFolderComparison::differs;
        comparison.m_nLength = local.size();
    }
    return comparison;
}
