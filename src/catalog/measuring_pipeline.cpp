#include "catalog/measuring_pipeline.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include "catalog/digest_cache.h"
#include "catalog/file_catalog.h"
#include "digest/file_md5_stream.h"
#include "digest/md5_lanes.h"
#include "framework/spinning_lock.h"

namespace {

// How many files per measuring thread may be handed on ahead of the appending. It bounds
// the memory that waiting files and measured entries hold, and leaves the lanes enough
// files to keep busy behind one large file.
constexpr std::size_t kAheadPerJob = 16384;

// How many places the queue starts with; it doubles them, up to its bound, only when the
// walk gets that far ahead of the appending. Places that are never used cost no memory.
constexpr std::size_t kFirstPlaces = 1024;

// How many files the appending gathers before it hands them on in one go, to keep its
// turns at the queue few.
constexpr std::size_t kHandBatch = 256;

// The fewest files a measurer takes at one turn when that many wait, however many
// measurers share them.
constexpr std::size_t kMinTake = 16;

// How many measured files a thread gathers before it hands them to the appending in one
// go, to keep the threads' hand-overs few; far below kAheadPerJob.
constexpr std::size_t kPublishBatch = 64;

// How many more files wait untaken for each further measurer that waits to be woken.
constexpr std::size_t kWakeBatch = 32;

// Every how many files handed on the appending takes what has been measured meanwhile.
constexpr std::size_t kAppendEvery = 64;

// What each lane reads of its file at a time: large reads make the system calls cheap
// beside the digest.
constexpr std::size_t kChunkSize = 256 * 1024;

// A file at least this long is a long file: the threads share the long files out by the
// bytes each still has to digest of them. A lane runs only as fast as the kernel's slowest
// lane, so long files left together on one thread would finish long after the others.
constexpr std::uint64_t kLongFile = 1024 * 1024;

// What became of one file: its measured entry, or the path of a file that could not be
// measured, or the exception that measuring it threw.
struct CMeasured {
    std::size_t m_nIndex = 0;
    std::unique_ptr<CFileEntry> m_entry;
    std::wstring m_strPath;
    std::exception_ptr m_error;
    // Its root, once it is taken for the appending.
    const CPendingRoot* m_root = nullptr;
    // The file's stamp before it was measured, when it could be read, for the cache.
    CFileStamp m_stamp;
    bool m_bStamped = false;
    // When the entry came from the cache, what the cache said of it.
    std::optional<std::size_t> m_recalled;
};

// A file whose digest is running, or about to run, in a lane.
struct CInFlight {
    std::size_t m_nIndex = 0;
    // As CTask's.
    const CPendingRoot* m_root = nullptr;
    std::unique_ptr<CFileEntry> m_entry;
    CFileMD5Stream m_stream;
    // The file's stamp before it was opened, when a cache read it.
    CFileStamp m_stamp;
    bool m_bStamped = false;

    // Whether the file is a long file, shared out by the bytes left.
    bool IsLong() const { return m_stream.State().m_nLength >= kLongFile; }

    // The bytes of the file not yet digested.
    std::uint64_t BytesLeft() const {
        const std::uint64_t length = m_stream.State().m_nLength;
        return length > m_stream.BytesRead() ? length - m_stream.BytesRead() : 0;
    }
};

// A file handed on and not yet in the queue: its path and root.
struct CGathered {
    std::wstring m_strPath;
    const CPendingRoot* m_root = nullptr;
};

// A file to measure: its place in the order, its path and root. The pipeline holds every
// root it was given until it ends, so that the files only point to theirs: copies of one
// root's shared count on every thread would contend for it at every file.
struct CTask {
    std::size_t m_nIndex = 0;
    std::wstring m_strPath;
    const CPendingRoot* m_root = nullptr;
};

// What a measurer takes next.
struct CTaken {
    enum Kind {
        // A file to start in a lane.
        file,
        // A file to measure again while no other file is open (see CQueue).
        alone,
        // A long file that another measurer opened and handed over.
        handed,
    };
    Kind m_kind = file;
    CTask m_task;
    std::unique_ptr<CInFlight> m_handed;
};

// Lends a stream to the lanes, which destroy what they are given when the stream ends:
// the measurer still needs the stream's open file then.
class CLentStream : public CMD5Source {
  public:
    explicit CLentStream(CFileMD5Stream& stream) : m_stream(stream) {}
    std::size_t Read(unsigned char* buffer, std::size_t capacity) override {
        return m_stream.Read(buffer, capacity);
    }

