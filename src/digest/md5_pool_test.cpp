#include "digest/md5_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "digest/md5.h"
#include "testing/rfc1321_cases.h"

namespace {

constexpr std::size_t kChunk = CMD5Pool::kChunkSize;
constexpr std::size_t kRing = CMD5Pool::kChunks * CMD5Pool::kChunkSize;

std::string RandomBytes(std::size_t length, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(length, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

// Writes `bytes` to `stream` in pieces of random sizes up to `largest`.
void WriteInPieces(CMD5Pool::CStream& stream, std::string_view bytes, std::size_t largest,
                   unsigned seed) {
    std::mt19937 random(seed);
    while (!bytes.empty()) {
        const std::size_t piece = std::min<std::size_t>(bytes.size(), 1 + random() % largest);
        stream.Write(bytes.substr(0, piece));
        bytes.remove_prefix(piece);
    }
}

TEST(MD5PoolTest, DigestsTheRfc1321Messages) {
    CMD5Pool pool(1, 2);
    for (const testing_support::CRfc1321Case& test : testing_support::kRfc1321Cases) {
        std::unique_ptr<CMD5Pool::CStream> stream = pool.Open();
        stream->Write(test.m_message);
        EXPECT_EQ(stream->Final(), test.m_digest) << test.m_message;
    }
}

// Many writers at once, more than the pool folds side by side or alone, each stream of a
// length at an edge of a block, a chunk or the ring of chunks, in pieces of random sizes:
// every digest is the one of its bytes alone. Some writers first give up a stream halfway,
// as a retried download does, and the pool goes on without it.
TEST(MD5PoolTest, StreamsWrittenAtOnceOnManyThreadsEachGetTheirOwnDigest) {
    const std::size_t lengths[] = {
        0,   1,          55,     56,         63,        64,    65,        119,
        120, kChunk - 1, kChunk, kChunk + 1, kRing - 1, kRing, kRing + 1, 3 * kRing + 100};
    for (const auto& [poolThreads, atOnce] :
         {std::pair<std::size_t, std::size_t>{1, 2}, {3, 2}, {1, 1}, {5, 1}}) {
        CMD5Pool pool(poolThreads, atOnce);
        std::vector<std::wstring> digests(std::size(lengths));
        std::vector<std::string> contents(std::size(lengths));
        std::vector<std::thread> writers;
        for (std::size_t i = 0; i < std::size(lengths); ++i) {
            contents[i] = RandomBytes(lengths[i], static_cast<unsigned>(i));
            writers.emplace_back([&, i] {
                const unsigned seed = static_cast<unsigned>(100 + i);
                if (i % 3 == 0) {
                    std::unique_ptr<CMD5Pool::CStream> abandoned = pool.Open();
                    WriteInPieces(*abandoned, RandomBytes(2 * kRing + 7, seed), 20000, seed);
                }
                std::unique_ptr<CMD5Pool::CStream> stream = pool.Open();
                WriteInPieces(*stream, contents[i], i % 2 ? 70 : 3 * kChunk, seed);
                digests[i] = stream->Final();
            });
        }
        for (std::thread& writer : writers) {
            writer.join();
        }
        for (std::size_t i = 0; i < std::size(lengths); ++i) {
            EXPECT_EQ(digests[i], GetBytesMD5(contents[i]))
                << "length " << lengths[i] << ", " << poolThreads << " pool threads folding "
                << atOnce << " at once";
        }
    }
}

// The pool waits to fold as many streams side by side as are open. Streams open but not
// written must not hold up the others: a writer that waits on the pool has it fold what
// is ready.
TEST(MD5PoolTest, StreamsNotWrittenDoNotHoldUpTheOthers) {
    CMD5Pool pool(2, 2);
    std::unique_ptr<CMD5Pool::CStream> idle[3] = {pool.Open(), pool.Open(), pool.Open()};
    const std::string bytes = RandomBytes(5 * kRing + 9, 7);
    std::unique_ptr<CMD5Pool::CStream> stream = pool.Open();
    WriteInPieces(*stream, bytes, 50000, 7);
    EXPECT_EQ(stream->Final(), GetBytesMD5(bytes));
    idle[1]->Write("abc");
    EXPECT_EQ(idle[1]->Final(), L"900150983CD24FB0D6963F7D28E17F72");
}

}  // namespace
