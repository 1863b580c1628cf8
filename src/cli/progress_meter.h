// The progress line of a run on a terminal: files and bytes done of the total, throughput,
// elapsed time and an estimate of what remains, rewritten in place a few times a second.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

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

    // Shows nothing until the first Update.
    explicit CProgressMeter(std::ostream& output, Clock::time_point start = Clock::now());

    // The files found so far and their bytes; `complete` once every file has been found.
    void SetTotals(std::size_t files, std::uint64_t bytes, bool complete);

    // The files of those done that came from the digest cache: from the first call on, the
    // line ends with "; N from the cache".
    void SetFromCache(std::size_t files);

    // Rewrites the line when the last one is at least a quarter of a second old.
    void Update(std::size_t files, std::uint64_t bytes, Clock::time_point now = Clock::now());
    // Rewrites the line with this final state and ends it.
    void Finish(std::size_t files, std::uint64_t bytes, Clock::time_point now = Clock::now());

  private:
    void Show(std::size_t files, std::uint64_t bytes, Clock::time_point now);

    std::ostream& m_output;
    std::size_t m_nTotalFiles = 0;
    std::uint64_t m_nTotalBytes = 0;
    bool m_bComplete = false;
    // None until SetFromCache is first called.
    std::optional<std::size_t> m_nFromCache;
    const Clock::time_point m_start;
    Clock::time_point m_lastShown;
    bool m_bShown = false;
    // The length of the line shown, so that a shorter one blanks its rest.
    std::size_t m_nShownLength = 0;
};
