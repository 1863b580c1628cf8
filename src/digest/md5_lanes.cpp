#include "digest/md5_lanes.h"

#include "digest/md5.h"
#include "digest/md5_rounds.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

constexpr std::size_t kBlockSize = 64;

// The room between the lanes' chunks. Chunks a multiple of 4 KiB apart put the lanes'
// current bytes at one offset within their pages, and the scalar kernel ran a quarter
// slower on some runs than on others, depending on where the thread's stack lay: most
// likely loads taken for dependent on stores to other addresses at the same offset within
// a page. 33 blocks give each of up to 64 lanes an offset of its own.
constexpr std::size_t kLaneStagger = 33 * kBlockSize;

md5_lanes::TransformFunction TransformOf(MD5Engine engine) {
    switch (engine) {
        case MD5Engine::Avx2:
            return md5_lanes::TransformAvx2;
        case MD5Engine::Avx512:
            return md5_lanes::TransformAvx512;
        case MD5Engine::Scalar:
            break;
    }
    return md5_lanes::TransformScalar;
}

}  // namespace

CMD5Lanes::CMD5Lanes(MD5Engine engine, std::size_t chunkSize)
    : m_engine(engine),
      m_transform(TransformOf(engine)),
      m_nChunkSize(std::max((chunkSize + kBlockSize - 1) / kBlockSize, std::size_t{2}) *
                   kBlockSize) {
    if (!IsMD5EngineSupported(engine)) {
        throw std::invalid_argument(std::string("this processor cannot run the MD5 engine ") +
                                    GetMD5EngineName(engine));
    }
    m_lanes.resize(GetMD5EngineLanes(engine));
}

void CMD5Lanes::Add(std::uint64_t id, std::unique_ptr<CMD5Source> source) {
    if (!source) {
        throw std::invalid_argument("CMD5Lanes::Add without a source");
    }
    auto free = std::find_if(m_lanes.begin(), m_lanes.end(),
                             [](const CLane& lane) { return !lane.m_bActive; });
    if (free == m_lanes.end()) {
        throw std::logic_error("CMD5Lanes::Add without a free lane");
    }
    if (!m_buffers) {
        m_buffers.emplace(m_lanes.size() * (m_nChunkSize + kLaneStagger));
        for (std::size_t i = 0; i < m_lanes.size(); ++i) {
            m_lanes[i].m_pBuffer = m_buffers->Data() + i * (m_nChunkSize + kLaneStagger);
        }
    }
    CLane& lane = *free;
    lane.m_bActive = true;
    lane.m_nId = id;
    lane.m_source = std::move(source);
    lane.m_nStart = 0;
    lane.m_nEnd = 0;
    lane.m_nLength = 0;
    std::copy(std::begin(md5_rounds::kInitialState), std::end(md5_rounds::kInitialState),
              lane.m_state);
    lane.m_bEnded = false;
    ++m_nActive;
}

std::vector<CMD5LaneResult> CMD5Lanes::Run() {
    std::vector<CMD5LaneResult> results;
    while (results.empty() && !IsIdle()) {
        for (CLane& lane : m_lanes) {
            if (!lane.m_bActive || lane.m_bEnded || lane.m_nEnd - lane.m_nStart >= kBlockSize) {
                continue;
            }
            try {
                Fill(lane);
            } catch (...) {
                results.push_back({lane.m_nId, {}, std::current_exception()});
                Release(lane);
            }
        }
        if (!results.empty()) {
            break;
        }
        Transform();
        for (CLane& lane : m_lanes) {
            if (lane.m_bActive && lane.m_bEnded && lane.m_nStart == lane.m_nEnd) {
                results.push_back({lane.m_nId, MD5Text(lane.m_state), nullptr});
                Release(lane);
            }
        }
    }
    return results;
}

void CMD5Lanes::Transform() {
    // The busy lanes side by side in the kernel's columns, each holding at least one block:
    // run them all as far as the shortest goes.
    md5_lanes::CLaneState state{};
    const unsigned char* data[md5_lanes::kMaxLanes] = {};
    CLane* busy[md5_lanes::kMaxLanes] = {};
    std::size_t count = 0;
    std::size_t blocks = m_nChunkSize / kBlockSize;
    for (CLane& lane : m_lanes) {
        if (!lane.m_bActive) {
            continue;
        }
        for (int word = 0; word < 4; ++word) {
            state.m_words[word][count] = lane.m_state[word];
        }
        data[count] = lane.m_pBuffer + lane.m_nStart;
        blocks = std::min(blocks, (lane.m_nEnd - lane.m_nStart) / kBlockSize);
        busy[count++] = &lane;
    }
    // A vector costs the same however few of its lanes are busy: up to one scalar group of
    // streams runs faster through the scalar kernel.
    const md5_lanes::TransformFunction transform =
        count <= md5_lanes::kScalarLanes ? md5_lanes::TransformScalar : m_transform;
    transform(state, data, count, blocks);
    for (std::size_t i = 0; i < count; ++i) {
        for (int word = 0; word < 4; ++word) {
            busy[i]->m_state[word] = state.m_words[word][i];
        }
        busy[i]->m_nStart += blocks * kBlockSize;
    }
}

void CMD5Lanes::Fill(CLane& lane) {
    // Fewer than 64 bytes are left: move them to the front and read behind them.
    const std::size_t left = lane.m_nEnd - lane.m_nStart;
    std::memmove(lane.m_pBuffer, lane.m_pBuffer + lane.m_nStart, left);
    lane.m_nStart = 0;
    lane.m_nEnd = left;
    while (lane.m_nEnd < kBlockSize) {
        const std::size_t read =
            lane.m_source->Read(lane.m_pBuffer + lane.m_nEnd, m_nChunkSize - lane.m_nEnd);
        if (read == 0) {
            lane.m_source.reset();
            AppendPadding(lane);
            return;
        }
        if (read > m_nChunkSize - lane.m_nEnd) {
            throw std::logic_error("CMD5Source::Read returned more bytes than asked for");
        }
        lane.m_nEnd += read;
        lane.m_nLength += read;
    }
}

void CMD5Lanes::AppendPadding(CLane& lane) {
    // The chunk holds at least two blocks, so the padding fits behind the last bytes.
    lane.m_nEnd +=
        md5_lanes::AppendPadding(lane.m_pBuffer + lane.m_nEnd, lane.m_nEnd, lane.m_nLength);
    lane.m_bEnded = true;
}

void CMD5Lanes::Release(CLane& lane) {
    lane.m_source.reset();
    lane.m_bActive = false;
    --m_nActive;
}