  private:
    CFileMD5Stream& m_stream;
};

}  // namespace

// The files between the walk and the appending, and the measurers' shared state.
//
// Files may be measured at once that are one file on disk: the same path handed on twice,
// or one file reached through two paths (a link). Where share modes exist, the digest's
// unshared open of one refuses every other open of the file, so a measurement that met
// such a refusal is made again alone, once no other file of the pipeline is open; it then
// gives what measuring the files one after the other would have given. Meanwhile no
// further file is started.
class CMeasuringPipeline::CQueue {
  public:
    enum class Take { taken, blocked, none };

    // A queue for the measurers of `threads` threads and the appending's own, numbered
    // `threads`. Beside threads, the appending's measurer is handed no long file.
    CQueue(std::size_t threads)
        : m_nMaxSlots(kAheadPerJob * std::max<std::size_t>(1, threads)),
          m_slots(std::min(kFirstPlaces, m_nMaxSlots)),
          m_measurers(threads + 1),
          m_nHelper(threads) {
        m_measurers[m_nHelper].m_bLeft = threads > 0;
    }

    // Gathers the file `path` to be handed on with the next batch, and returns whether a
    // batch has gathered. Only the appending calls it, and TryPush.
    bool Gather(std::wstring path, const CPendingRoot* root) {
        m_gathered.push_back({std::move(path), root});
        return m_gathered.size() >= kHandBatch;
    }

    // Hands on the files gathered, from the oldest on, as long as there is room for them,
    // and returns whether all of them were handed on.
    bool TryPush() {
        std::unique_lock<std::mutex> lock = LockSpinning(m_mutex);
        while (!m_gathered.empty()) {
            if (m_nQueued - m_nAppended >= m_slots.size()) {
                if (m_slots.size() >= m_nMaxSlots) {
                    break;
                }
                Grow();
            }
            CSlot& slot = m_slots[m_nQueued % m_slots.size()];
            slot.m_file.m_strPath = std::move(m_gathered.front().m_strPath);
            slot.m_file.m_root = m_gathered.front().m_root;
            m_gathered.pop_front();
            ++m_nQueued;
        }
        // Only a measurer that waits needs to hear of it; the others come back for more.
        // One is woken for any file untaken, and one more for each further kWakeBatch
        // files, not one for every file, which keeps them from all waking to take one file
        // each when measuring is faster than the walk.
        while (m_nWaiting > m_nWaking && m_nQueued - m_nNext > kWakeBatch * m_nWaking) {
            ++m_nWaking;
            m_forMeasurers.notify_one();
        }
        return m_gathered.empty();
    }

