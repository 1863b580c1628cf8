#include "cli/verify_command.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "cli/folder_arguments.h"
#include "cli/message_text.h"
#include "cli/progress_meter.h"
#include "cli/write_command.h"
#include "digest/md5.h"
#include "digest/md5_pool.h"
#include "framework/code_page.h"
#include "framework/file_system.h"
#include "framework/http_client.h"
#include "framework/path.h"
#include "framework/system_error.h"
#include "framework/text.h"
#include "manifest/client_url.h"
#include "manifest/manifest_encoding.h"
#include "manifest/manifest_names.h"
#include "manifest/manifest_reader.h"
#include "manifest/release_reader.h"
#include "manifest/served_release.h"
#include "tarnvel_version.h"

namespace {

// Feeds a body to an MD5, on the receiving thread or, given a pool, on the pool's, and
// counts its bytes.
class CDigestBody : public CHttpBody {
  public:
    CDigestBody(CMD5Pool* pool, std::atomic<std::uint64_t>* progress)
        : m_pPool(pool), m_pProgress(progress) {}

    // A pooled stream is opened at the first byte of each attempt: one open while its
    // transfer connects, waits for an answer or backs off would keep the pool waiting for
    // it to pair with.
    void Begin() override {
        m_stream.reset();
        m_md5 = CMD5();
    }
    void Receive(std::string_view bytes) override {
        if (m_pPool) {
            if (!m_stream) {
                m_stream = m_pPool->Open();
            }
            m_stream->Write(bytes);
        } else {
            UpdateMD5(m_md5, bytes);
        }
        m_pProgress->fetch_add(bytes.size(), std::memory_order_relaxed);
    }
    std::string Final() { return Utf8FromWide(m_stream ? m_stream->Final() : m_md5.Final()); }

  private:
    CMD5Pool* const m_pPool;
    std::atomic<std::uint64_t>* const m_pProgress;
    CMD5 m_md5;
    std::unique_ptr<CMD5Pool::CStream> m_stream;
};

// The text of an answer that is not a body: a status other than 2xx, or no answer.
std::string DescribeFailure(const CHttpResult& result) {
    if (result.m_outcome == CHttpResult::answered) {
        return (result.m_nStatus == 404 || result.m_nStatus == 410 ? "missing (HTTP "
                                                                   : "not served (HTTP ") +
               std::to_string(result.m_nStatus) + ")";
    }
    return "cannot be reached: " + DescribeHttpOutcome(result);
}

// One element to fetch, and what came of it.
struct CElementCheck {
    CManifestElement element;
    std::string strUrl;
    // The difference found; empty when the file is served as listed.
    std::string strDifference;
    // A warning that the length could not be checked.
    std::string strWarning;
};

class CVerifier {
  public:
    CVerifier(const VerifyOptions& options, const CCodePage& codePage, std::ostream& output,
              std::ostream& errors)
        : m_options(options),
          m_encoding(codePage),
          m_output(output),
          m_errors(errors),
          m_client(HttpOptions()) {}

    int Run() {
        std::string base = m_options.baseUrl;
        while (!base.empty() && base.back() == '/') {
            base.pop_back();
        }
        // The base URL as messages show it: without a password.
        const std::string shownBase = HideUrlCredentials(base);
        CServedRelease release;
        std::string error;
        if (!ReadServedRelease(m_client, m_options.baseUrl, m_encoding, &release, &error)) {
            m_errors << kMessagePrefix << "cannot verify " << shownBase << ": "
                     << HideUrlCredentials(
                            release.strIndexUrl +
                            (IsServedBody(release.indexResult)
                                 ? " is not a version file: " + error
                                 : ": " + DescribeDocumentFailure(release.indexResult)))
                     << "\n";
            return kExitFailure;
        }
        m_strBase = release.strBase;
        CompareWithFolder(Utf8FromWide(kVersionFileName), release.indexBytes);

        std::vector<CElementCheck> elements;
        for (CServedManifest& manifest : release.manifests) {
            CheckServedManifest(manifest, &elements);
        }
        FetchElements(elements);
        std::size_t differences = m_differences.size();
        for (const std::string& difference : m_differences) {
            m_output << difference << "\n";
        }
        for (const CElementCheck& check : elements) {
            if (!check.strWarning.empty()) {
                m_errors << kMessagePrefix << "warning: "
                         << HideUrlCredentials(check.strUrl + ": " + check.strWarning) << "\n";
            }
            if (!check.strDifference.empty()) {
                m_output << HideUrlCredentials(check.strUrl + ": " + check.strDifference) << "\n";
                ++differences;
            }
        }
        const std::string what = std::to_string(elements.size()) +
                                 (elements.size() == 1 ? " file" : " files") + " of " +
                                 std::to_string(release.manifests.size()) +
                                 (release.manifests.size() == 1 ? " manifest" : " manifests");
        const std::string how = m_options.quick ? " (lengths only: --quick)" : "";
        if (differences == 0) {
            if (!m_options.quiet) {
                m_output << "No differences: " << shownBase << " serves the " << what
                         << " as listed" << how << "\n";
            }
            return kExitSuccess;
        }
        m_output << differences << (differences == 1 ? " difference" : " differences")
                 << " between what " << shownBase << " serves and its manifests, " << what << how
                 << "\n";
        return kExitProblems;
    }

