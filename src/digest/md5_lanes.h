// CMD5Lanes: the MD5 digests of many streams at once, one stream per lane of a vector
// engine. Each lane computes exactly the digest that CMD5 gives for its stream's bytes;
// lanes start and finish independently, and a lane that finishes takes the next stream.
//
// Use: while streams remain, Add them while HasFreeLane(); then Run() and take the results
// it returns, in the order the streams finish; repeat until every stream is added and
// IsIdle(). An object serves one thread at a time; threads digest in parallel with one
// object each.
//
//     CMD5Lanes lanes;
//     std::size_t next = 0;
//     while (next < count || !lanes.IsIdle()) {
//         while (next < count && lanes.HasFreeLane()) {
//             lanes.Add(next, MakeSource(next));
//             ++next;
//         }
//         for (CMD5LaneResult& result : lanes.Run()) { ... }
//     }
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "digest/md5_engine.h"
#include "digest/md5_lanes_kernel.h"
#include "framework/page_buffer.h"

// The bytes of one stream, pulled by CMD5Lanes in order.
class CMD5Source {
  public:
    virtual ~CMD5Source() = default;

    // Copies the stream's next bytes into `buffer` and returns how many: at least 1 and at
    // most `capacity` while bytes remain (fewer than asked is fine), 0 at the end. The
    // stream ends at the first 0. An exception fails the stream.
    virtual std::size_t Read(unsigned char* buffer, std::size_t capacity) = 0;
};

// What became of one stream.
struct CMD5LaneResult {
    // The id the stream was added with.
    std::uint64_t m_nId = 0;
    // The MD5 text of the stream's bytes (32 uppercase hexadecimal digits); empty when the
    // stream failed.
    std::wstring m_strMD5;
    // What the stream's source threw; null when the digest was taken.
    std::exception_ptr m_error;
};

class CMD5Lanes {
  public:
    // The bytes each lane reads at a time unless told otherwise.
    static constexpr std::size_t kDefaultChunkSize = 64 * 1024;

    // A scheduler over the lanes of `engine`, each lane reading its stream `chunkSize`
    // bytes at a time (rounded up to whole 64-byte blocks, at least two). Memory use is
    // the engine's lane count times that, whatever the streams' lengths. Throws
    // std::invalid_argument when the processor cannot run `engine`.
    explicit CMD5Lanes(MD5Engine engine = GetActiveMD5Engine(),
                       std::size_t chunkSize = kDefaultChunkSize);
    CMD5Lanes(const CMD5Lanes&) = delete;
    CMD5Lanes& operator=(const CMD5Lanes&) = delete;

    MD5Engine GetEngine() const { return m_engine; }
    // How many streams run at once.
    std::size_t GetLaneCount() const { return m_lanes.size(); }
    bool HasFreeLane() const { return m_nActive < m_lanes.size(); }
    std::size_t FreeLanes() const { return m_lanes.size() - m_nActive; }
    // True when no stream is in a lane: every stream added has had its result returned.
    bool IsIdle() const { return m_nActive == 0; }

    // Starts the stream `id` in a free lane; the scheduler owns `source` until the stream
    // ends or fails, and then destroys it. Throws std::logic_error when no lane is free and
    // std::invalid_argument for a null source.
    void Add(std::uint64_t id, std::unique_ptr<CMD5Source> source);

    // Runs the lanes until at least one stream has ended or failed, and returns the
    // results of those, which leave their lanes; returns nothing when IsIdle(). Exceptions
    // of the sources do not leave Run: each comes back in its stream's result.
    std::vector<CMD5LaneResult> Run();

  private:
    struct CLane {
        bool m_bActive = false;
        std::uint64_t m_nId = 0;
        std::unique_ptr<CMD5Source> m_source;
        // The lane's chunk in m_buffers; the bytes [m_nStart, m_nEnd) are not yet digested.
        unsigned char* m_pBuffer = nullptr;
        std::size_t m_nStart = 0;
        std::size_t m_nEnd = 0;
        // Bytes read from the source so far.
        std::uint64_t m_nLength = 0;
        // The chaining value A, B, C, D of the bytes digested so far.
        std::uint32_t m_state[4] = {};
        // The source has ended and the padding follows the last bytes: the blocks left are
        // the stream's last.
        bool m_bEnded = false;
    };

    // Gives `lane` a whole block to digest, or its final blocks when its source ends.
    void Fill(CLane& lane);
    // Appends RFC 1321's padding and the length to the lane's last bytes.
    static void AppendPadding(CLane& lane);
    // Digests as many whole blocks as every busy lane holds.
    void Transform();
    // Frees `lane`, destroying its source.
    void Release(CLane& lane);

    MD5Engine m_engine;
    md5_lanes::TransformFunction m_transform;
    std::size_t m_nChunkSize;
    // The lanes' chunks, made at the first Add: lanes that are never given a stream, as a
    // measurer's whose files all come from a cache, cost no allocation.
    std::optional<CPageBuffer> m_buffers;
    std::vector<CLane> m_lanes;
    std::size_t m_nActive = 0;
};