    // No file is handed on any more.
    void Close() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bClosed = true;
        m_forMeasurers.notify_all();
    }

    void Stop() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStopped = true;
        m_forMeasurers.notify_all();
        m_forAppending.notify_all();
    }

    // Takes what measurer `measurer` measures next onto the end of `taken`: a long file
    // handed to it, a file to measure alone, or the next files handed on, up to `most` of
    // them and no more than a fair share of those waiting. With `wait`, waits while nothing
    // can be taken yet. Returns none when nothing is left or the pipeline was stopped; a
    // measurer that was waiting then leaves, and no long file is handed to it any more.
    Take TakeNext(std::size_t measurer, bool wait, std::size_t most, std::vector<CTaken>* taken) {
        std::unique_lock<std::mutex> lock(m_mutex);
        CMeasurerState& state = m_measurers[measurer];
        const auto finished = [&] {
            return m_bStopped || (m_bClosed && m_nNext >= m_nQueued && m_retry.empty() &&
                                  m_nOpen == 0 && state.m_handed.empty());
        };
        const auto takeable = [&] {
            return !state.m_handed.empty() || (!m_retry.empty() && m_nOpen == 0) ||
                   (m_retry.empty() && !m_bAlone && m_nNext < m_nQueued);
        };
        if (wait) {
            ++m_nWaiting;
            while (!m_bStopped && !takeable() && !finished()) {
                m_forMeasurers.wait(lock);
                // Each wake-up uses up one of those that TryPush sent, even one that finds
                // its files taken already.
                m_nWaking -= m_nWaking > 0 ? 1 : 0;
            }
            --m_nWaiting;
        }
        if (m_bStopped || !takeable()) {
            const bool done = finished();
            // The appending's measurer, which never waits here, stays out of the placing.
            if (wait && done) {
                state.m_bLeft = true;
            }
            return done ? Take::none : Take::blocked;
        }
        if (!state.m_handed.empty()) {
            CTaken& handed = taken->emplace_back();
            handed.m_kind = CTaken::handed;
            handed.m_handed = std::move(state.m_handed.back());
            state.m_handed.pop_back();
            state.m_nHandedBytes -= handed.m_handed->BytesLeft();
            return Take::taken;
        }
        if (!m_retry.empty()) {
            CTaken& alone = taken->emplace_back();
            alone.m_kind = CTaken::alone;
            alone.m_task = std::move(m_retry.front());
            m_retry.pop_front();
            m_bAlone = true;
            ++m_nOpen;
            return Take::taken;
        }
        // Taking several files at one turn keeps the measurers' turns at the lock few when
        // each file is quickly done, as one that the cache recalls is: a fair share of the
        // files waiting among the measurers awake, but never fewer than kMinTake.
        const std::size_t untaken = m_nQueued - m_nNext;
        const std::size_t share = untaken / (m_measurers.size() - m_nWaiting);
        const std::size_t count =
            std::min({untaken, std::max<std::size_t>(1, most), std::max(share, kMinTake)});
        for (std::size_t i = 0; i < count; ++i) {
            CSlot& slot = m_slots[m_nNext % m_slots.size()];
            CTaken& file = taken->emplace_back();
            file.m_kind = CTaken::file;
            file.m_task = {m_nNext++, std::move(slot.m_file.m_strPath), slot.m_file.m_root};
        }
        m_nOpen += count;
        return Take::taken;
    }

    // Records how many bytes of long files measurer `measurer` still has to digest in its
    // lanes; only that measurer calls it.
    void SetBytesLeft(std::size_t measurer, std::uint64_t bytes) {
        m_measurers[measurer].m_nLaneBytes.store(bytes, std::memory_order_relaxed);
    }

    // Places the long file `flight`, just opened by measurer `measurer`: hands it to the
    // measurer with the fewest bytes of long files left, or gives it back when that is
    // `measurer`.
    std::unique_ptr<CInFlight> PlaceLongFile(std::size_t measurer,
                                             std::unique_ptr<CInFlight> flight) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The appending's measurer keeps none: its lanes would hold up the appending.
        std::size_t best = measurer == m_nHelper ? 0 : measurer;
        for (std::size_t other = 0; other < m_measurers.size(); ++other) {
            if (!m_measurers[other].m_bLeft &&
                m_measurers[other].BytesLeft() < m_measurers[best].BytesLeft()) {
                best = other;
            }
        }
        if (best == measurer) {
            return flight;
        }
        m_measurers[best].m_nHandedBytes += flight->BytesLeft();
        m_measurers[best].m_handed.push_back(std::move(flight));
        m_forMeasurers.notify_all();
        return nullptr;
    }

    // Hands the measurements in `done` to the appending, and the files in `again` to be
    // measured alone; `aloneDone` says that the measurement made alone is among them.
    void Publish(std::vector<CMeasured>& done, std::vector<CTask>& again, bool aloneDone) {
        if (done.empty() && again.empty()) {
            return;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        for (CMeasured& measured : done) {
            CSlot& slot = m_slots[measured.m_nIndex % m_slots.size()];
            // The root stays the one the file was handed on with.
            const CPendingRoot* const root = slot.m_file.m_root;
            slot.m_file = std::move(measured);
            slot.m_file.m_root = root;
            slot.m_bDone = true;
        }
        for (CTask& task : again) {
            m_retry.push_back(std::move(task));
        }
        m_nOpen -= done.size() + again.size();
        m_bAlone = m_bAlone && !aloneDone;
        done.clear();
        again.clear();
        if (IsDone(m_nAppended)) {
            m_forAppending.notify_one();
        }
        // The measurers wait for files, or for the end: neither comes while files are open,
        // but after a file measured alone.
        if (aloneDone || (m_nOpen == 0 && (m_bClosed || !m_retry.empty()))) {
            m_forMeasurers.notify_all();
        }
    }

    // Whether file `oldest`, the oldest not yet appended, has been measured; with `wait`,
    // waits for it first.
    bool OldestDone(std::size_t oldest, bool wait) {
        std::unique_lock<std::mutex> lock = LockSpinning(m_mutex);
        if (wait) {
            m_forAppending.wait(lock, [&] { return m_bStopped || IsDone(oldest); });
        }
        return IsDone(oldest);
    }

    // Moves the results of the measured files from `first` on, up to the first one not yet
    // measured, in order, with their roots, into a list that the appending alone uses and
    // keeps until its next call. Their places are free from then on.
    std::vector<CMeasured>& TakeMeasured(std::size_t first) {
        std::unique_lock<std::mutex> lock = LockSpinning(m_mutex);
        m_taken.clear();
        std::size_t index = first;
        for (; IsDone(index); ++index) {
            CSlot& slot = m_slots[index % m_slots.size()];
            m_taken.push_back(std::move(slot.m_file));
            slot = CSlot{};
        }
        m_nAppended = index;
        return m_taken;
    }

  private:
    // A file handed on: its path and root until it is measured, then what became of it.
    struct CSlot {
        CMeasured m_file;
        bool m_bDone = false;
    };

    struct CMeasurerState {
        // Long files handed to the measurer and not yet taken, and their bytes.
        std::vector<std::unique_ptr<CInFlight>> m_handed;
        std::uint64_t m_nHandedBytes = 0;
        // The bytes of long files in the measurer's lanes not yet digested, as it last told.
        std::atomic<std::uint64_t> m_nLaneBytes = 0;
        // The measurer has left.
        bool m_bLeft = false;

        std::uint64_t BytesLeft() const {
            return m_nLaneBytes.load(std::memory_order_relaxed) + m_nHandedBytes;
        }
    };

    bool IsDone(std::size_t index) const {
        return index < m_nQueued && m_slots[index % m_slots.size()].m_bDone;
    }

    // Doubles the places, up to the bound, each file not yet appended moved to its place
    // in the larger ring.
    void Grow() {
        std::vector<CSlot> slots(std::min(2 * m_slots.size(), m_nMaxSlots));
        for (std::size_t index = m_nAppended; index < m_nQueued; ++index) {
            slots[index % slots.size()] = std::move(m_slots[index % m_slots.size()]);
        }
        m_slots = std::move(slots);
    }

    // The appending takes it with LockSpinning: a run lasts as long as the appending, and
    // with files from the cache the measurers come to the queue so often that a plain lock
    // would put it to sleep at most of its turns.
    std::mutex m_mutex;
    // Signalled when a measurer may find something to take, or the end.
    std::condition_variable m_forMeasurers;
    // Signalled when the oldest file not yet appended has been measured.
    std::condition_variable m_forAppending;
    // The most places the queue grows to.
    const std::size_t m_nMaxSlots;
    // The files between the appending and the walk, file i at i modulo the size.
    std::vector<CSlot> m_slots;
    std::vector<CMeasurerState> m_measurers;
    // The number of the appending's measurer.
    const std::size_t m_nHelper;
    // Files handed on, files taken by measurers, files appended.
    std::size_t m_nQueued = 0;
    std::size_t m_nNext = 0;
    std::size_t m_nAppended = 0;
    // Files taken whose measurement has not been published yet.
    std::size_t m_nOpen = 0;
    // Measurers waiting in TakeNext.
    std::size_t m_nWaiting = 0;
    // Measurers that TryPush woke and that have not woken yet.
    std::size_t m_nWaking = 0;
    // The files gathered and not yet handed on; the appending's alone.
    std::deque<CGathered> m_gathered;
    // What TakeMeasured took last, its room kept from call to call.
    std::vector<CMeasured> m_taken;
    // Files to measure again alone, and whether one is being measured so.
    std::deque<CTask> m_retry;
    bool m_bAlone = false;
    bool m_bClosed = false;
    bool m_bStopped = false;
};

