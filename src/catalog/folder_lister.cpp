#include "catalog/folder_lister.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <utility>

#include "framework/path.h"

void EnumerateFolder(const std::wstring& folder, CFolderListing* listing) {
    std::wstring pattern = folder;
    if (pattern.back() != kPathSeparator) {
        pattern += kPathSeparator;
    }
    pattern += L"*.*";
    listing->m_bFound = listing->m_find.FindFile(pattern.c_str());
    listing->m_dwError = listing->m_bFound ? ERROR_SUCCESS : GetLastError();
}

void ListFolder(const std::wstring& folder, CFolderListing* listing) {
    listing->m_bIdentified = GetFileIdentity(folder, &listing->m_identity);
    EnumerateFolder(folder, listing);
}

// What the threads, the walk and the handles share; the handles may outlive the lister.
struct CFolderLister::CShared {
    std::mutex m_mutex;
    // Signalled when a folder is asked for, when names ahead are taken or forgotten, and
    // when the threads are to stop.
    std::condition_variable m_forThreads;
    // Signalled when a folder is listed, for the walk.
    std::condition_variable m_forWalk;
    // The folders asked for and not yet begun, the one needed soonest last. A handle leaves
    // it when a thread begins its folder, when the walk lists the folder itself, and when
    // it is destroyed: it holds no folder that no one will enter.
    std::vector<std::weak_ptr<CAhead>> m_asked;
    // The names of the listings made ahead and not taken, and the most there may be before
    // a thread begins another.
    std::size_t m_nNames = 0;
    const std::size_t m_nMostNames;
    bool m_bStopping = false;

    explicit CShared(std::size_t mostNames) : m_nMostNames(mostNames) {}

    // Takes the handle `ahead` out of m_asked, where it is, also once it has expired. The
    // walk takes its folders in the order asked, which is from the end on.
    void Unask(const std::weak_ptr<CAhead>& ahead) {
        const auto found = std::find_if(m_asked.rbegin(), m_asked.rend(), [&](const auto& asked) {
            return !asked.owner_before(ahead) && !ahead.owner_before(asked);
        });
        if (found != m_asked.rend()) {
            m_asked.erase(std::next(found).base());
        }
    }
};

class CFolderLister::CAhead : public std::enable_shared_from_this<CAhead> {
  public:
    enum class State { asked, listing, listed, taken };

    CAhead(std::shared_ptr<CShared> shared, std::wstring folder)
        : m_shared(std::move(shared)), m_strFolder(std::move(folder)) {}
    CAhead(const CAhead&) = delete;
    CAhead& operator=(const CAhead&) = delete;
    // A folder still asked for is forgotten; a listing made ahead and never taken gives
    // its names back.
    ~CAhead() {
        std::lock_guard<std::mutex> lock(m_shared->m_mutex);
        if (m_state == State::asked) {
            m_shared->Unask(weak_from_this());
        } else if (m_state == State::listed) {
            m_shared->m_nNames -= m_listing.m_find.ItemCount();
            m_shared->m_forThreads.notify_all();
        }
    }

    const std::shared_ptr<CShared> m_shared;
    const std::wstring m_strFolder;
    // Guarded by the shared mutex, as the listing is until it is taken.
    State m_state = State::asked;
    CFolderListing m_listing;
    // What listing the folder threw, to be thrown again when the walk takes it.
    std::exception_ptr m_error;
};

CFolderLister::CFolderLister(unsigned threads, std::size_t namesAhead)
    : m_shared(std::make_shared<CShared>(namesAhead)) {
    try {
        for (unsigned i = 0; i < threads; ++i) {
            m_threads.emplace_back([this] { Run(); });
        }
    } catch (const std::system_error&) {
        // The threads started do the work; without any, the walk lists every folder itself.
    } catch (...) {
        // The threads started stop before the lister goes.
        Stop();
        throw;
    }
}

CFolderLister::~CFolderLister() {
    Stop();
}

void CFolderLister::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_shared->m_mutex);
        m_shared->m_bStopping = true;
    }
    m_shared->m_forThreads.notify_all();
    m_threads.clear();
}

std::vector<std::shared_ptr<CFolderLister::CAhead>> CFolderLister::Ask(
    const std::vector<std::wstring>& folders) {
    std::vector<std::shared_ptr<CAhead>> handles;
    handles.reserve(folders.size());
    for (const std::wstring& folder : folders) {
        handles.push_back(std::make_shared<CAhead>(m_shared, folder));
    }
    if (!handles.empty()) {
        std::lock_guard<std::mutex> lock(m_shared->m_mutex);
        // The walk enters them in order, and the folders below the first before the second:
        // the last asked is the first begun.
        for (auto handle = handles.rbegin(); handle != handles.rend(); ++handle) {
            m_shared->m_asked.push_back(*handle);
        }
        m_shared->m_forThreads.notify_all();
    }
    return handles;
}

void CFolderLister::Take(CAhead& ahead, CFolderListing* listing) {
    std::unique_lock<std::mutex> lock(m_shared->m_mutex);
    if (ahead.m_state == CAhead::State::asked) {
        ahead.m_state = CAhead::State::taken;
        m_shared->Unask(ahead.weak_from_this());
        lock.unlock();
        ListFolder(ahead.m_strFolder, listing);
        return;
    }
    m_shared->m_forWalk.wait(lock, [&] { return ahead.m_state == CAhead::State::listed; });
    ahead.m_state = CAhead::State::taken;
    m_shared->m_nNames -= ahead.m_listing.m_find.ItemCount();
    m_shared->m_forThreads.notify_all();
    if (ahead.m_error) {
        std::rethrow_exception(ahead.m_error);
    }
    *listing = std::move(ahead.m_listing);
}

void CFolderLister::Run() {
    CShared& shared = *m_shared;
    std::unique_lock<std::mutex> lock(shared.m_mutex);
    for (;;) {
        shared.m_forThreads.wait(lock, [&] {
            return shared.m_bStopping ||
                   (!shared.m_asked.empty() && shared.m_nNames < shared.m_nMostNames);
        });
        if (shared.m_bStopping) {
            return;
        }
        // Empty when the handle is being destroyed, which then finds it gone.
        std::shared_ptr<CAhead> ahead = shared.m_asked.back().lock();
        shared.m_asked.pop_back();
        if (!ahead) {
            continue;
        }
        ahead->m_state = CAhead::State::listing;
        lock.unlock();
        CFolderListing listing;
        std::exception_ptr error;
        try {
            ListFolder(ahead->m_strFolder, &listing);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        ahead->m_listing = std::move(listing);
        ahead->m_error = error;
        ahead->m_state = CAhead::State::listed;
        shared.m_nNames += ahead->m_listing.m_find.ItemCount();
        shared.m_forWalk.notify_all();
        // The last holder of a handle destroys it, which takes the lock.
        lock.unlock();
        ahead.reset();
        lock.lock();
    }
}
