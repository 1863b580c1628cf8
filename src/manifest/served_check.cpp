/*
 * Compares what a web server delivers of a release with what its manifests say, in two passes over
 * one CServedCheck. CheckServedDocuments takes the version file and manifests already fetched,
 * notes their differences and appends an entry for each listed file. The caller may then switch
 * entries to a length check before FetchServedFiles lets worker threads claim them through a
 * shared index, each with its own HTTP client and, for long bodies, a common MD5 pool. A file's
 * difference goes into its own entry, while an exception stops further claims and is rethrown
 * after the workers are joined.
 */
#include "manifest/served_check.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "digest/md5.h"
#include "digest/md5_pool.h"
#include "framework/path.h"
#include "framework/processors.h"
#include "framework/text.h"
#include "manifest/client_url.h"
#include "manifest/manifest_names.h"
#include "manifest/release_reader.h"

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
        // A new attempt starts from nothing, so bytes of a failed one do not reach the MD5.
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
        // Adds up over attempts, since Begin takes nothing back: a transfer repeated after 100
        // bytes counts those as well.
        m_pProgress->fetch_add(bytes.size(), std::memory_order_relaxed);
    }
    // Without a pool there is no stream and m_md5 holds the digest; an empty body then gives the
    // MD5 of no bytes.
    std::string Final() { return Utf8FromWide(m_stream ? m_stream->Final() : m_md5.Final()); }

  private:
    CMD5Pool* const m_pPool;
    std::atomic<std::uint64_t>* const m_pProgress;
    CMD5 m_md5;
    std::unique_ptr<CMD5Pool::CStream> m_stream;
};

CServedDifference Difference(CServedDifference::Kind kind, const std::string& url) {
    CServedDifference difference;
    difference.m_kind = kind;
    difference.m_strUrl = url;
    return difference;
}

// With a compare folder: notes whether `bytes`, served at `url` as `fileName`, equal the
// file of that name there.
void CompareWithFolder(const std::optional<std::wstring>& folder, const std::wstring& fileName,
                       const std::string& url, const std::string& bytes,
                       std::vector<CServedDifference>* differences) {
    if (!folder) {
        return;
    }
    const CFolderComparison comparison = CompareWithFolderFile(*folder, fileName, bytes);
    CServedDifference difference;
    switch (comparison.m_outcome) {
        case CFolderComparison::cannotRead:
            difference = Difference(CServedDifference::folderCannotRead, url);
            difference.m_dwError = comparison.m_dwError;
            break;
        case CFolderComparison::tooLarge:
            difference = Difference(CServedDifference::folderTooLarge, url);
            break;
        case CFolderComparison::differs:
            difference = Difference(CServedDifference::folderDiffers, url);
            difference.m_nLength = comparison.m_nLength;
            difference.m_nServedLength = bytes.size();
            break;
        case CFolderComparison::same:
            return;
    }
    difference.m_strPath = *folder + kPathSeparator + fileName;
    differences->push_back(std::move(difference));
}

// Fetches one file as a client would and notes how what came differs.
void CheckFile(CHttpClient& client, CMD5Pool* pool, CServedFile& file,
               std::atomic<std::uint64_t>* progress) {
    const CManifestElement& element = file.element;
    CServedDifference& difference = file.difference;
    // Starts afresh, so that a second fetch with another bInFull does not show the earlier
    // difference.
    difference = Difference(CServedDifference::none, file.strUrl);
    if (!IsHttpUrl(file.strUrl)) {
        difference.m_kind = CServedDifference::notHttpUrl;
        return;
    }
    if (!file.bInFull) {
        difference.m_result = client.Head(file.strUrl);
        const CHttpResult& result = difference.m_result;
        if (!IsServedBody(result)) {
            difference.m_kind = CServedDifference::notServed;
        } else if (!result.m_nDeclaredLength) {
            // With no Content-Length there is nothing to compare: the kind stays none, and only
            // this flag tells that the length went unchecked.
            file.bNoDeclaredLength = true;
        } else if (*result.m_nDeclaredLength != element.nLength) {
            difference.m_kind = CServedDifference::lengthDiffers;
            difference.m_nLength = *result.m_nDeclaredLength;
        }
        return;
    }
    CDigestBody body(element.nLength >= kPooledBodyBytes ? pool : nullptr, progress);
    difference.m_result = client.Get(file.strUrl, element.nLength, &body);
    const CHttpResult& result = difference.m_result;
    if (result.m_outcome == CHttpResult::tooLong) {
        difference.m_kind = CServedDifference::tooLong;
    } else if (!IsServedBody(result)) {
        difference.m_kind = CServedDifference::notServed;
    } else if (result.m_nBodyBytes != element.nLength) {
        // A shorter body is settled here without its MD5: a file listed with 9 bytes that arrives
        // with 3 gets lengthDiffers and m_nLength 3.
        difference.m_kind = CServedDifference::lengthDiffers;
        difference.m_nLength = result.m_nBodyBytes;
    } else if (std::string md5 = body.Final(); element.strFileMD5.empty()) {
        // The digest is taken only of a whole body of the listed length. A manifest without a
        // FileMD5 gives nothing to hold it against, which counts as a difference.
        difference.m_kind = CServedDifference::noFileMD5;
    } else if (!IsSameMD5Text(md5, element.strFileMD5)) {
        difference.m_kind = CServedDifference::md5Differs;
        difference.m_strText = std::move(md5);
    }
}

}  // namespace

