#include "catalog/batch_add.h"

#include <algorithm>
#include <atomic>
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

// A file at least this long is a long file: the workers share the long files out by the
// bytes each still has to digest of them. A lane runs only as fast as the kernel's slowest
// lane, so long files left together on one worker would finish long after the others.
constexpr std::uint64_t kLongFile = 1024 * 1024;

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
    for (std::size_t i = 0; i < files.size(); ++i) {
        keys.emplace_back(PathHash(files[i].m_strPath), i);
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

// A file whose digest is running, or about to run, in a lane.
struct CInFlight {
    std::size_t m_nIndex;
    std::unique_ptr<CFileEntry> m_entry;
    CFileMD5Stream m_stream;

    // Whether the file is a long file, shared out by the bytes left.
    bool IsLong() const { return m_stream.State().m_nLength >= kLongFile; }

    // The bytes of the file not yet digested.
    std::uint64_t BytesLeft() const {
        const std::uint64_t length = m_stream.State().m_nLength;
        return length > m_stream.BytesRead() ? length - m_stream.BytesRead() : 0;
    }
};

// What a worker takes next: a file of the list to start, or a long file that another worker
// has opened and handed over.
struct CTaken {
    std::size_t m_nIndex = 0;
    std::unique_ptr<CInFlight> m_handed;
};

class CBatch {
  public:
    // A batch measured by `workers` workers, numbered from 0.
    CBatch(std::vector<CPendingFile>& files, std::size_t workers)
        : m_files(files),
          m_superseded(FindSuperseded(files)),
          m_nAhead(kAheadPerJob * workers),
          m_slots(std::min(files.size(), m_nAhead)),
          m_workers(workers) {}

    std::vector<CPendingFile>& Files() { return m_files; }
    bool IsSuperseded(std::size_t index) const { return m_superseded[index]; }

    // Takes what worker `worker` measures next into `taken`: a long file handed to it, or
    // else the next file of the list. When nothing may be taken yet, waits if `idle` (the
    // worker has nothing in flight), else returns false at once.
    // Returns false when nothing is left or the batch was stopped; an idle worker then
    // leaves the batch, and no long file is handed to it any more.
    bool TakeNext(std::size_t worker, bool idle, CTaken* taken) {
        std::unique_lock<std::mutex> lock(m_mutex);
        CWorkerState& state = m_workers[worker];
        const auto ready = [&] {
            return m_bStopped || !state.m_handed.empty() || m_nNext >= m_files.size() ||
                   m_nNext < m_nAppended + m_nAhead;
        };
        if (idle) {
            m_changed.wait(lock, ready);
        } else if (!ready()) {
            return false;
        }
        if (m_bStopped) {
            state.m_bLeft = idle;
            return false;
        }
        if (!state.m_handed.empty()) {
            taken->m_handed = std::move(state.m_handed.back());
            state.m_handed.pop_back();
            state.m_nHandedBytes -= taken->m_handed->BytesLeft();
            return true;
        }
        if (m_nNext >= m_files.size()) {
            state.m_bLeft = idle;
            return false;
        }
        taken->m_nIndex = m_nNext++;
        return true;
    }

    // Records how many bytes of long files worker `worker` still has to digest in its
    // lanes; only that worker calls it.
    void SetBytesLeft(std::size_t worker, std::uint64_t bytes) {
        m_workers[worker].m_nLaneBytes.store(bytes, std::memory_order_relaxed);
    }

    // Places the long file `flight`, just opened by worker `worker`: hands it to the worker
    // with the fewest bytes of long files left, or gives it back when that is `worker`.
    std::unique_ptr<CInFlight> PlaceLongFile(std::size_t worker,
                                             std::unique_ptr<CInFlight> flight) {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::size_t best = worker;
        for (std::size_t other = 0; other < m_workers.size(); ++other) {
            if (!m_workers[other].m_bLeft &&
                m_workers[other].BytesLeft() < m_workers[best].BytesLeft()) {
                best = other;
            }
        }
        if (best == worker) {
            return flight;
        }
        m_workers[best].m_nHandedBytes += flight->BytesLeft();
        m_workers[best].m_handed.push_back(std::move(flight));
        m_changed.notify_all();
        return nullptr;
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
    struct CWorkerState {
        // Long files handed to the worker and not yet taken, and their bytes.
        std::vector<std::unique_ptr<CInFlight>> m_handed;
        std::uint64_t m_nHandedBytes = 0;
        // The bytes of long files in the worker's lanes not yet digested, as it last told.
        std::atomic<std::uint64_t> m_nLaneBytes = 0;
        // The worker has left the batch.
        bool m_bLeft = false;

        std::uint64_t BytesLeft() const {
            return m_nLaneBytes.load(std::memory_order_relaxed) + m_nHandedBytes;
        }
    };

    std::vector<CPendingFile>& m_files;
    const std::vector<bool> m_superseded;
    const std::size_t m_nAhead;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // The files between the appending and the measuring, file i at i modulo the size: no
    // file is taken further than m_nAhead ahead of the appending.
    std::vector<CSlot> m_slots;
    std::vector<CWorkerState> m_workers;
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

// One worker thread: takes files from the batch, and the long files handed to it, and
// digests as many of them at once as it has lanes.
class CWorker {
  public:
    CWorker(CBatch& batch, std::size_t worker) : m_batch(batch), m_nWorker(worker) {}

    void Run() {
        CMD5Lanes lanes(GetActiveMD5Engine(), kChunkSize);
        for (;;) {
            // Whether no further file could be taken: the appending may then be waiting
            // for this worker's results, which go out at once instead of in batches.
            bool starved = false;
            while (lanes.HasFreeLane()) {
                // With no digest running the worker waits for a file, but never while it
                // holds results.
                const bool idle = lanes.IsIdle();
                if (idle) {
                    m_batch.Publish(m_done);
                }
                CTaken taken;
                if (!m_batch.TakeNext(m_nWorker, idle, &taken)) {
                    starved = true;
                    break;
                }
                if (taken.m_handed) {
                    Digest(std::move(taken.m_handed), lanes);
                } else {
                    Start(taken.m_nIndex, lanes);
                }
            }
            // Every file in flight is in a lane: idle lanes mean that no file is left.
            if (lanes.IsIdle()) {
                m_batch.Publish(m_done);
                return;
            }
            for (CMD5LaneResult& result : lanes.Run()) {
                Finish(result);
            }
            // The others place their long files by this figure.
            m_batch.SetBytesLeft(m_nWorker, LongBytesLeft());
            if (starved || m_done.size() >= kPublishBatch) {
                m_batch.Publish(m_done);
            }
        }
    }

  private:
    // The bytes of long files in this worker's lanes not yet digested.
    std::uint64_t LongBytesLeft() const {
        std::uint64_t bytes = 0;
        for (const auto& flight : m_inFlight) {
            if (flight->IsLong()) {
                bytes += flight->BytesLeft();
            }
        }
        return bytes;
    }

    // Runs the digest of the opened file `flight` in a lane.
    void Digest(std::unique_ptr<CInFlight> flight, CMD5Lanes& lanes) {
        lanes.Add(flight->m_nIndex, std::make_unique<CLentStream>(flight->m_stream));
        const bool isLong = flight->IsLong();
        m_inFlight.push_back(std::move(flight));
        if (isLong) {
            m_batch.SetBytesLeft(m_nWorker, LongBytesLeft());
        }
    }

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
                if (flight->IsLong()) {
                    flight = m_batch.PlaceLongFile(m_nWorker, std::move(flight));
                }
                if (flight) {
                    Digest(std::move(flight), lanes);
                }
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
    const std::size_t m_nWorker;
    std::vector<std::unique_ptr<CInFlight>> m_inFlight;
    std::vector<std::pair<std::size_t, CSlot>> m_done;
};

}  // namespace

void AddFiles(CFileCatalog& catalog, std::vector<CPendingFile> files, unsigned jobs,
              const std::function<void(std::size_t files, std::uint64_t bytes)>& progress,
              std::vector<std::wstring>* unmeasured) {
    const std::size_t count = std::min<std::size_t>(std::max(1u, jobs), files.size());
    CBatch batch(files, count);
    catalog.Reserve(files.size());
    std::vector<std::jthread> workers;
    for (std::size_t i = 0; i < count; ++i) {
        workers.emplace_back([&batch, i] { CWorker(batch, i).Run(); });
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
