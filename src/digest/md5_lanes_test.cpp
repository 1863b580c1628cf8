#include "digest/md5_lanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "digest/md5.h"
#include "testing/rfc1321_cases.h"
#include "testing/temp_tree.h"

// Names the engine in the messages of parameterised tests.
void PrintTo(MD5Engine engine, std::ostream* out) {
    *out << GetMD5EngineName(engine);
}

namespace {

constexpr std::size_t kWhatIsAsked = std::numeric_limits<std::size_t>::max();

// A stream from memory, handed out in pieces whose sizes cycle through `pieces`, each cut to
// what the scheduler asks for.
class CMemorySource : public CMD5Source {
  public:
    CMemorySource(std::string_view bytes, std::vector<std::size_t> pieces)
        : m_bytes(bytes), m_pieces(std::move(pieces)) {}

    std::size_t Read(unsigned char* buffer, std::size_t capacity) override {
        const std::size_t piece = m_pieces[m_nReads++ % m_pieces.size()];
        const std::size_t count = std::min({piece, capacity, m_bytes.size() - m_nAt});
        std::memcpy(buffer, m_bytes.data() + m_nAt, count);
        m_nAt += count;
        return count;
    }

  private:
    std::string_view m_bytes;
    std::vector<std::size_t> m_pieces;
    std::size_t m_nReads = 0;
    std::size_t m_nAt = 0;
};

std::wstring SingleStreamMD5(std::string_view bytes) {
    CMD5 md5;
    md5.Update(reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned int>(bytes.size()));
    return md5.Final();
}

// Runs every source through `lanes` as the batch user does, adding the next stream whenever
// a lane is free. Returns the results by id (the source's index); each id must come back
// exactly once.
std::vector<CMD5LaneResult> DigestAll(CMD5Lanes& lanes,
                                      std::vector<std::unique_ptr<CMD5Source>> sources) {
    std::vector<CMD5LaneResult> results(sources.size());
    std::vector<bool> seen(sources.size());
    std::size_t next = 0;
    while (next < sources.size() || !lanes.IsIdle()) {
        while (next < sources.size() && lanes.HasFreeLane()) {
            lanes.Add(next, std::move(sources[next]));
            ++next;
        }
        std::vector<CMD5LaneResult> finished = lanes.Run();
        EXPECT_FALSE(finished.empty()) << "Run returned nothing with streams in the lanes";
        for (CMD5LaneResult& result : finished) {
            EXPECT_LT(result.m_nId, sources.size());
            EXPECT_FALSE(seen[result.m_nId]) << "stream " << result.m_nId << " twice";
            seen[result.m_nId] = true;
            results[result.m_nId] = std::move(result);
        }
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), static_cast<long>(seen.size()));
    return results;
}

// Forty streams: the lengths around the block and padding boundaries and the default chunk,
// then random lengths, a few of them up to 3 MiB; each with its own bytes, its reference
// digest and a pattern of read sizes.
struct CStream {
    std::string m_bytes;
    std::wstring m_digest;
    std::vector<std::size_t> m_pieces;
};

const std::vector<CStream>& MixedStreams() {
    static const std::vector<CStream> streams = [] {
        std::vector<std::size_t> lengths = {0,    1,     55,    56,    63,    64,    65,
                                            119,  120,   127,   128,   129,   1023,  1024,
                                            4095, 65535, 65536, 65537, 65600, 131072};
        std::mt19937 generator(2024);
        while (lengths.size() < 34) {
            lengths.push_back(generator() % (64 * 1024));
        }
        while (lengths.size() < 40) {
            lengths.push_back(generator() % (3 * 1024 * 1024));
        }
        std::shuffle(lengths.begin(), lengths.end(), generator);
        const std::vector<std::vector<std::size_t>> patterns = {
            {kWhatIsAsked}, {100, 1, 63, 64, 65, 4097}, {1 << 20}, {3, 200000, 17}};
        std::vector<CStream> made;
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            CStream stream;
            stream.m_bytes = testing_support::RandomBytes(lengths[i], static_cast<unsigned>(i));
            stream.m_digest = SingleStreamMD5(stream.m_bytes);
            // A byte at a time only where that stays quick.
            stream.m_pieces = lengths[i] <= 4096 && i % 2 == 0 ? std::vector<std::size_t>{1}
                                                               : patterns[i % patterns.size()];
            made.push_back(std::move(stream));
        }
        return made;
    }();
    return streams;
}

class MD5LanesTest : public testing::TestWithParam<MD5Engine> {
  protected:
    void SetUp() override {
        if (!IsMD5EngineSupported(GetParam())) {
            GTEST_SKIP() << "this processor cannot run the " << GetMD5EngineName(GetParam())
                         << " engine";
        }
    }
};

TEST_P(MD5LanesTest, MatchesTheRfc1321TestSuite) {
    CMD5Lanes lanes(GetParam());
    std::vector<std::unique_ptr<CMD5Source>> sources;
    for (const auto& c : testing_support::kRfc1321Cases) {
        sources.push_back(
            std::make_unique<CMemorySource>(c.m_message, std::vector<std::size_t>{kWhatIsAsked}));
    }
    const std::vector<CMD5LaneResult> results = DigestAll(lanes, std::move(sources));
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].m_strMD5, testing_support::kRfc1321Cases[i].m_digest)
            << "message \"" << testing_support::kRfc1321Cases[i].m_message << "\"";
    }
}

