/*
 * Writers fill a ring of chunks in their stream, and pool threads fold the full chunks into that
 * stream's chaining value with the scalar lanes kernel. A stream passes through `m_ready` to a
 * worker, which marks it as being folded, works on it without the lock and queues it again if more
 * chunks have arrived. The pool's mutex guards the queue, the counts and the stream flags, while
 * the bytes and chaining values are touched outside it by whichever side holds them at that
 * moment. Final waits for the queued chunks, then pads and folds the remainder itself.
 */
#include "digest/md5_pool.h"

#include <algorithm>
#include <cstring>

#include "digest/md5.h"
#include "digest/md5_lanes_kernel.h"
#include "digest/md5_rounds.h"

namespace {

constexpr std::size_t kBlockSize = 64;
// The most that AppendPadding writes, rounded up to whole blocks.
constexpr std::size_t kPaddingRoom = 2 * kBlockSize;

}  // namespace

CMD5Pool::CMD5Pool(std::size_t threads, std::size_t streamsAtOnce)
    : m_nStreamsAtOnce(std::clamp<std::size_t>(streamsAtOnce, 1, kMaxStreamsAtOnce)) {
    const std::size_t count = std::max<std::size_t>(threads, 1);
    // A constructor that throws gets no destructor call, and destroying a joinable std::thread
    // ends the program, so the threads already started are joined here.
    try {
        for (std::size_t i = 0; i < count; ++i) {
            m_threads.emplace_back([this] { Work(); });
        }
    } catch (...) {
        Stop();
        throw;
    }
}

CMD5Pool::~CMD5Pool() {
    Stop();
}

void CMD5Pool::Stop() {
    {
        // Setting the flag under the lock keeps a worker from missing it between testing its
        // condition and going to sleep.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStopping = true;
    }
    m_work.notify_all();
    for (std::thread& thread : m_threads) {
        thread.join();
    }
    m_threads.clear();
}

std::unique_ptr<CMD5Pool::CStream> CMD5Pool::Open() {
    std::unique_ptr<CStream> stream(new CStream(*this));
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_nOpen;
    return stream;
}

bool CMD5Pool::ShouldFold() const {
    // One stream alone takes almost as long to fold as two side by side, so the pool waits
    // for as many as are open, up to its number, unless a writer waits on it.
    return !m_ready.empty() &&
           (m_nUrgent > 0 || m_ready.size() >= std::min(m_nStreamsAtOnce, m_nOpen));
}

void CMD5Pool::Work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_work.wait(lock, [this] { return m_bStopping || ShouldFold(); });
        if (m_bStopping) {
            return;
        }
        CStream* group[kMaxStreamsAtOnce];
        const unsigned char* data[md5_lanes::kMaxLanes] = {};
        md5_lanes::CLaneState state{};
        std::size_t count = 0;
        while (count < m_nStreamsAtOnce && !m_ready.empty()) {
            CStream* stream = m_ready.front();
            m_ready.pop_front();
            stream->m_bReady = false;
            // While this is set, Submit only raises `m_nQueued` and does not queue the stream
            // again, so no second worker takes it and its chunks are folded in order.
            stream->m_bFolding = true;
            data[count] = stream->m_pChunks.get() + stream->m_nFirstQueued * kChunkSize;
            for (int word = 0; word < 4; ++word) {
                state.m_words[word][count] = stream->m_state[word];
            }
            group[count++] = stream;
        }
        // The kernel can run unlocked because the writer stays out of queued chunks and leaves
        // `m_state` alone until folding has ended.
        lock.unlock();
        md5_lanes::TransformScalar(state, data, count, kChunkSize / kBlockSize);
        lock.lock();
        for (std::size_t i = 0; i < count; ++i) {
            CStream* stream = group[i];
            for (int word = 0; word < 4; ++word) {
                stream->m_state[word] = state.m_words[word][i];
            }
            // The chunk is released only now, after its bytes were read; the index wraps, so chunk
            // 3 is followed by chunk 0.
            stream->m_nFirstQueued = (stream->m_nFirstQueued + 1) % kChunks;
            --stream->m_nQueued;
            stream->m_bFolding = false;
            if (stream->m_nQueued > 0) {
                m_ready.push_back(stream);
                stream->m_bReady = true;
            }
            // Notifying under the lock keeps the stream alive for the call: its destructor cannot
            // get past its own wait until the lock is free.
            stream->m_folded.notify_one();
        }
        // One wake-up reaches one worker, so this passes on work that is still ready.
        if (ShouldFold()) {
            m_work.notify_one();
        }
    }
}