// One measurer: takes files from the queue, and the long files handed to it, and digests
// as many of them at once as it has lanes.
class CMeasuringPipeline::CMeasurer {
  public:
    // `streams` is the most files in the lanes at once; 0 for as many as there are lanes.
    CMeasurer(CQueue& queue, std::size_t measurer, const CDigestCache* cache,
              std::size_t streams = 0)
        : m_queue(queue),
          m_nMeasurer(measurer),
          m_cache(cache),
          m_lanes(GetActiveMD5Engine(), kChunkSize),
          m_nStreams(streams != 0 ? streams : m_lanes.GetLaneCount()) {}

    // A measuring thread's whole work.
    void Run() {
        while (Round(true)) {
        }
    }

    // Starts files in the free lanes, then, unless no lane is busy, digests until a file
    // ends. With `wait`, waits for a file while no lane is busy. Returns false when there
    // was nothing to digest.
    bool Round(bool wait) {
        const bool starved = Fill(wait);
        if (m_lanes.IsIdle()) {
            Publish();
            return false;
        }
        Digest(starved);
        return true;
    }

    // Starts files in the free lanes, without waiting, and digests only when no lane is
    // free: the measuring of the thread that also walks and appends.
    void Advance() {
        Fill(false);
        if (FreeLanes() == 0) {
            Digest(true);
        }
        Publish();
    }

