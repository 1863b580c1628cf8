#include "catalog/batch_add.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "catalog/file_catalog.h"
#include "framework/path.h"

namespace {

// How many files per worker may be measured ahead of the appending, to bound the memory
// that measured entries hold.
constexpr std::size_t kAheadPerJob = 64;

// The measurement of one file: a measured entry, null for a file that could not be
// measured, or the exception that measuring it threw.
struct CSlot {
    bool m_bDone = false;
    std::unique_ptr<CFileEntry> m_entry;
    std::exception_ptr m_error;
};

class CBatch {
  public:
    CBatch(const std::vector<CPendingFile>& files, unsigned jobs)
        : m_files(files), m_slots(files.size()), m_nAhead(kAheadPerJob * jobs) {
        // A file listed again later is replaced by its later entry, so it is not measured:
        // that also keeps two workers from opening one file at once.
        std::unordered_set<std::wstring> later;
        m_superseded.resize(files.size());
        for (std::size_t i = files.size(); i-- > 0;) {
            m_superseded[i] = !later.insert(PathComparisonKey(files[i].m_strPath)).second;
        }
    }

    // Measures the next files until none is left or the batch is stopped.
    void Work() {
        for (;;) {
            std::size_t index;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [&] {
                    return m_bStopped || m_nNext >= m_files.size() ||
                           m_nNext < m_nAppended + m_nAhead;
                });
                if (m_bStopped || m_nNext >= m_files.size()) {
                    return;
                }
                index = m_nNext++;
            }
            CSlot slot = m_superseded[index] ? CSlot{} : Measure(m_files[index]);
            std::lock_guard<std::mutex> lock(m_mutex);
            slot.m_bDone = true;
            m_slots[index] = std::move(slot);
            m_changed.notify_all();
        }
    }

    // Waits for file `index` to be measured and takes its result.
    CSlot Take(std::size_t index) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_slots[index].m_bDone; });
        return std::move(m_slots[index]);
    }

    // Records that file `index` was appended, letting the workers go further.
    void Appended(std::size_t index) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nAppended = index + 1;
        m_changed.notify_all();
    }

    void Stop() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStopped = true;
        m_changed.notify_all();
    }

  private:
    static CSlot Measure(const CPendingFile& file) {
        CSlot slot;
        try {
            auto entry = std::make_unique<CFileEntry>(file.m_strPath.c_str());
            entry->m_strRootName = file.m_strRootName;
            entry->m_strRootFolder = file.m_strRootFolder;
            if (entry->Load()) {
                slot.m_entry = std::move(entry);
            }
        } catch (...) {
            slot.m_error = std::current_exception();
        }
        return slot;
    }

    const std::vector<CPendingFile>& m_files;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<CSlot> m_slots;
    std::vector<bool> m_superseded;
    const std::size_t m_nAhead;
    std::size_t m_nNext = 0;
    std::size_t m_nAppended = 0;
    bool m_bStopped = false;
};

}  // namespace

void AddFiles(CFileCatalog& catalog, const std::vector<CPendingFile>& files, unsigned jobs,
              const std::function<void(std::size_t files, std::uint64_t bytes)>& progress) {
    jobs = std::max(1u, jobs);
    CBatch batch(files, jobs);
    std::vector<std::jthread> workers;
    for (unsigned i = 0; i < std::min<std::size_t>(jobs, files.size()); ++i) {
        workers.emplace_back([&batch] { batch.Work(); });
    }
    std::uint64_t bytes = 0;
    try {
        for (std::size_t index = 0; index < files.size(); ++index) {
            CSlot slot = batch.Take(index);
            if (slot.m_error) {
                std::rethrow_exception(slot.m_error);
            }
            catalog.m_strRootName = files[index].m_strRootName;
            catalog.m_strRootFolder = files[index].m_strRootFolder;
            const std::uint64_t length = slot.m_entry ? slot.m_entry->m_nLength : 0;
            catalog.AddMeasured(files[index].m_strPath, std::move(slot.m_entry));
            batch.Appended(index);
            bytes += length;
            if (progress) {
                progress(index + 1, bytes);
            }
        }
    } catch (...) {
        batch.Stop();
        workers.clear();
        throw;
    }
}