void CheckServedDocuments(const CServedRelease& release, const CManifestEncoding& encoding,
                          const std::optional<std::wstring>& compareFolder, CServedCheck* check) {
    *check = CServedCheck();
    std::vector<CServedDifference>& documents = check->m_documents;
    CompareWithFolder(compareFolder, std::wstring(kVersionFileName), release.strIndexUrl,
                      release.indexBytes, &documents);
    check->m_nManifests = release.manifests.size();
    for (const CServedManifest& manifest : release.manifests) {
        const std::string& url = manifest.strUrl;
        if (!IsServedBody(manifest.result)) {
            documents.push_back(Difference(CServedDifference::notServed, url));
            documents.back().m_result = manifest.result;
            continue;
        }
        if (!manifest.bListedMD5) {
            // The manifest is still compared and its files still listed after this, so one
            // manifest can add several entries. `difference` must not be used after the next
            // insertion into `documents`, which may move the entries.
            CServedDifference& difference =
                documents.emplace_back(Difference(CServedDifference::listedMD5, url));
            difference.m_strText = manifest.strMD5;
            difference.m_nNumber = manifest.nNumber;
            difference.m_strListed = manifest.pair.strMD5;
        }
        CompareWithFolder(compareFolder, encoding.ToWide(manifest.strFileName), url, manifest.bytes,
                          &documents);
        if (!manifest.bManifest) {
            documents.push_back(Difference(CServedDifference::notManifest, url));
            documents.back().m_strText = manifest.strError;
            continue;
        }
        for (const CManifestElement& element : manifest.elements) {
            CServedFile& file = check->m_files.emplace_back();
            file.element = element;
            file.strUrl = EncodeClientUrl(element.strURL);
            file.bUrlReadOtherwise =
                HasCharacterThatUrlsReadOtherwise(element.strLocalPath + element.strFileName);
        }
    }
}

std::uint64_t FetchServedFiles(CServedCheck* check, const CServedFetchOptions& options) {
    std::vector<CServedFile>& files = check->m_files;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::atomic<std::uint64_t> bytes{0};
    std::size_t pooled = 0;
    for (const CServedFile& file : files) {
        // Length checks and short files do not use the pool; when no other file is left, none is
        // created and CheckFile gets null.
        pooled += file.bInFull && file.element.nLength >= kPooledBodyBytes ? 1 : 0;
    }
    const std::size_t workers = std::min<std::size_t>(options.nJobs, files.size());
    std::optional<CMD5Pool> pool;
    if (pooled > 0) {
        // A long body folded alone is digested fastest but takes a processor of its own
        // beside its receiving thread's share of one; two side by side take half that each.
        // Alone when there are half as many processors again as long bodies that can
        // arrive at once, else in pairs: one pool thread for each fold.
        const std::size_t streams = std::min(workers, pooled);
        // With 4 streams, 6 processors give 12 >= 12 and so 4 pool threads with one stream each; 5
        // processors give 10 < 12 and so 2 threads with pairs. The division below rounds up: 5
        // streams in pairs take (5 + 1) / 2 = 3 threads.
        const std::size_t atOnce = 2 * std::size_t{UsableProcessorCount()} >= 3 * streams ? 1 : 2;
        pool.emplace((streams + atOnce - 1) / atOnce, atOnce);
    }
    std::mutex mutex;
    std::condition_variable finished;
    std::exception_ptr failure;
    const auto work = [&] {
        try {
            CHttpClient client(options.http);
            // The atomic next++ hands an index to one worker only, so files[i] is written without
            // the lock.
            for (std::size_t i = next++; i < files.size(); i = next++) {
                CheckFile(client, pool ? &*pool : nullptr, files[i], &bytes);
                // Raising `done` under the lock keeps the notification from falling between the
                // waiter's test and its wait.
                std::lock_guard<std::mutex> lock(mutex);
                ++done;
                finished.notify_one();
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex);
            if (!failure) {
                failure = std::current_exception();
            }
            // Moves the index to the end, so that the other workers finish their current file and
            // claim no more; setting `done` ends the progress loop.
            next = files.size();
            done = files.size();
            finished.notify_one();
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < workers; ++i) {
        threads.emplace_back(work);
    }
    if (options.progress) {
        std::unique_lock<std::mutex> lock(mutex);
        while (done < files.size()) {
            // Wakes at a finished file or after 250 ms, so that a long transfer still reports its
            // bytes. The callback runs with the mutex held: a worker that finishes a file waits
            // until it returns.
            finished.wait_for(lock, std::chrono::milliseconds(250));
            options.progress(done, bytes, false);
        }
        // With no files the loop above does not run and this is the only call.
        options.progress(done, bytes, true);
    }
    for (std::thread& thread : threads) {
        // The workers use this function's locals by reference, so they must end before it returns
        // or throws. After the joins, `failure` can be read without the lock.
        thread.join();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    return bytes;
}

// A document has an entry only when it differs, but a file has one in any case, so files are
// filtered by kind. Before FetchServedFiles their kind is none and they add nothing.
std::size_t CountDifferences(const CServedCheck& check) {
    return check.m_documents.size() +
           static_cast<std::size_t>(
               std::count_if(check.m_files.begin(), check.m_files.end(), [](const CServedFile& f) {
                   return f.difference.m_kind != CServedDifference::none;
               }));
}
