// The progress line of a run on a terminal: files and bytes done of the total, throughput,
// elapsed time and an estimate of what remains, rewritten in place a few times a second.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

// The line for `files` of `totalFiles` and `bytes` of `totalBytes` done in `elapsed`, e.g.
// "120/3001 files, 1.5/40.0 MiB, 12.0 MiB/s, 0:02 elapsed, 0:31 left". The estimate goes by
// bytes, or by files while no byte is done; it is "?" while nothing is done. While the
// totals are not `complete` (the walk is still finding files) they carry a "+", and the
// estimate is "?".
std::string FormatProgress(std::size_t files, std::size_t totalFiles, std::uint64_t bytes,
                           std::uint64_t totalBytes, bool complete,
                           std::chrono::duration<double> elapsed);

class CProgressMeter {
  public:
    using Clock = std::chrono::steady_clock;
    // The bytes read so far, of files done and of files still being read.
    using ReadBytes = std::function<std::uint64_t()>;
    // The terminal's width in columns now; 0 when it is not known.
    using Columns = std::function<std::size_t()>;

    // Shows nothing until the first Update, or the first tick once StartTicking was called.
    // Each line is cut to one column less than `columns` gives at the time it is drawn, so
    // that it never wraps, even after the terminal was made narrower; when `columns` is
    // empty or gives 0, lines are not cut.
    explicit CProgressMeter(std::ostream& output, Clock::time_point start = Clock::now(),
                            Columns columns = {});
    CProgressMeter(const CProgressMeter&) = delete;
    CProgressMeter& operator=(const CProgressMeter&) = delete;
    // Stops the ticking.
    ~CProgressMeter();

    // From now on until Finish, redraws the line on a thread of its own every quarter of a
    // second with the latest state, whether or not a file has ended meanwhile: the bytes
    // shown are at least what `readBytes` gives (up to the total), so that a long file's
    // progress shows as it is read. Every other member may be called meanwhile, from any
    // one thread.
    void StartTicking(ReadBytes readBytes);

    // The files found so far and their bytes; `complete` once every file has been found.
    void SetTotals(std::size_t files, std::uint64_t bytes, bool complete);

    // The files of those done that came from the digest cache: from the first call on, the
    // line ends with "; N from the cache".
    void SetFromCache(std::size_t files);

    // Rewrites the line when the last one is at least a quarter of a second old.
    void Update(std::size_t files, std::uint64_t bytes, Clock::time_point now = Clock::now());
    // Stops the ticking, rewrites the line with this final state and ends it.
    void Finish(std::size_t files, std::uint64_t bytes, Clock::time_point now = Clock::now());

  private:
    // Draws the line; m_mutex is held.
    void Show(std::size_t files, std::uint64_t bytes, Clock::time_point now);
    void Tick(std::stop_token stop);

    std::ostream& m_output;
    const Columns m_columns;
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    ReadBytes m_readBytes;
    std::size_t m_nTotalFiles = 0;
    std::uint64_t m_nTotalBytes = 0;
    bool m_bComplete = false;
    // The state of the last Update.
    std::size_t m_nFiles = 0;
    std::uint64_t m_nBytes = 0;
    // None until SetFromCache is first called.
    std::optional<std::size_t> m_nFromCache;
    const Clock::time_point m_start;
    Clock::time_point m_lastShown;
    bool m_bShown = false;
    // The length of the line shown, so that a shorter one blanks its rest.
    std::size_t m_nShownLength = 0;
    // Last, so that it stops before the members it uses go.
    std::jthread m_ticker;
};