CMD5Pool::CStream::CStream(CMD5Pool& pool)
    : m_pool(pool), m_pChunks(new unsigned char[kChunks * kChunkSize + kPaddingRoom]) {
    std::copy(std::begin(md5_rounds::kInitialState), std::end(md5_rounds::kInitialState), m_state);
}

CMD5Pool::CStream::~CStream() {
    std::unique_lock<std::mutex> lock(m_pool.m_mutex);
    // A pool thread that gives the stream back may queue it again: wait for that first.
    m_folded.wait(lock, [this] { return !m_bFolding; });
    if (m_bReady) {
        m_pool.m_ready.erase(std::find(m_pool.m_ready.begin(), m_pool.m_ready.end(), this));
    }
    if (!m_bClosed) {
        --m_pool.m_nOpen;
        m_pool.m_work.notify_all();
    }
}

void CMD5Pool::CStream::Write(std::string_view bytes) {
    m_nLength += bytes.size();
    while (!bytes.empty()) {
        const std::size_t count = std::min(bytes.size(), kChunkSize - m_nFilled);
        std::memcpy(m_pChunks.get() + m_nWriting * kChunkSize + m_nFilled, bytes.data(), count);
        m_nFilled += count;
        bytes.remove_prefix(count);
        if (m_nFilled == kChunkSize) {
            std::unique_lock<std::mutex> lock(m_pool.m_mutex);
            Submit(lock);
        }
    }
}

void CMD5Pool::CStream::Submit(std::unique_lock<std::mutex>& lock) {
    // Queued first, so that a failure to grow the list leaves the stream as it was.
    if (!m_bReady && !m_bFolding) {
        m_pool.m_ready.push_back(this);
        m_bReady = true;
    }
    ++m_nQueued;
    if (m_pool.ShouldFold()) {
        m_pool.m_work.notify_one();
    }
    WaitForPool(lock, [this] { return m_nQueued < kChunks; });
    // The free chunk follows the queued ones: with the oldest at 2 and three queued, (2 + 3) % 4
    // gives chunk 1.
    m_nWriting = (m_nFirstQueued + m_nQueued) % kChunks;
    m_nFilled = 0;
}

template <class Done>
void CMD5Pool::CStream::WaitForPool(std::unique_lock<std::mutex>& lock, Done done) {
    if (done()) {
        return;
    }
    // A nonzero count makes ShouldFold accept fewer streams than are open, without which idle
    // streams could block this writer forever.
    ++m_pool.m_nUrgent;
    m_pool.m_work.notify_one();
    m_folded.wait(lock, done);
    --m_pool.m_nUrgent;
}

std::wstring CMD5Pool::CStream::Final() {
    {
        std::unique_lock<std::mutex> lock(m_pool.m_mutex);
        WaitForPool(lock, [this] { return m_nQueued == 0 && !m_bFolding; });
        m_bClosed = true;
        --m_pool.m_nOpen;
        m_pool.m_work.notify_all();
    }
    // Nothing is with the pool, so the chunks behind the writer's are free for the padding.
    unsigned char* last = m_pChunks.get() + m_nWriting * kChunkSize;
    // The sum is a multiple of 64: 56 bytes filled take 72 of padding, giving 128, or two blocks.
    const std::size_t bytes =
        m_nFilled + md5_lanes::AppendPadding(last + m_nFilled, m_nFilled, m_nLength);
    md5_lanes::CLaneState state{};
    for (int word = 0; word < 4; ++word) {
        state.m_words[word][0] = m_state[word];
    }
    const unsigned char* data[md5_lanes::kMaxLanes] = {last};
    md5_lanes::TransformScalar(state, data, 1, bytes / kBlockSize);
    const std::uint32_t digest[4] = {state.m_words[0][0], state.m_words[1][0], state.m_words[2][0],
                                     state.m_words[3][0]};
    return MD5Text(digest);
}
