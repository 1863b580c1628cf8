// The kernels of the multi-buffer MD5 engine: each folds whole 64-byte blocks of several
// independent streams ("lanes") into their chaining values at once. One kernel per path,
// each in its own source file; only CMD5Lanes and CMD5Pool call them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace md5_lanes {

// The streams each kernel digests at once. A single vector's dependency chain leaves the
// execution units idle for much of each step, so the vector kernels run two vectors side
// by side, and the scalar kernel four streams: a fourth chain spills some of the general
// registers, but still overlaps with the other three far more than it waits.
inline constexpr std::size_t kScalarLanes = 4;
inline constexpr std::size_t kAvx2Lanes = 2 * 8;
inline constexpr std::size_t kAvx512Lanes = 2 * 16;
inline constexpr std::size_t kMaxLanes = kAvx512Lanes;

// The chaining values of up to kMaxLanes streams, word-major so that one vector load takes
// one word of every lane: m_words[0][lane] is the lane's A, m_words[3][lane] its D.
struct CLaneState {
    alignas(64) std::uint32_t m_words[4][kMaxLanes];
};

// Folds `blocks` consecutive 64-byte blocks, starting at `data[lane]`, into the chaining
// value of each lane below `lanes` (1 .. the kernel's width). `data[lane]` has `blocks` * 64
// readable bytes behind it; the input needs no alignment. A vector kernel computes whole
// vectors: its cost falls with `lanes` only in steps of a vector.
using TransformFunction = void (*)(CLaneState& state, const unsigned char* const data[],
                                   std::size_t lanes, std::size_t blocks);

// Writes RFC 1321's padding and length behind the last `filled` bytes of a stream of
// `length` bytes in all, at `end`: one 0x80 byte, zeros up to 8 bytes short of a block end,
// then the length in bits modulo 2^64, little-endian. Returns how many bytes it wrote (9 to
// 72), after which the bytes before `end` from the last block boundary on end a block.
inline std::size_t AppendPadding(unsigned char* end, std::size_t filled, std::uint64_t length) {
    const std::uint64_t bits = length * 8;
    const std::size_t zeros = (64 + 55 - filled % 64) % 64;
    unsigned char* at = end;
    *at++ = 0x80;
    for (std::size_t i = 0; i < zeros; ++i) {
        *at++ = 0;
    }
    for (int i = 0; i < 8; ++i) {
        *at++ = static_cast<unsigned char>(bits >> (8 * i));
    }
    return static_cast<std::size_t>(at - end);
}

// Up to kMaxLanes lanes in portable code, interleaving up to kScalarLanes of them so that
// the processor overlaps their dependency chains; the cost is in proportion to `lanes`.
void TransformScalar(CLaneState& state, const unsigned char* const data[], std::size_t lanes,
                     std::size_t blocks);
// Up to kAvx2Lanes lanes, in vectors of 8; only on a processor with AVX2.
void TransformAvx2(CLaneState& state, const unsigned char* const data[], std::size_t lanes,
                   std::size_t blocks);
// Up to kAvx512Lanes lanes, in vectors of 16; only on a processor with AVX-512F.
void TransformAvx512(CLaneState& state, const unsigned char* const data[], std::size_t lanes,
                     std::size_t blocks);

// The common entry of the vector kernels, which run one vector of `kVectorLanes` lanes or
// two interleaved: calls `run(vectors, rows)` with the fewest vectors that hold `lanes`
// (as a std::integral_constant) and the lanes' data, each lane beyond `lanes` digesting
// lane 0's bytes into state that nobody reads.
template <std::size_t kVectorLanes, class Run>
[[gnu::always_inline]] inline void RunVectorKernel(const unsigned char* const data[],
                                                   std::size_t lanes, Run run) {
    const unsigned char* rows[2 * kVectorLanes];
    for (std::size_t lane = 0; lane < 2 * kVectorLanes; ++lane) {
        rows[lane] = data[lane < lanes ? lane : 0];
    }
    if (lanes <= kVectorLanes) {
        run(std::integral_constant<std::size_t, 1>{}, rows);
    } else {
        run(std::integral_constant<std::size_t, 2>{}, rows);
    }
}

}  // namespace md5_lanes