  private:
    CHttpOptions HttpOptions() const {
        CHttpOptions options;
        options.nConnectTimeoutSeconds = m_options.connectTimeoutSeconds;
        options.nStallTimeoutSeconds = m_options.stallTimeoutSeconds;
        options.bInsecure = m_options.insecure;
        options.strUserAgent = "tarnvel/" TARNVEL_VERSION_TEXT;
        return options;
    }

    static std::string DescribeDocumentFailure(const CHttpResult& result) {
        if (result.m_outcome == CHttpResult::tooLong) {
            return "longer than the limit of " + std::to_string(kMaxReleaseFileBytes >> 20) +
                   " MiB for a version file or manifest; refused";
        }
        return DescribeFailure(result);
    }

    // Notes a difference, `text` naming the URL with its password, if any, hidden.
    void Differ(const std::string& text) { m_differences.push_back(HideUrlCredentials(text)); }

    // With a compare folder: notes whether `bytes`, served as `fileName`, equal the file
    // of that name there.
    void CompareWithFolder(const std::string& fileName, const std::string& bytes) {
        if (!m_options.compareFolder) {
            return;
        }
        const std::wstring name = m_encoding.ToWide(fileName);
        const CFolderComparison comparison =
            CompareWithFolderFile(*m_options.compareFolder, name, bytes);
        const std::string url = m_strBase + EncodeClientUrl(fileName);
        const std::string where = MessageText(*m_options.compareFolder + kPathSeparator + name);
        switch (comparison.m_outcome) {
            case CFolderComparison::cannotRead:
                Differ(url + ": " + where + " cannot be read: " +
                       Utf8FromWide(GetSystemErrorText(comparison.m_dwError)));
                break;
            case CFolderComparison::tooLarge:
                Differ(url + ": " + where + " is larger than the limit of " +
                       std::to_string(kMaxReleaseFileBytes >> 20) + " MiB");
                break;
            case CFolderComparison::differs:
                Differ(url + ": differs from " + where + " (" + std::to_string(bytes.size()) +
                       " bytes served, " + std::to_string(comparison.m_nLength) + " there)");
                break;
            case CFolderComparison::same:
                break;
        }
    }

    // Notes how the served `manifest` differs from what its version file lists, and adds
    // its elements to `elements`.
    void CheckServedManifest(CServedManifest& manifest, std::vector<CElementCheck>* elements) {
        const std::string& url = manifest.strUrl;
        if (!IsServedBody(manifest.result)) {
            Differ(url + ": " + DescribeDocumentFailure(manifest.result));
            return;
        }
        if (!manifest.bListedMD5) {
            Differ(url + ": its MD5 is " + manifest.strMD5 + ", but MD5_" +
                   std::to_string(manifest.nNumber) + " of " + Utf8FromWide(kVersionFileName) +
                   " is " + MessageText(m_encoding.ToWide(manifest.pair.strMD5)));
        }
        CompareWithFolder(manifest.strFileName, manifest.bytes);
        if (!manifest.bManifest) {
            Differ(url + ": not a manifest: " + manifest.strError);
            return;
        }
        for (CManifestElement& element : manifest.elements) {
            CElementCheck check;
            check.strUrl = EncodeClientUrl(element.strURL);
            if (HasCharacterThatUrlsReadOtherwise(element.strLocalPath + element.strFileName)) {
                m_errors << kMessagePrefix << "warning: " << HideUrlCredentials(check.strUrl)
                         << ": clients cannot fetch this file as named: in a URL \"#\" begins a "
                            "fragment, \"?\" a query and \"%\" an escape; rename it\n";
            }
            check.element = std::move(element);
            elements->push_back(std::move(check));
        }
    }