    // The appending's turn at measuring while it waits for the oldest file: takes files
    // from the queue once, digests until a file ends when the lanes are busy, and hands every
    // result on at once, since the appending waits for one of them. Returns false when there
    // was nothing to take and nothing to digest. One turn at a time: files from the cache
    // keep the lanes free, and would otherwise have it take every file waiting.
    bool Help() {
        const bool took = !Fill(false, true);
        if (!m_lanes.IsIdle()) {
            Digest(true);
            return true;
        }
        Publish();
        return took;
    }

    // Digests the files in the lanes to their ends, taking no further file, and hands the
    // results on.
    void Drain() {
        while (!m_lanes.IsIdle()) {
            Digest(true);
        }
        Publish();
    }

  private:
    // Takes files into the free lanes, with `once` at one turn of the queue at most. Returns
    // true when the queue had nothing to take at the last turn, false when the lanes filled
    // up or the one turn took files.
    bool Fill(bool wait, bool once = false) {
        while (FreeLanes() > 0) {
            // No more files are taken at once than lanes are free, and each takes at most
            // one lane: all of them start in this pass.
            m_taken.clear();
            CQueue::Take take = m_queue.TakeNext(m_nMeasurer, false, FreeLanes(), &m_taken);
            // With no digest running the measurer waits for a file, but never while it
            // holds results. Files taken from the cache keep the lanes idle: publishing only
            // before a wait hands them on in batches, not one wake-up each.
            if (take != CQueue::Take::taken && wait && m_lanes.IsIdle()) {
                Publish();
                take = m_queue.TakeNext(m_nMeasurer, true, FreeLanes(), &m_taken);
            }
            if (take != CQueue::Take::taken) {
                return true;
            }
            for (CTaken& taken : m_taken) {
                switch (taken.m_kind) {
                    case CTaken::handed:
                        Digest(std::move(taken.m_handed));
                        break;
                    case CTaken::alone:
                        MeasureAlone(std::move(taken.m_task));
                        break;
                    case CTaken::file:
                        Start(std::move(taken.m_task));
                        break;
                }
                if (m_done.size() >= kPublishBatch) {
                    Publish();
                }
            }
            if (once) {
                break;
            }
        }
        return false;
    }

