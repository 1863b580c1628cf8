#include "cli/walk_ahead.h"

#include <utility>

namespace {

// How many files the walk hands on at a time, to keep the threads' turns at the lock few.
constexpr std::size_t kBatch = 256;

// How many batches may wait to be taken: enough to keep the taking busy while the walk
// lists a large folder, few enough to hold little memory.
constexpr std::size_t kMaxWaiting = 64;

// Thrown through the walk to end it once the taking has stopped.
struct CWalkStopped {};

}  // namespace

CWalkAhead::CWalkAhead(std::function<void(const OnFile&)> walk) {
    m_thread = std::thread([this, walk = std::move(walk)] {
        CBatch batch;
        std::exception_ptr error;
        try {
            walk([&](std::wstring path, const std::shared_ptr<const CPendingRoot>& root,
                     std::uint64_t length) {
                if (batch.m_root != root) {
                    if (!batch.m_files.empty() && !Hand(batch)) {
                        throw CWalkStopped();
                    }
                    batch.m_root = root;
                }
                batch.m_files.push_back({std::move(path), length});
                if (batch.m_files.size() >= kBatch && !Hand(batch)) {
                    throw CWalkStopped();
                }
            });
        } catch (const CWalkStopped&) {
        } catch (...) {
            error = std::current_exception();
        }
        // The files found before the end, an exception included.
        try {
            Hand(batch);
        } catch (...) {
            error = error ? error : std::current_exception();
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bEnded = true;
        m_error = error;
        m_forTaking.notify_one();
    });
}

CWalkAhead::~CWalkAhead() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStopped = true;
        m_forWalking.notify_one();
    }
    m_thread.join();
}

bool CWalkAhead::Hand(CBatch& batch) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_forWalking.wait(lock, [&] { return m_bStopped || m_batches.size() < kMaxWaiting; });
    if (m_bStopped) {
        return false;
    }
    if (!batch.m_files.empty()) {
        // The next batch starts with the same root.
        m_batches.push_back({batch.m_root, std::move(batch.m_files)});
        m_forTaking.notify_one();
    }
    batch.m_files.clear();
    batch.m_files.reserve(kBatch);
    return true;
}

bool CWalkAhead::Next(CBatch* found) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_forTaking.wait(lock, [&] { return m_bEnded || !m_batches.empty(); });
    if (m_batches.empty()) {
        if (m_error) {
            std::rethrow_exception(std::exchange(m_error, nullptr));
        }
        return false;
    }
    *found = std::move(m_batches.front());
    m_batches.pop_front();
    m_forWalking.notify_one();
    return true;
}
