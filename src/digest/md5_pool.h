// CMD5Pool: the MD5 digests of streams whose bytes arrive on other threads, such as bodies
// being downloaded, folded on threads of the pool's own, one stream at a time or two side
// by side through the interleaved scalar kernel. One core digests a stream alone at about
// 0.75 GB/s, two side by side at about 0.55 GB/s each and four at about 0.33 GB/s each: two
// save a third of the processor time and still keep up with a fast download where the
// processors are few; four would save more but hold each stream to less than half its speed.
//
// Each stream holds kChunks chunks of kChunkSize bytes. Its writer copies bytes into one;
// a full chunk goes to the pool, and the writer waits while all of them are there. A pool
// thread waits until it can fold as many streams side by side as are open (up to its
// number), or until a writer waits on it.
//
//     CMD5Pool pool(threads, 2);
//     // on any thread, one stream per writer:
//     std::unique_ptr<CMD5Pool::CStream> stream = pool.Open();
//     stream->Write(bytes);  // as often as bytes come
//     std::wstring md5 = stream->Final();
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class CMD5Pool {
  public:
    static constexpr std::size_t kChunkSize = 256 * 1024;
    static constexpr std::size_t kChunks = 4;
    // The most streams that a pool thread can fold side by side.
    static constexpr std::size_t kMaxStreamsAtOnce = 2;

    class CStream;

    // Starts `threads` pool threads (at least one), each folding up to `streamsAtOnce`
    // streams side by side (1 to kMaxStreamsAtOnce).
    CMD5Pool(std::size_t threads, std::size_t streamsAtOnce);
    // Stops and joins the threads. Every stream must have been destroyed first.
    ~CMD5Pool();
    CMD5Pool(const CMD5Pool&) = delete;
    CMD5Pool& operator=(const CMD5Pool&) = delete;

    // A new stream of no bytes yet, to be written by one thread at a time.
    std::unique_ptr<CStream> Open();

  private:
    friend class CStream;

    // Ends and joins the pool threads.
    void Stop();
    // Folds the streams that are ready, until the pool stops.
    void Work();
    // Whether a pool thread should fold now rather than wait for more streams to be ready.
    bool ShouldFold() const;

    const std::size_t m_nStreamsAtOnce;
    std::mutex m_mutex;
    // Signalled when a stream becomes ready or urgent, when one closes (which may leave
    // enough streams ready for a fold), and when the pool stops.
    std::condition_variable m_work;
    // Streams with at least one full chunk waiting and no pool thread on them, oldest first.
    std::deque<CStream*> m_ready;
    // Streams open, and of those, how many have a writer that waits on the pool.
    std::size_t m_nOpen = 0;
    std::size_t m_nUrgent = 0;
    bool m_bStopping = false;
    std::vector<std::thread> m_threads;
};

class CMD5Pool::CStream {
  public:
    ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    // Appends `bytes` to the stream; waits while all of its chunks are with the pool.
    void Write(std::string_view bytes);
    // Waits until the pool has folded every full chunk, folds the rest on the calling
    // thread and returns the MD5 text (32 uppercase hexadecimal digits). Called once, as
    // the last operation but destruction.
    std::wstring Final();

  private:
    friend class CMD5Pool;
    explicit CStream(CMD5Pool& pool);

    // Hands the chunk being written to the pool and takes the next free one, waiting for
    // it. With the pool's lock held.
    void Submit(std::unique_lock<std::mutex>& lock);
    // Waits, with the pool's lock held, until `done` is true, telling the pool that the
    // writer waits.
    template <class Done>
    void WaitForPool(std::unique_lock<std::mutex>& lock, Done done);

    CMD5Pool& m_pool;
    // The chunks, side by side, with room behind the last for the padding.
    std::unique_ptr<unsigned char[]> m_pChunks;
    // The chaining value of the chunks folded so far.
    std::uint32_t m_state[4];
    // Bytes written so far.
    std::uint64_t m_nLength = 0;
    // The writer's chunk and how much of it is written; the writer's alone.
    std::size_t m_nWriting = 0;
    std::size_t m_nFilled = 0;
    // Under the pool's lock: the oldest chunk with the pool, and how many are there.
    std::size_t m_nFirstQueued = 0;
    std::size_t m_nQueued = 0;
    // Under the pool's lock: in m_ready, or being folded by a pool thread.
    bool m_bReady = false;
    bool m_bFolding = false;
    // Under the pool's lock: Final has taken the stream out of the pool's count of open ones.
    bool m_bClosed = false;
    // Signalled under the pool's lock when a pool thread gives the stream back.
    std::condition_variable m_folded;
};
