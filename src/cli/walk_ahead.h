// CWalkAhead: walks folders on a thread of its own, a bounded number of files ahead of the
// thread that takes what it finds. The command line's appending thread bounds a run; with
// the walk beside it, that thread no longer lists folders too.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "catalog/measuring_pipeline.h"

class CWalkAhead {
  public:
    // A file that the walk found, and the length the walk read of it (for the progress
    // totals), 0 when it read none.
    struct CFound {
        std::wstring m_strPath;
        std::uint64_t m_nLength = 0;
    };
    // Files found one after another, and the root that their entries take: one root for a
    // batch, so that the files hand on no copies of it, which every thread would contend
    // for.
    struct CBatch {
        std::shared_ptr<const CPendingRoot> m_root;
        std::vector<CFound> m_files;
    };
    // Receives each file that a walk finds, as WalkFolder hands them on, with its length.
    using OnFile = std::function<void(std::wstring, const std::shared_ptr<const CPendingRoot>&,
                                      std::uint64_t length)>;

    // Starts `walk` on a thread of its own. It hands each file it finds to the OnFile it is
    // given; that call waits while the files not yet taken are many, and throws to end the
    // walk once the taking has stopped.
    explicit CWalkAhead(std::function<void(const OnFile&)> walk);
    CWalkAhead(const CWalkAhead&) = delete;
    CWalkAhead& operator=(const CWalkAhead&) = delete;
    // Ends the walk, when it has not ended, and waits for its thread.
    ~CWalkAhead();

    // Replaces the contents of `found` with the next files found, in the order found,
    // waiting for them. Returns false when the walk has ended and every file was taken; an
    // exception that ended the walk then passes from here instead.
    bool Next(CBatch* found);

  private:
    // Hands on the files of `batch` (taking them), waiting for room; false once stopped.
    bool Hand(CBatch& batch);

    std::mutex m_mutex;
    // Signalled when files were handed on or the walk ended, and when files were taken or
    // the taking stopped.
    std::condition_variable m_forTaking;
    std::condition_variable m_forWalking;
    std::deque<CBatch> m_batches;
    bool m_bEnded = false;
    bool m_bStopped = false;
    std::exception_ptr m_error;
    std::thread m_thread;
};
