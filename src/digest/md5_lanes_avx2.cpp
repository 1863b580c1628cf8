#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <utility>

#include "digest/md5_lanes_kernel.h"

// Every function defined below, md5_rounds.h's included, gets the target "avx2", as if
// each carried that attribute; they run only on processors with AVX2. The headers above
// keep the baseline instruction set.
#pragma GCC push_options
#pragma GCC target("avx2")

#include "digest/md5_rounds.h"

namespace md5_lanes {
namespace {

// One 32-bit word of 8 streams.
struct CAvx2Ops {
    using Word = __m256i;
    [[gnu::always_inline]] static Word Constant(std::uint32_t value) {
        return _mm256_set1_epi32(static_cast<int>(value));
    }
    [[gnu::always_inline]] static Word Add(Word a, Word b) { return _mm256_add_epi32(a, b); }
    // b is the newest word of each step: each function takes it as late as it can.
    [[gnu::always_inline]] static Word F(Word b, Word c, Word d) {
        return _mm256_xor_si256(d, _mm256_and_si256(b, _mm256_xor_si256(c, d)));
    }
    // (b & d) | (c & ~d) with an addition, the same because the two terms never share a
    // bit: the compiler may then add the term without b ahead of time.
    [[gnu::always_inline]] static Word G(Word b, Word c, Word d) {
        return _mm256_add_epi32(_mm256_and_si256(b, d), _mm256_andnot_si256(d, c));
    }
    [[gnu::always_inline]] static Word H(Word b, Word c, Word d) {
        return _mm256_xor_si256(b, _mm256_xor_si256(c, d));
    }
    [[gnu::always_inline]] static Word I(Word b, Word c, Word d) {
        const Word notD = _mm256_xor_si256(d, _mm256_set1_epi32(-1));
        return _mm256_xor_si256(c, _mm256_or_si256(b, notD));
    }
    template <int S>
    [[gnu::always_inline]] static Word RotateLeft(Word x) {
        return _mm256_or_si256(_mm256_slli_epi32(x, S), _mm256_srli_epi32(x, 32 - S));
    }
    [[gnu::always_inline]] static void Pin(Word& x) { asm("" : "+x"(x)); }
};

// Transposes the 8x8 matrix of 32-bit words whose rows are `r`: afterwards r[i] holds
// word i of every former row, row j's in element j.
[[gnu::always_inline]] inline void Transpose8x8(__m256i r[8]) {
    __m256i t[8];
#pragma GCC unroll 16
    for (int i = 0; i < 8; i += 2) {
        t[i] = _mm256_unpacklo_epi32(r[i], r[i + 1]);
        t[i + 1] = _mm256_unpackhi_epi32(r[i], r[i + 1]);
    }
    // u[4g + m] holds, in each 128-bit half h, word 4h + m of rows 4g .. 4g + 3.
    __m256i u[8];
#pragma GCC unroll 16
    for (int g = 0; g < 2; ++g) {
        const __m256i* pair = &t[4 * g];
        u[4 * g + 0] = _mm256_unpacklo_epi64(pair[0], pair[2]);
        u[4 * g + 1] = _mm256_unpackhi_epi64(pair[0], pair[2]);
        u[4 * g + 2] = _mm256_unpacklo_epi64(pair[1], pair[3]);
        u[4 * g + 3] = _mm256_unpackhi_epi64(pair[1], pair[3]);
    }
#pragma GCC unroll 16
    for (int m = 0; m < 4; ++m) {
        r[m] = _mm256_permute2x128_si256(u[m], u[4 + m], 0x20);
        r[4 + m] = _mm256_permute2x128_si256(u[m], u[4 + m], 0x31);
    }
}

// Lanes 0 .. 8 * `kVectors` - 1, in `kVectors` interleaved vectors of 8.
template <std::size_t kVectors>
void TransformVectors(CLaneState& state, const unsigned char* const rows[], std::size_t blocks) {
    using Ops = md5_rounds::Interleaved<CAvx2Ops, kVectors>;
    typename Ops::Word words[4];
    for (int i = 0; i < 4; ++i) {
        for (std::size_t v = 0; v < kVectors; ++v) {
            words[i].m_parts[v] =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(state.m_words[i] + 8 * v));
        }
    }
    for (std::size_t block = 0; block < blocks; ++block) {
        typename Ops::Word x[16];
        for (std::size_t v = 0; v < kVectors; ++v) {
            // Row `lane` of each half is that lane's block; transposed, row i is message
            // word i of every lane.
            __m256i matrix[16];
#pragma GCC unroll 8
            for (std::size_t lane = 0; lane < 8; ++lane) {
                const unsigned char* bytes = rows[8 * v + lane] + 64 * block;
                matrix[lane] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
                matrix[8 + lane] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32));
            }
            Transpose8x8(matrix);
            Transpose8x8(matrix + 8);
#pragma GCC unroll 16
            for (int i = 0; i < 16; ++i) {
                x[i].m_parts[v] = matrix[i];
            }
        }
        md5_rounds::Compress<Ops>(words, x);
    }
    for (int i = 0; i < 4; ++i) {
        for (std::size_t v = 0; v < kVectors; ++v) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(state.m_words[i] + 8 * v),
                                words[i].m_parts[v]);
        }
    }
}

}  // namespace

void TransformAvx2(CLaneState& state, const unsigned char* const data[], std::size_t lanes,
                   std::size_t blocks) {
    static_assert(kAvx2Lanes == 2 * 8, "one or two vectors of 8 lanes");
    RunVectorKernel<8>(data, lanes, [&](auto vectors, const unsigned char* const rows[]) {
        TransformVectors<vectors()>(state, rows, blocks);
    });
}

}  // namespace md5_lanes

#pragma GCC pop_options
