/*
 * Digests lanes in portable code, four interleaved at a time, then the one to three left over as
 * one smaller group. Each group runs through all its blocks before the next starts, which works
 * because lanes share no data.
 */
#include <cstddef>
#include <cstdint>

#include "digest/md5_lanes_kernel.h"
#include "digest/md5_rounds.h"

namespace md5_lanes {
namespace {

// Lanes `first` .. `first` + `kCount` - 1, interleaved.
template <std::size_t kCount>
void TransformGroup(CLaneState& state, const unsigned char* const data[], std::size_t first,
                    std::size_t blocks) {
    using Ops = md5_rounds::Interleaved<md5_rounds::CScalarOps, kCount>;
    typename Ops::Word words[4];
    for (int i = 0; i < 4; ++i) {
        for (std::size_t g = 0; g < kCount; ++g) {
            words[i].m_parts[g] = state.m_words[i][first + g];
        }
    }
    // The chaining values stay in `words` from block to block and reach `state` only after the
    // last; with zero blocks they return unchanged.
    for (std::size_t block = 0; block < blocks; ++block) {
        typename Ops::Word x[16];
        for (std::size_t g = 0; g < kCount; ++g) {
            const unsigned char* bytes = data[first + g] + 64 * block;
#pragma GCC unroll 16
            for (int i = 0; i < 16; ++i) {
                x[i].m_parts[g] = md5_rounds::LoadLe32(bytes + 4 * i);
            }
        }
        md5_rounds::Compress<Ops>(words, x);
    }
    for (int i = 0; i < 4; ++i) {
        for (std::size_t g = 0; g < kCount; ++g) {
            state.m_words[i][first + g] = words[i].m_parts[g];
        }
    }
}

// The lanes from `first` on, fewer than a full group, interleaved.
template <std::size_t kCount = kScalarLanes - 1>
void TransformRemainder(CLaneState& state, const unsigned char* const data[], std::size_t first,
                        std::size_t count, std::size_t blocks) {
    // Ends the recursion: a count of 0 arrives here and does nothing, and kCount - 1 never wraps
    // below zero.
    if constexpr (kCount > 0) {
        // Turns the run-time count into a template argument: a count of 2 fails against 3, then
        // matches at 2.
        if (count == kCount) {
            TransformGroup<kCount>(state, data, first, blocks);
        } else {
            TransformRemainder<kCount - 1>(state, data, first, count, blocks);
        }
    }
}

}  // namespace

void TransformScalar(CLaneState& state, const unsigned char* const data[], std::size_t lanes,
                     std::size_t blocks) {
    std::size_t first = 0;
    // With 7 lanes this takes lanes 0 to 3 and leaves `first` at 4, so the remainder gets 3.
    for (; first + kScalarLanes <= lanes; first += kScalarLanes) {
        TransformGroup<kScalarLanes>(state, data, first, blocks);
    }
    TransformRemainder(state, data, first, lanes - first, blocks);
}

}  // namespace md5_lanes
