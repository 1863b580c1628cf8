// CMeasuringPipeline: files handed on one at a time, in the order they are found, measured
// many at once through CMD5Lanes and appended to a catalogue in that same order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class CDigestCache;
class CFileCatalog;

// The added folder that files were found in, shared by all of them.
struct CPendingRoot {
    std::wstring m_strRootName;
    // Full path of the folder; empty for files added on their own.
    std::wstring m_strRootFolder;
};

class CMeasuringPipeline {
  public:
    // Called on the appending thread after each file with the number of files handled so
    // far and the bytes of those appended.
    using Progress = std::function<void(std::size_t files, std::uint64_t bytes)>;

    // A pipeline into `catalog` that measures on `jobs` threads of its own or, with `jobs`
    // 0, on the calling thread alone, inside Add and Finish. With threads, the calling
    // thread measures too whenever it would wait for the oldest file (inside Add when the
    // queue is full, and Finish); it keeps no long file in its lanes. `unmeasured`, when given,
    // receives the path of each file that was dropped because it could not be measured.
    // With `cache`, a file that the cache recalls unchanged is taken from it without being
    // opened, and each file appended is remembered in it for the next run. With
    // `oneFileAtATime` (and `jobs` 0), no two files are open at once: each is read to its end
    // through the single-stream kernel before the next is opened, for disks that are fastest
    // read in one stream.
    CMeasuringPipeline(CFileCatalog& catalog, unsigned jobs, Progress progress = {},
                       std::vector<std::wstring>* unmeasured = nullptr,
                       CDigestCache* cache = nullptr, bool oneFileAtATime = false);
    CMeasuringPipeline(const CMeasuringPipeline&) = delete;
    CMeasuringPipeline& operator=(const CMeasuringPipeline&) = delete;
    // Ends the measuring; the files not yet appended are dropped.
    ~CMeasuringPipeline();

    // Hands on the file `path`, whose entry takes the root name and root folder of `root`.
    // Now and then appends, on the calling thread, the files before it whose measuring has
    // ended, and waits for the oldest when a bounded number of files is already ahead of
    // the appending; the memory held does not grow with the files' number or sizes.
    //
    // Each file is appended by AddFile's rule, with the catalogue's root name and root
    // folder set to its root's: every entry of the same path is removed, then the measured
    // entry appended, or nothing when the file cannot be measured. The catalogue ends as
    // calling AddFile for each file in turn would leave it. An exception from measuring a
    // file or appending it leaves Add (or Finish) when that file's turn to be appended
    // comes; the files before it stay added, and the pipeline takes no further file.
    //
    // With threads, the files are handed to them in batches: a caller that may wait before
    // its next Add, such as a walk that waits for a slow folder, calls HandOn first, so
    // that the files added so far are measured meanwhile.
    // The pipeline holds each root it is given until it is destroyed.
    void Add(std::wstring path, const std::shared_ptr<const CPendingRoot>& root);
    // Hands the files added so far to the measuring threads, appending while the queue has
    // no room for them.
    void HandOn();
    // Appends every file handed on.
    void Finish();

    // How many files were handled so far (appended, or dropped as unmeasured), and how many
    // of them came from the cache; the others were read.
    std::size_t FilesHandled() const { return m_nAppended; }
    std::size_t FilesFromCache() const { return m_nFromCache; }

  private:
    class CQueue;
    class CMeasurer;

    // Appends the files whose measuring has ended, from the oldest on, and when `wait`
    // also waits for the oldest first.
    void Append(bool wait);
    // Append's measuring on the calling thread, and its wait when `wait`: returns whether
    // the oldest file not yet appended has been measured.
    bool Measure(bool wait);

    CFileCatalog& m_catalog;
    const Progress m_progress;
    std::vector<std::wstring>* const m_unmeasured;
    CDigestCache* const m_cache;
    std::unique_ptr<CQueue> m_queue;
    // The measurer on the calling thread: the only one when there are no threads.
    std::unique_ptr<CMeasurer> m_inline;
    std::vector<std::jthread> m_workers;
    std::size_t m_nHandedOn = 0;
    std::size_t m_nAppended = 0;
    std::uint64_t m_nBytes = 0;
    std::size_t m_nFromCache = 0;
    // The roots of the files handed on, each once for every run of files that share it.
    std::vector<std::shared_ptr<const CPendingRoot>> m_roots;
    // The root that the catalogue's root name and root folder were last set to: the files of
    // one root come one after another, and setting them again would copy both texts for each.
    // Held in m_roots, so that no other root can take its place in memory.
    const CPendingRoot* m_appendedRoot = nullptr;
    // An exception has left Add or Finish: no further file is taken.
    bool m_bFailed = false;
};