    // The lanes that may take a file now: the free ones, up to the most streams at once.
    std::size_t FreeLanes() const {
        const std::size_t busy = m_lanes.GetLaneCount() - m_lanes.FreeLanes();
        return busy < m_nStreams ? std::min(m_lanes.FreeLanes(), m_nStreams - busy) : 0;
    }

    // Digests until a file ends, and completes the files that ended. Hands the results on
    // when `starved` (the appending may be waiting for them) or when enough have gathered.
    void Digest(bool starved) {
        for (CMD5LaneResult& result : m_lanes.Run()) {
            Complete(result);
        }
        // The others place their long files by this figure.
        m_queue.SetBytesLeft(m_nMeasurer, LongBytesLeft());
        if (starved || m_done.size() >= kPublishBatch) {
            Publish();
        }
    }

    void Publish() {
        m_queue.Publish(m_done, m_again, m_bAloneDone);
        m_bAloneDone = false;
    }

    // The bytes of long files in this measurer's lanes not yet digested.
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
    void Digest(std::unique_ptr<CInFlight> flight) {
        m_lanes.Add(flight->m_nIndex, std::make_unique<CLentStream>(flight->m_stream));
        const bool isLong = flight->IsLong();
        m_inFlight.push_back(std::move(flight));
        if (isLong) {
            m_queue.SetBytesLeft(m_nMeasurer, LongBytesLeft());
        }
    }

    // Starts measuring `task`: in a lane when its digest can be taken, else at once.
    void Start(CTask task) {
        CMeasured measured;
        measured.m_nIndex = task.m_nIndex;
        try {
            auto flight = std::make_unique<CInFlight>();
            flight->m_nIndex = task.m_nIndex;
            flight->m_root = task.m_root;
            flight->m_entry = std::make_unique<CFileEntry>(std::move(task.m_strPath));
            CFileEntry& entry = *flight->m_entry;
            entry.m_strRootName = task.m_root->m_strRootName;
            std::size_t recalled = 0;
            if (m_cache && !entry.m_strFilePath.empty() &&
                m_cache->Recall(entry, task.m_root->m_strRootFolder, &flight->m_stamp,
                                &flight->m_bStamped, &recalled)) {
                measured.m_stamp = flight->m_stamp;
                measured.m_bStamped = true;
                measured.m_recalled = recalled;
                Keep(true, flight->m_entry, measured);
                m_done.push_back(std::move(measured));
                return;
            }
            if (!entry.m_strFilePath.empty() && entry.OpenForDigest(flight->m_stream)) {
                if (flight->IsLong()) {
                    flight = m_queue.PlaceLongFile(m_nMeasurer, std::move(flight));
                }
                if (flight) {
                    Digest(std::move(flight));
                }
                return;
            }
            if (entry.m_bSharingRefused) {
                MeasureAgain(std::move(flight->m_entry), task);
                return;
            }
            // Without a digest the entry is not remembered: no stamp is passed on.
            Keep(entry.LoadUndigested(task.m_root->m_strRootFolder), flight->m_entry, measured);
        } catch (...) {
            measured.m_error = std::current_exception();
        }
        m_done.push_back(std::move(measured));
    }

