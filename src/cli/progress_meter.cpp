/*
 * Draws a one-line progress display and rewrites it in place with a carriage return. Totals, the
 * last Update and the drawing state sit behind one mutex. Update draws when a quarter of a second
 * has passed, while the optional ticker thread redraws by itself from the same state and the bytes
 * read so far. Finish stops the ticker before it draws, so no tick can follow the final newline.
 */
#include "cli/progress_meter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr auto kInterval = std::chrono::milliseconds(250);

std::string MiB(std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

// "m:ss", or "h:mm:ss" from an hour on.
std::string Duration(double seconds) {
    // Rounded to whole seconds before it is split, so 59.6 becomes 1:00 and not 0:60; a negative
    // time counts as zero.
    const auto whole = static_cast<unsigned long long>(std::llround(std::max(0.0, seconds)));
    char text[48];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", whole / 3600, whole / 60 % 60,
                      whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%llu:%02llu", whole / 60, whole % 60);
    }
    return text;
}

}  // namespace

std::string FormatProgress(std::size_t files, std::size_t totalFiles, std::uint64_t bytes,
                           std::uint64_t totalBytes, bool complete,
                           std::chrono::duration<double> elapsed) {
    const double seconds = elapsed.count();
    const char* more = complete ? "" : "+";
    std::string line = std::to_string(files) + "/" + std::to_string(totalFiles) + more +
                       " files, " + MiB(bytes) + "/" + MiB(totalBytes) + more + " MiB, ";
    line += seconds > 0 ? MiB(static_cast<std::uint64_t>(static_cast<double>(bytes) / seconds))
                        : MiB(0);
    line += " MiB/s, " + Duration(seconds) + " elapsed, ";
    double done = 0;
    if (!complete) {
        // No estimate can be made of a total not yet known.
    } else if (bytes > 0 && totalBytes > 0) {
        done = static_cast<double>(bytes) / static_cast<double>(totalBytes);
    } else if (files > 0 && totalFiles > 0) {
        done = static_cast<double>(files) / static_cast<double>(totalFiles);
    }
    // Scales the elapsed time by the share left over the share done: 10 of 40 MiB after 2 seconds
    // gives 2 * 0.75 / 0.25 = 6 seconds. The max keeps the estimate at zero when more than the
    // total is reported.
    line += done > 0 ? Duration(seconds * (std::max(0.0, 1 - done)) / done) : std::string("?");
    return line + " left";
}

CProgressMeter::CProgressMeter(std::ostream& output, Clock::time_point start, Columns columns)
    : m_output(output), m_columns(std::move(columns)), m_start(start) {}

CProgressMeter::~CProgressMeter() {
    // Only requests the stop. The join comes when m_ticker is destroyed, before the mutex and the
    // condition variable it uses.
    m_ticker.request_stop();
}

void CProgressMeter::StartTicking(ReadBytes readBytes) {
    // Stored before the thread starts, because Tick calls it without locking against this
    // assignment.
    m_readBytes = std::move(readBytes);
    m_ticker = std::jthread([this](std::stop_token stop) { Tick(stop); });
}

void CProgressMeter::Tick(std::stop_token stop) {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // Woken only by the stop; a wait that times out is the next tick.
        m_wake.wait_for(lock, stop, kInterval, [] { return false; });
        if (stop.stop_requested()) {
            return;
        }
        // The callback runs with the mutex held, so it must not call a member that locks it. With
        // 10 bytes from the last Update and 15 read, 15 is shown, unless a known total is smaller.
        std::uint64_t bytes = std::max(m_nBytes, m_readBytes());
        if (m_nTotalBytes > 0) {
            bytes = std::min(bytes, m_nTotalBytes);
        }
        Show(m_nFiles, bytes, Clock::now());
    }
}

void CProgressMeter::SetTotals(std::size_t files, std::uint64_t bytes, bool complete) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nTotalFiles = files;
    m_nTotalBytes = bytes;
    m_bComplete = complete;
}

void CProgressMeter::SetFromCache(std::size_t files) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nFromCache = files;
}

void CProgressMeter::Update(std::size_t files, std::uint64_t bytes, Clock::time_point now) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Kept even when no line is drawn now, so that the next tick shows it.
    m_nFiles = files;
    m_nBytes = bytes;
    if (!m_bShown || now - m_lastShown >= kInterval) {
        Show(files, bytes, now);
    }
}

void CProgressMeter::Finish(std::size_t files, std::uint64_t bytes, Clock::time_point now) {
    // Joined before the mutex is taken: Tick needs it to return from its wait, so joining while
    // holding it would deadlock.
    if (m_ticker.joinable()) {
        m_ticker.request_stop();
        m_ticker.join();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    Show(files, bytes, now);
    m_output << "\n" << std::flush;
}

void CProgressMeter::Show(std::size_t files, std::uint64_t bytes, Clock::time_point now) {
    std::string line =
        FormatProgress(files, m_nTotalFiles, bytes, m_nTotalBytes, m_bComplete, now - m_start);
    if (m_nFromCache) {
        line += "; " + std::to_string(*m_nFromCache) + " from the cache";
    }
    // The last column stays free: a terminal wraps a line that fills it.
    const std::size_t columns = m_columns ? m_columns() : 0;
    const std::size_t room = columns > 1 ? columns - 1 : std::string::npos;
    line.resize(std::min(line.size(), room));
    m_output << "\r" << line;
    // What is left of a longer line is blanked only within the present width: an old line of 55
    // characters in a room of 19 counts as 19, so a new one of 12 gets 7 blanks.
    const std::size_t blanks = std::min(m_nShownLength, room);
    if (line.size() < blanks) {
        m_output << std::string(blanks - line.size(), ' ');
    }
    m_output << std::flush;
    m_nShownLength = line.size();
    m_lastShown = now;
    m_bShown = true;
}