    // Fetches every element on up to `jobs` threads, each with its own client.
    void FetchElements(std::vector<CElementCheck>& elements) {
        std::atomic<std::size_t> next{0};
        std::atomic<std::size_t> done{0};
        std::atomic<std::uint64_t> bytes{0};
        std::uint64_t totalBytes = 0;
        std::size_t pooled = 0;
        for (const CElementCheck& check : elements) {
            totalBytes += check.element.nLength;
            pooled += check.element.nLength >= kPooledBodyBytes ? 1 : 0;
        }
        const std::size_t workers = std::min<std::size_t>(m_options.jobs, elements.size());
        std::optional<CMD5Pool> pool;
        if (!m_options.quick && pooled > 0) {
            // A long body folded alone is digested fastest but takes a processor of its
            // own beside its receiving thread's share of one; two side by side take half
            // that each. Alone when there are half as many processors again as long bodies
            // that can arrive at once, else in pairs: one pool thread for each fold.
            const std::size_t streams = std::min(workers, pooled);
            const std::size_t atOnce = 2 * std::size_t{DefaultJobs()} >= 3 * streams ? 1 : 2;
            pool.emplace((streams + atOnce - 1) / atOnce, atOnce);
        }
        std::mutex mutex;
        std::condition_variable finished;
        // The first exception of a thread ends the others' work and passes to the caller.
        std::exception_ptr failure;
        const auto work = [&] {
            try {
                CHttpClient client(HttpOptions());
                for (std::size_t i = next++; i < elements.size(); i = next++) {
                    CheckElement(client, pool ? &*pool : nullptr, elements[i], &bytes);
                    std::lock_guard<std::mutex> lock(mutex);
                    ++done;
                    finished.notify_one();
                }
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex);
                if (!failure) {
                    failure = std::current_exception();
                }
                next = elements.size();
                done = elements.size();
                finished.notify_one();
            }
        };
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < workers; ++i) {
            threads.emplace_back(work);
        }
        if (m_options.progress && !elements.empty()) {
            CProgressMeter meter(m_errors);
            meter.SetTotals(elements.size(), m_options.quick ? 0 : totalBytes, true);
            std::unique_lock<std::mutex> lock(mutex);
            while (done < elements.size()) {
                finished.wait_for(lock, std::chrono::milliseconds(250));
                meter.Update(done, bytes);
            }
            meter.Finish(done, bytes);
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
    }

    // Fetches one element as a client would and notes how what came differs.
    void CheckElement(CHttpClient& client, CMD5Pool* pool, CElementCheck& check,
                      std::atomic<std::uint64_t>* progress) const {
        const CManifestElement& element = check.element;
        if (!IsHttpUrl(check.strUrl)) {
            check.strDifference = "cannot be fetched: not an http or https URL";
            return;
        }
        const std::string length = std::to_string(element.nLength);
        if (m_options.quick) {
            const CHttpResult result = client.Head(check.strUrl);
            if (!IsServedBody(result)) {
                check.strDifference = DescribeFailure(result);
            } else if (!result.m_nDeclaredLength) {
                check.strWarning =
                    "the server gives no Content-Length, so the length is not "
                    "checked";
            } else if (*result.m_nDeclaredLength != element.nLength) {
                check.strDifference = "its length is " + std::to_string(*result.m_nDeclaredLength) +
                                      " bytes, but its Length is " + length;
            }
            return;
        }
        CDigestBody body(element.nLength >= kPooledBodyBytes ? pool : nullptr, progress);
        const CHttpResult result = client.Get(check.strUrl, element.nLength, &body);
        if (result.m_outcome == CHttpResult::tooLong) {
            check.strDifference =
                "longer than its Length of " + length + " bytes: " +
                (result.m_nDeclaredLength
                     ? "the server announces " + std::to_string(*result.m_nDeclaredLength)
                     : std::string("cut off after ") + std::to_string(result.m_nBodyBytes));
            return;
        }
        if (!IsServedBody(result)) {
            check.strDifference = DescribeFailure(result);
            return;
        }
        if (result.m_nBodyBytes != element.nLength) {
            check.strDifference = "its length is " + std::to_string(result.m_nBodyBytes) +
                                  " bytes, but its Length is " + length;
            return;
        }
        const std::string md5 = body.Final();
        if (element.strFileMD5.empty()) {
            check.strDifference =
                "its manifest gives no FileMD5 (the file could not be read "
                "when the manifests were written), so clients cannot check it";
        } else if (!IsSameMD5Text(md5, element.strFileMD5)) {
            check.strDifference = "its MD5 is " + md5 + ", but its FileMD5 is " +
                                  MessageText(m_encoding.ToWide(element.strFileMD5));
        }
    }

    const VerifyOptions& m_options;
    CManifestEncoding m_encoding;
    std::ostream& m_output;
    std::ostream& m_errors;
    CHttpClient m_client;
    // The base URL as requested, ending in "/".
    std::string m_strBase;
    // The differences of the version file and the manifests.
    std::vector<std::string> m_differences;
};

}  // namespace

int RunVerify(const VerifyOptions& options, std::ostream& output, std::ostream& errors) {
    CCodePage codePage;
    if (!ChooseEncoding(options.encoding, &codePage, errors)) {
        return kExitFailure;
    }
    if (!IsHttpUrl(options.baseUrl)) {
        errors << kMessagePrefix << "not an http or https URL: "
               << MessageText(WideFromUtf8(HideUrlCredentials(options.baseUrl))) << "\n";
        return kExitFailure;
    }
    if (options.compareFolder && !IsFolder(*options.compareFolder)) {
        errors << kMessagePrefix << "no such folder: " << MessageText(*options.compareFolder)
               << "\n";
        return kExitFailure;
    }
    if (options.insecure) {
        errors << kMessagePrefix
               << "warning: --insecure: https certificates and host names are not verified, so "
                  "anyone between here and the server can change what this run sees\n";
    }
    return CVerifier(options, codePage, output, errors).Run();
}