    // Completes the measuring of the file whose digest `result` gives.
    void Complete(CMD5LaneResult& result) {
        const auto found =
            std::find_if(m_inFlight.begin(), m_inFlight.end(),
                         [&](const auto& flight) { return flight->m_nIndex == result.m_nId; });
        std::unique_ptr<CInFlight> flight = std::move(*found);
        m_inFlight.erase(found);
        CMeasured measured;
        measured.m_nIndex = flight->m_nIndex;
        measured.m_error = result.m_error;
        if (!measured.m_error) {
            try {
                CFileEntry& entry = *flight->m_entry;
                const bool loaded = entry.LoadDigested(std::move(result.m_strMD5), flight->m_stream,
                                                       flight->m_root->m_strRootFolder);
                if (entry.m_bSharingRefused) {
                    MeasureAgain(std::move(flight->m_entry),
                                 {flight->m_nIndex, {}, flight->m_root});
                    return;
                }
                // The stamp stands for what was read only when the file opened is the one
                // stamped.
                const CFileState& state = flight->m_stream.State();
                measured.m_stamp = flight->m_stamp;
                measured.m_bStamped = flight->m_bStamped &&
                                      state.m_identity == flight->m_stamp.m_identity &&
                                      state.m_nLength == flight->m_stamp.m_nLength;
                Keep(loaded, flight->m_entry, measured);
            } catch (...) {
                measured.m_error = std::current_exception();
            }
        }
        m_done.push_back(std::move(measured));
    }

    // Sends the file of `entry`, whose measuring met a refusal, to be measured again alone.
    void MeasureAgain(std::unique_ptr<CFileEntry> entry, CTask task) {
        task.m_strPath = std::move(entry->m_strFilePath);
        m_again.push_back(std::move(task));
    }

    // Measures `task` while no other file of the pipeline is open.
    void MeasureAlone(CTask task) {
        CMeasured measured;
        measured.m_nIndex = task.m_nIndex;
        try {
            auto entry = std::make_unique<CFileEntry>(std::move(task.m_strPath));
            entry->m_strRootName = task.m_root->m_strRootName;
            Keep(entry->Load(task.m_root->m_strRootFolder), entry, measured);
        } catch (...) {
            measured.m_error = std::current_exception();
        }
        m_done.push_back(std::move(measured));
        m_bAloneDone = true;
        Publish();
    }

    // Stores in `measured` the entry when it was `loaded`, else the path of its file.
    static void Keep(bool loaded, std::unique_ptr<CFileEntry>& entry, CMeasured& measured) {
        if (loaded) {
            measured.m_entry = std::move(entry);
        } else {
            measured.m_strPath = std::move(entry->m_strFilePath);
        }
    }

    CQueue& m_queue;
    const std::size_t m_nMeasurer;
    const CDigestCache* const m_cache;
    CMD5Lanes m_lanes;
    const std::size_t m_nStreams;
    std::vector<std::unique_ptr<CInFlight>> m_inFlight;
    // What the measurer took from the queue at its last turn, kept for its room.
    std::vector<CTaken> m_taken;
    std::vector<CMeasured> m_done;
    std::vector<CTask> m_again;
    bool m_bAloneDone = false;
};

CMeasuringPipeline::CMeasuringPipeline(CFileCatalog& catalog, unsigned jobs, Progress progress,
                                       std::vector<std::wstring>* unmeasured, CDigestCache* cache,
                                       bool oneFileAtATime)
    : m_catalog(catalog),
      m_progress(std::move(progress)),
      m_unmeasured(unmeasured),
      m_cache(cache),
      m_queue(std::make_unique<CQueue>(jobs)) {
    // Without threads, the calling thread measures every file; with them, it measures too
    // while it would otherwise wait for the oldest file.
    m_inline = std::make_unique<CMeasurer>(*m_queue, jobs, cache, oneFileAtATime ? 1 : 0);
    for (unsigned i = 0; i < jobs; ++i) {
        m_workers.emplace_back([this, i] { CMeasurer(*m_queue, i, m_cache).Run(); });
    }
}

