// Throughput of every multi-buffer MD5 path this processor runs, beside CMD5 and OpenSSL's
// single-stream MD5 in the same run, on one core: one stream of 256 MiB, 4 of 64 MiB, 16 of
// 16 MiB, 64 of 4 MiB and 20,000 of 0-4 KiB, all from memory. The lanes read their streams through
// CMD5Source, so their figures include copying every byte into the lane buffers, as reading a file
// would.
//
// Usage: md5_lanes_bench [chunk size in KiB, default 64]
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "digest/md5.h"
#include "digest/md5_engine.h"
#include "digest/md5_lanes.h"

namespace {

constexpr int kRepetitions = 5;

// Serves a stream from memory without owning it: the bytes behind the view must outlive the
// source.
class CMemorySource : public CMD5Source {
  public:
    explicit CMemorySource(std::string_view bytes) : m_bytes(bytes) {}

    std::size_t Read(unsigned char* buffer, std::size_t capacity) override {
        // A 100-byte stream read with a capacity of 64 gives 64, then 36, then 0 at the end and on
        // each later call.
        const std::size_t count = std::min(capacity, m_bytes.size());
        std::memcpy(buffer, m_bytes.data(), count);
        m_bytes.remove_prefix(count);
        return count;
    }

  private:
    std::string_view m_bytes;
};

// The streams are views into the buffers main holds, and may overlap. The byte total stays 0 until
// main adds up the streams, just before timing.
struct CWorkload {
    const char* m_name;
    std::vector<std::string_view> m_streams;
    std::size_t m_nBytes = 0;
};

// A xorshift generator with a fixed start value, so each call yields the same sequence and a
// shorter result is a prefix of a longer one. The start value must not be zero, or every byte
// would be zero.
std::string Bytes(std::size_t length) {
    std::string bytes(length, '\0');
    std::uint64_t x = 0x9E3779B97F4A7C15;
    for (std::size_t i = 0; i < length; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        bytes[i] = static_cast<char>(x);
    }
    return bytes;
}

// One way of digesting a workload, its best time and the digests it gave.
struct CCandidate {
    CCandidate(std::string name, std::function<void(std::vector<std::wstring>&)> run)
        : m_name(std::move(name)), m_run(std::move(run)) {}

    std::string m_name;
    std::function<void(std::vector<std::wstring>&)> m_run;
    // Larger than any real run, so the first time measured replaces it.
    double m_nBest = 1e30;
    std::vector<std::wstring> m_digests;
};

// Times every candidate kRepetitions times, taking turns, so that a change in the load of
// a shared machine affects all of them alike.
void TimeTurnAbout(const CWorkload& workload, std::vector<CCandidate>& candidates) {
    for (int run = 0; run < kRepetitions; ++run) {
        for (CCandidate& candidate : candidates) {
            // Empties the digests before the clock starts. RunOpenSSL appends to its strings, so
            // without this a second repetition would double their length.
            candidate.m_digests.assign(workload.m_streams.size(), {});
            const auto start = std::chrono::steady_clock::now();
            candidate.m_run(candidate.m_digests);
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            candidate.m_nBest = std::min(candidate.m_nBest, elapsed.count());
        }
    }
}

// Keeps the lanes as full as the remaining streams allow. A stream's index serves as its id, so
// digests land in the right place in whatever order streams finish. Building the lanes and sources
// counts towards the time.
void RunLanes(MD5Engine engine, std::size_t chunkSize, const CWorkload& workload,
              std::vector<std::wstring>& digests) {
    CMD5Lanes lanes(engine, chunkSize);
    std::size_t next = 0;
    // The second condition drains the lanes: once the last stream is handed out, Run is still
    // called until none is in progress.
    while (next < workload.m_streams.size() || !lanes.IsIdle()) {
        while (next < workload.m_streams.size() && lanes.HasFreeLane()) {
            lanes.Add(next, std::make_unique<CMemorySource>(workload.m_streams[next]));
            ++next;
        }
        for (CMD5LaneResult& result : lanes.Run()) {
            digests[result.m_nId] = std::move(result.m_strMD5);
        }
    }
}

void RunCMD5(const CWorkload& workload, std::vector<std::wstring>& digests) {
    for (std::size_t i = 0; i < workload.m_streams.size(); ++i) {
        CMD5 md5;
        // The length must fit in an unsigned int; the largest stream, 256 MiB or 268,435,456
        // bytes, does.
        md5.Update(reinterpret_cast<const unsigned char*>(workload.m_streams[i].data()),
                   static_cast<unsigned int>(workload.m_streams[i].size()));
        digests[i] = md5.Final();
    }
}

void RunOpenSSL(const CWorkload& workload, std::vector<std::wstring>& digests) {
    for (std::size_t i = 0; i < workload.m_streams.size(); ++i) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_Digest(workload.m_streams[i].data(), workload.m_streams[i].size(), digest, &length,
                   EVP_md5(), nullptr);
        // Writes the high half of each byte first, so 0xA7 becomes "A7". The text has to match the
        // form CMD5 returns, since main compares the strings.
        static const wchar_t kHex[] = L"0123456789ABCDEF";
        std::wstring& text = digests[i];
        for (unsigned int j = 0; j < length; ++j) {
            text += kHex[digest[j] >> 4];
            text += kHex[digest[j] & 0x0F];
        }
    }
}

