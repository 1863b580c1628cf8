#include "catalog/batch_add.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "catalog/file_catalog.h"
#include "digest/file_md5_stream.h"
#include "digest/md5_lanes.h"
#include "framework/path.h"

namespace {

// How many files per worker may be measured ahead of the appending. It bounds the memory
// that measured entries hold, and leaves the lanes enough files to keep busy behind one
// large file.
constexpr std::size_t kAheadPerJob = 16384;

// How many measured files a worker gathers before it hands them to the appending in one
// go, to keep the threads' hand-overs few; far below kAheadPerJob.
constexpr std::size_t kPublishBatch = 64;

// What each lane reads of its file at a time: large reads make the system calls cheap
// beside the digest.
constexpr std::size_t kChunkSize = 256 * 1024;

// The measurement of one file: a measured entry, or the path of a file that could not be
// measured, or the exception that measuring it threw.
struct CSlot {
    bool m_bDone = false;
    std::unique_ptr<CFileEntry> m_entry;
    std::wstring m_strPath;
    std::exception_ptr m_error;
};

// Marks each file that a later file of the list names again: the later one replaces it,
// so it need not be measured, and no two workers open one file at once.
std::vector<bool> FindSuperseded(const std::vector<CPendingFile>& files) {
    std::vector<std::pair<std::size_t, std::size_t>> keys;  // (hash of the path, index)
    keys.reserve(files.size());
    const std::hash<std::wstring> hash;
    for (std::size_t i = 0; i < files.size(); ++i) {
        keys.emplace_back(hash(PathComparisonKey(files[i].m_strPath)), i);
    }
    std::sort(keys.begin(), keys.end());
    std::vector<bool> superseded(files.size());
    for (std::size_t first = 0; first < keys.size();) {
        std::size_t end = first + 1;
        while (end < keys.size() && keys[end].first == keys[first].first) {
            ++end;
        }
        for (std::size_t a = first; a < end; ++a) {
            for (std::size_t b = a + 1; b < end && !superseded[keys[a].second]; ++b) {
                superseded[keys[a].second] =
                    IsSamePath(files[keys[a].second].m_strPath, files[keys[b].second].m_strPath);
            }
        }
        first = end;
    }
    return superseded;
}

class CBatch {
  public:
    CBatch(std::vector<CPendingFile>& files, unsigned jobs)
        : m_files(files),
          m_superseded(FindSuperseded(files)),
          m_nAhead(kAheadPerJob * jobs),
          m_slots(std::min(files.size(), m_nAhead)) {}

    std::vector<CPendingFile>& Files() { return m_files; }
    bool IsSuperseded(std::size_t index) const { return m_superseded[index]; }

    // Takes the next file to measure into `index`. When none may start yet, waits for one
    // if `wait`, else returns false at once. Returns false when no file is left or the batch
    // was stopped.
    bool TakeNext(bool wait, std::size_t* index) {
        std::unique_lock<std::mutex> lock(m_mutex);
        const auto ready = [&] {
            return m_bStopped || m_nNext >= m_files.size() || m_nNext < m_nAppended + m_nAhead;
        };
        if (wait) {
            m_changed.wait(lock, ready);
        } else if (!ready()) {
            return false;
        }
        if (m_bStopped || m_nNext >= m_files.size()) {
            return false;
        }
        *index = m_nNext++;
        return true;
    }

    // Hands the measurements in `done` (file index and slot) to the appending.
    void Publish(std::vector<std::pair<std::size_t, CSlot>>& done) {
        if (done.empty()) {
            return;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& [index, slot] : done) {
            slot.m_bDone = true;
            m_slots[index % m_slots.size()] = std::move(slot);
        }
        done.clear();
        m_changed.notify_all();
    }

    // Waits for file `first` to be measured, then moves its result and those of the files
    // measured right after it into `taken`, in order. Every file before `first` has been
    // appended, which lets the workers go further.
    void TakeFrom(std::size_t first, std::vector<CSlot>* taken) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_nAppended = first;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_slots[first % m_slots.size()].m_bDone; });
        for (std::size_t index = first; index < m_files.size(); ++index) {
            CSlot& slot = m_slots[index % m_slots.size()];
            if (!slot.m_bDone) {
                break;
            }
            taken->push_back(std::move(slot));
            slot = CSlot{};
        }
    }

    void Stop() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStopped = true;
        m_changed.notify_all();
    }

  private:
    std::vector<CPendingFile>& m_files;
    const std::vector<bool> m_superseded;
    const std::size_t m_nAhead;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // The files between the appending and the measuring, file i at i modulo the size: no
    // file is taken further than m_nAhead ahead of the appending.
    std::vector<CSlot> m_slots;
    std::size_t m_nNext = 0;
    std::size_t m_nAppended = 0;
    bool m_bStopped = false;
};

// Lends a stream to the lanes, which destroy what they are given when the stream ends:
// the worker still needs the stream's open file then.
class CLentStream : public CMD5Source {
  public:
    explicit CLentStream(CFileMD5Stream& stream) : m_stream(stream) {}
    std::size_t Read(unsigned char* buffer, std::size_t capacity) override {
        return m_stream.Read(buffer, capacity);
    }

  private:
    CFileMD5Stream& m_stream;
};

// One worker thread: takes files from the batch and digests up to `lanes` of them at once.
class CWorker {
  public:
    CWorker(CBatch& batch, std::size_t lanes) : m_batch(batch), m_nLanes(lanes) {}