CMeasuringPipeline::~CMeasuringPipeline() {
    m_queue->Stop();
    m_workers.clear();
}

void CMeasuringPipeline::Add(std::wstring path, const std::shared_ptr<const CPendingRoot>& root) {
    if (m_bFailed) {
        return;
    }
    if (m_roots.empty() || m_roots.back() != root) {
        m_roots.push_back(root);
    }
    // Without threads each file is handed on at once, for the measuring here to take.
    const bool hand = m_queue->Gather(std::move(path), root.get()) || m_workers.empty();
    ++m_nHandedOn;
    if (hand) {
        HandOn();
    }
    if (m_workers.empty()) {
        m_inline->Advance();
    }
    // What has been measured is appended now and then, not after every file, to keep the
    // appending's turns at the queue few.
    if (m_nHandedOn % kAppendEvery == 0) {
        Append(false);
    }
}

void CMeasuringPipeline::Finish() {
    if (m_bFailed) {
        return;
    }
    HandOn();
    m_queue->Close();
    while (m_nAppended < m_nHandedOn) {
        Append(true);
    }
    m_queue->Stop();
    m_workers.clear();
}

void CMeasuringPipeline::HandOn() {
    while (!m_bFailed && !m_queue->TryPush()) {
        Append(true);
    }
}

bool CMeasuringPipeline::Measure(bool wait) {
    if (m_workers.empty()) {
        // The oldest file is measured here, at the latest once the files before it in the
        // lanes have ended.
        while (wait && !m_queue->OldestDone(m_nAppended, false)) {
            if (!m_inline->Round(false) && !m_queue->OldestDone(m_nAppended, false)) {
                throw std::logic_error("the measuring pipeline has stalled");
            }
        }
    } else if (wait) {
        // Rather than wait for the oldest file, the appending measures files itself while
        // there are files to take, then ends what its lanes hold: no file waits there while
        // it appends.
        while (!m_queue->OldestDone(m_nAppended, false)) {
            if (!m_inline->Help()) {
                m_queue->OldestDone(m_nAppended, true);
                break;
            }
        }
        m_inline->Drain();
    }
    return m_queue->OldestDone(m_nAppended, false);
}

void CMeasuringPipeline::Append(bool wait) {
    try {
        if (!Measure(wait)) {
            return;
        }
        for (CMeasured& file : m_queue->TakeMeasured(m_nAppended)) {
            if (file.m_error) {
                std::rethrow_exception(file.m_error);
            }
            if (file.m_root != m_appendedRoot) {
                m_catalog.m_strRootName = file.m_root->m_strRootName;
                m_catalog.m_strRootFolder = file.m_root->m_strRootFolder;
                m_appendedRoot = file.m_root;
            }
            const std::uint64_t length = file.m_entry ? file.m_entry->m_nLength : 0;
            if (!file.m_entry && m_unmeasured) {
                m_unmeasured->push_back(file.m_strPath);
            }
            if (m_cache && file.m_recalled) {
                m_cache->RememberRecalled(*file.m_recalled);
            } else if (m_cache && file.m_entry && file.m_bStamped) {
                m_cache->Remember(*file.m_entry, file.m_stamp);
            }
            m_nFromCache += file.m_recalled ? 1 : 0;
            const std::wstring& path = file.m_entry ? file.m_entry->m_strFilePath : file.m_strPath;
            m_catalog.AddMeasured(path, std::move(file.m_entry));
            m_nBytes += length;
            ++m_nAppended;
            if (m_progress) {
                m_progress(m_nAppended, m_nBytes);
            }
        }
    } catch (...) {
        m_bFailed = true;
        m_queue->Stop();
        throw;
    }
}