// The ratios are the baseline's time over this one's, so above 1 means faster: 0.5 s against 2 s
// for CMD5 shows as x 4.00.
void Report(const char* name, const CWorkload& workload, double seconds, double cmd5Seconds,
            double opensslSeconds) {
    std::printf("  %-8s %7.3f GB/s %10.0f streams/s   x%5.2f CMD5   x%5.2f OpenSSL\n", name,
                static_cast<double>(workload.m_nBytes) / seconds / 1e9,
                static_cast<double>(workload.m_streams.size()) / seconds, cmd5Seconds / seconds,
                opensslSeconds / seconds);
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t chunkSize =
        argc > 1 ? std::strtoul(argv[1], nullptr, 10) * 1024 : CMD5Lanes::kDefaultChunkSize;

    // The 64 spare bytes make room for the shifted starts below: the last of the 64 streams starts
    // 63 bytes late and ends at 256 MiB + 63.
    const std::string large = Bytes(256 * 1024 * 1024 + 64);
    const std::string pool = Bytes(8 * 1024 * 1024);
    constexpr std::size_t kMiB = 1024 * 1024;
    // The code below fills these by index, so reordering the entries means changing the indices
    // too.
    CWorkload workloads[] = {{"1 stream of 256 MiB", {}}, {"4 streams of 64 MiB", {}},
                             {"8 streams of 32 MiB", {}}, {"16 streams of 16 MiB", {}},
                             {"64 streams of 4 MiB", {}}, {"20,000 streams of 0-4 KiB", {}}};
    for (std::size_t i = 0; i < 8; ++i) {
        workloads[2].m_streams.emplace_back(large.data() + i * 32 * kMiB + i, 32 * kMiB);
    }
    for (std::size_t i = 0; i < 16; ++i) {
        // Offsets apart from block multiples, so that the lanes see different bytes.
        workloads[3].m_streams.emplace_back(large.data() + i * 16 * kMiB + i, 16 * kMiB);
    }
    for (std::size_t i = 0; i < 64; ++i) {
        workloads[4].m_streams.emplace_back(large.data() + i * 4 * kMiB + i, 4 * kMiB);
    }
    for (std::size_t i = 0; i < 4; ++i) {
        workloads[1].m_streams.emplace_back(large.data() + i * 64 * kMiB + i, 64 * kMiB);
    }
    workloads[0].m_streams.emplace_back(large.data(), 256 * kMiB);
    // A fixed start value gives the same 20,000 lengths and offsets on each run; the
    // multiplication wraps at 32 bits by design of the unsigned type.
    std::uint32_t random = 12345;
    for (std::size_t i = 0; i < 20000; ++i) {
        random = random * 1103515245 + 12345;
        // Lengths run from 0 to 4,096, so empty streams can occur. The first step gives
        // 3,554,416,254, hence a length of 3,802.
        const std::size_t length = (random >> 8) % 4097;
        // Taking the remainder by the pool size less the length keeps the stream's end inside the
        // pool; the first one starts at 4,146,059.
        const std::size_t offset = (random >> 4) % (pool.size() - length);
        workloads[5].m_streams.emplace_back(pool.data() + offset, length);
    }

    std::printf("MD5 throughput on one core, best of %d runs, lane chunks of %zu KiB\n",
                kRepetitions, chunkSize / 1024);
    int status = 0;
    for (CWorkload& workload : workloads) {
        for (std::string_view stream : workload.m_streams) {
            workload.m_nBytes += stream.size();
        }
        std::printf("%s (%.1f MB):\n", workload.m_name,
                    static_cast<double>(workload.m_nBytes) / 1e6);
        std::vector<CCandidate> candidates;
        // CMD5 must stay first and OpenSSL second: the report below takes its baselines from
        // positions 0 and 1.
        candidates.emplace_back("CMD5", [&](auto& out) { RunCMD5(workload, out); });
        candidates.emplace_back("OpenSSL", [&](auto& out) { RunOpenSSL(workload, out); });
        for (MD5Engine engine : {MD5Engine::Scalar, MD5Engine::Avx2, MD5Engine::Avx512}) {
            if (IsMD5EngineSupported(engine)) {
                // The engine is captured by value because the loop variable is gone by the time
                // TimeTurnAbout calls the lambda; the workload and chunk size outlive it.
                candidates.emplace_back(GetMD5EngineName(engine), [&, engine](auto& out) {
                    RunLanes(engine, chunkSize, workload, out);
                });
            } else {
                std::printf("  %-8s not supported by this processor\n", GetMD5EngineName(engine));
            }
        }
        TimeTurnAbout(workload, candidates);
        for (const CCandidate& candidate : candidates) {
            Report(candidate.m_name.c_str(), workload, candidate.m_nBest, candidates[0].m_nBest,
                   candidates[1].m_nBest);
            // Compares the digests of the last repetition, stream by stream. A mismatch makes the
            // exit status 1, but the remaining candidates and workloads still run.
            if (candidate.m_digests != candidates[0].m_digests) {
                std::printf("  %-8s DIGESTS DIFFER FROM CMD5\n", candidate.m_name.c_str());
                status = 1;
            }
        }
    }
    return status;
}