    void Run() {
        CMD5Lanes lanes(GetActiveMD5Engine(), kChunkSize);
        const std::size_t width = std::min(m_nLanes, lanes.GetLaneCount());
        for (;;) {
            // Whether no further file could be taken: the appending may then be waiting
            // for this worker's results, which go out at once instead of in batches.
            bool starved = false;
            while (m_inFlight.size() < width) {
                // With no digest running the worker waits for a file, but never while it
                // holds results.
                const bool idle = lanes.IsIdle();
                if (idle) {
                    m_batch.Publish(m_done);
                }
                std::size_t index;
                if (!m_batch.TakeNext(idle, &index)) {
                    starved = true;
                    break;
                }
                Start(index, lanes);
            }
            // Every file in flight is in a lane: idle lanes mean that no file is left.
            if (lanes.IsIdle()) {
                m_batch.Publish(m_done);
                return;
            }
            for (CMD5LaneResult& result : lanes.Run()) {
                Finish(result);
            }
            if (starved || m_done.size() >= kPublishBatch) {
                m_batch.Publish(m_done);
            }
        }
    }

  private:
    // A file whose digest runs in a lane.
    struct CInFlight {
        std::size_t m_nIndex;
        std::unique_ptr<CFileEntry> m_entry;
        CFileMD5Stream m_stream;
    };

    // Starts measuring file `index`: in a lane when its digest can be taken, else at once.
    void Start(std::size_t index, CMD5Lanes& lanes) {
        CPendingFile& file = m_batch.Files()[index];
        CSlot slot;
        if (m_batch.IsSuperseded(index)) {
            m_done.emplace_back(index, std::move(slot));
            return;
        }
        try {
            auto flight = std::make_unique<CInFlight>();
            flight->m_nIndex = index;
            flight->m_entry = std::make_unique<CFileEntry>(std::move(file.m_strPath));
            CFileEntry& entry = *flight->m_entry;
            entry.m_strRootName = file.m_root->m_strRootName;
            if (!entry.m_strFilePath.empty() && flight->m_stream.Open(entry.m_strFilePath)) {
                lanes.Add(index, std::make_unique<CLentStream>(flight->m_stream));
                m_inFlight.push_back(std::move(flight));
                return;
            }
            // No digest can be taken: Load measures what it still can, as for any file.
            if (entry.Load(file.m_root->m_strRootFolder)) {
                slot.m_entry = std::move(flight->m_entry);
            } else {
                slot.m_strPath = std::move(entry.m_strFilePath);
            }
        } catch (...) {
            slot.m_error = std::current_exception();
        }
        m_done.emplace_back(index, std::move(slot));
    }

    // Completes the measuring of the file whose digest `result` gives.
    void Finish(CMD5LaneResult& result) {
        const auto found =
            std::find_if(m_inFlight.begin(), m_inFlight.end(),
                         [&](const auto& flight) { return flight->m_nIndex == result.m_nId; });
        std::unique_ptr<CInFlight> flight = std::move(*found);
        m_inFlight.erase(found);
        CSlot slot;
        slot.m_error = result.m_error;
        if (!slot.m_error) {
            try {
                const CPendingFile& file = m_batch.Files()[flight->m_nIndex];
                if (flight->m_entry->LoadDigested(std::move(result.m_strMD5), flight->m_stream,
                                                  file.m_root->m_strRootFolder)) {
                    slot.m_entry = std::move(flight->m_entry);
                } else {
                    slot.m_strPath = std::move(flight->m_entry->m_strFilePath);
                }
            } catch (...) {
                slot.m_error = std::current_exception();
            }
        }
        m_done.emplace_back(flight->m_nIndex, std::move(slot));
    }

    CBatch& m_batch;
    const std::size_t m_nLanes;
    std::vector<std::unique_ptr<CInFlight>> m_inFlight;
    std::vector<std::pair<std::size_t, CSlot>> m_done;
};

}  // namespace

void AddFiles(CFileCatalog& catalog, std::vector<CPendingFile> files, unsigned jobs,
              const std::function<void(std::size_t files, std::uint64_t bytes)>& progress,
              std::vector<std::wstring>* unmeasured) {
    jobs = std::max(1u, jobs);
    CBatch batch(files, jobs);
    // Each worker digests at most its share of the files at once, so that a few large
    // files are spread over all the workers instead of filling the first one's lanes.
    const std::size_t share = (files.size() + jobs - 1) / jobs;
    std::vector<std::jthread> workers;
    for (unsigned i = 0; i < std::min<std::size_t>(jobs, files.size()); ++i) {
        workers.emplace_back([&batch, share] { CWorker(batch, share).Run(); });
    }
    std::uint64_t bytes = 0;
    try {
        std::vector<CSlot> taken;
        for (std::size_t index = 0; index < files.size();) {
            taken.clear();
            batch.TakeFrom(index, &taken);
            for (CSlot& slot : taken) {
                if (slot.m_error) {
                    std::rethrow_exception(slot.m_error);
                }
                const CPendingRoot& root = *files[index].m_root;
                catalog.m_strRootName = root.m_strRootName;
                catalog.m_strRootFolder = root.m_strRootFolder;
                const std::uint64_t length = slot.m_entry ? slot.m_entry->m_nLength : 0;
                // A superseded file's path is still in the list; the others travel with
                // the slot.
                const std::wstring& path = slot.m_entry                ? slot.m_entry->m_strFilePath
                                           : batch.IsSuperseded(index) ? files[index].m_strPath
                                                                       : slot.m_strPath;
                if (unmeasured && !slot.m_entry && !batch.IsSuperseded(index)) {
                    unmeasured->push_back(path);
                }
                catalog.AddMeasured(path, std::move(slot.m_entry));
                bytes += length;
                ++index;
                if (progress) {
                    progress(index, bytes);
                }
            }
        }
    } catch (...) {
        batch.Stop();
        workers.clear();
        throw;
    }
}