TEST_P(MD5LanesTest, EqualsTheSingleStreamDigestForMixedLengthsAndReadSizes) {
    const std::vector<CStream>& streams = MixedStreams();
    // The smallest chunk makes every lane refill after a block or two; the default one
    // lets lanes run long stretches and end far apart.
    for (std::size_t chunkSize :
         {std::size_t{128}, std::size_t{1000}, CMD5Lanes::kDefaultChunkSize}) {
        CMD5Lanes lanes(GetParam(), chunkSize);
        ASSERT_LT(lanes.GetLaneCount(), streams.size());
        std::vector<std::unique_ptr<CMD5Source>> sources;
        for (const CStream& stream : streams) {
            sources.push_back(std::make_unique<CMemorySource>(stream.m_bytes, stream.m_pieces));
        }
        const std::vector<CMD5LaneResult> results = DigestAll(lanes, std::move(sources));
        for (std::size_t i = 0; i < streams.size(); ++i) {
            EXPECT_EQ(results[i].m_strMD5, streams[i].m_digest)
                << "stream " << i << " of " << streams[i].m_bytes.size() << " bytes, chunk "
                << chunkSize;
            EXPECT_FALSE(results[i].m_error);
        }
    }
}

// Fails with std::runtime_error after handing out `good` bytes.
class CFailingSource : public CMD5Source {
  public:
    explicit CFailingSource(std::size_t good) : m_nLeft(good) {}

    std::size_t Read(unsigned char* buffer, std::size_t capacity) override {
        if (m_nLeft == 0) {
            throw std::runtime_error("read failed");
        }
        const std::size_t count = std::min(capacity, m_nLeft);
        std::memset(buffer, 'x', count);
        m_nLeft -= count;
        return count;
    }

  private:
    std::size_t m_nLeft;
};

TEST_P(MD5LanesTest, FailedSourceComesBackWithItsExceptionAndTheOthersStillFinish) {
    const std::vector<CStream>& streams = MixedStreams();
    CMD5Lanes lanes(GetParam(), 4096);
    std::vector<std::unique_ptr<CMD5Source>> sources;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        // Every fifth stream fails, at its start or in its middle.
        if (i % 5 == 0) {
            sources.push_back(std::make_unique<CFailingSource>(i * 1000));
        } else {
            sources.push_back(
                std::make_unique<CMemorySource>(streams[i].m_bytes, streams[i].m_pieces));
        }
    }
    const std::vector<CMD5LaneResult> results = DigestAll(lanes, std::move(sources));
    for (std::size_t i = 0; i < streams.size(); ++i) {
        if (i % 5 == 0) {
            EXPECT_EQ(results[i].m_strMD5, L"") << "stream " << i;
            ASSERT_TRUE(results[i].m_error) << "stream " << i;
            EXPECT_THROW(std::rethrow_exception(results[i].m_error), std::runtime_error);
        } else {
            EXPECT_EQ(results[i].m_strMD5, streams[i].m_digest) << "stream " << i;
            EXPECT_FALSE(results[i].m_error) << "stream " << i;
        }
    }
}

// Sets `destroyed` when it goes away; the stream is `length` zero bytes.
class CWatchedSource : public CMD5Source {
  public:
    CWatchedSource(std::size_t length, bool& destroyed) : m_nLeft(length), m_destroyed(destroyed) {}
    ~CWatchedSource() override { m_destroyed = true; }

    std::size_t Read(unsigned char* buffer, std::size_t capacity) override {
        const std::size_t count = std::min(capacity, m_nLeft);
        std::memset(buffer, 0, count);
        m_nLeft -= count;
        return count;
    }

  private:
    std::size_t m_nLeft;
    bool& m_destroyed;
};

TEST_P(MD5LanesTest, AddsOnlyIntoFreeLanesAndReleasesEachSourceWithItsResult) {
    // One flag per lane and one for the rejected source; they outlive the scheduler, which
    // destroys the sources still in its lanes.
    const std::size_t count = GetMD5EngineLanes(GetParam());
    std::deque<bool> destroyed(count + 1, false);
    CMD5Lanes lanes(GetParam());
    EXPECT_TRUE(lanes.IsIdle());
    EXPECT_TRUE(lanes.Run().empty());

    // Lane 0's stream is the shortest, so it ends first.
    for (std::size_t i = 0; i < count; ++i) {
        ASSERT_TRUE(lanes.HasFreeLane());
        lanes.Add(i, std::make_unique<CWatchedSource>(1000 * (i + 1), destroyed[i]));
    }
    EXPECT_FALSE(lanes.HasFreeLane());
    EXPECT_THROW(lanes.Add(count, std::make_unique<CWatchedSource>(1, destroyed[count])),
                 std::logic_error);
    EXPECT_TRUE(destroyed[count]);

    const std::vector<CMD5LaneResult> first = lanes.Run();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].m_nId, 0u);
    EXPECT_EQ(first[0].m_strMD5, SingleStreamMD5(std::string(1000, '\0')));
    EXPECT_TRUE(destroyed[0]);
    EXPECT_FALSE(destroyed[1]);
    EXPECT_TRUE(lanes.HasFreeLane());
    EXPECT_FALSE(lanes.IsIdle());
}

INSTANTIATE_TEST_SUITE_P(Engines, MD5LanesTest,
                         testing::Values(MD5Engine::Scalar, MD5Engine::Avx2, MD5Engine::Avx512),
                         [](const testing::TestParamInfo<MD5Engine>& info) {
                             return std::string(GetMD5EngineName(info.param));
                         });

}  // namespace
