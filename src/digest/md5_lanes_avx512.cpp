// GCC 12's AVX-512 intrinsics pass an "undefined" value that its own flow analysis then
// reports as uninitialised once they are inlined here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

#include <cstddef>
#include <cstdint>
#include <utility>

#include "digest/md5_lanes_kernel.h"

// Every function defined below, md5_rounds.h's included, gets the target "avx512f", as if
// each carried that attribute; they run only on processors with AVX-512F. The headers above
// keep the baseline instruction set.
#pragma GCC push_options
#pragma GCC target("avx512f")

#include "digest/md5_rounds.h"

namespace md5_lanes {
namespace {

// The immediate of vpternlogd that computes `function`: its value on the three operands'
// canonical truth-table columns.
consteval int TruthTable(std::uint32_t (*function)(std::uint32_t, std::uint32_t, std::uint32_t)) {
    return static_cast<int>(function(0xF0, 0xCC, 0xAA) & 0xFF);
}

// One 32-bit word of 16 streams; each round function is one ternary-logic instruction.
struct CAvx512Ops {
    using Word = __m512i;
    [[gnu::always_inline]] static Word Constant(std::uint32_t value) {
        return _mm512_set1_epi32(static_cast<int>(value));
    }
    [[gnu::always_inline]] static Word Add(Word a, Word b) { return _mm512_add_epi32(a, b); }
    [[gnu::always_inline]] static Word F(Word b, Word c, Word d) {
        return _mm512_ternarylogic_epi32(b, c, d, TruthTable(md5_rounds::F));
    }
    [[gnu::always_inline]] static Word G(Word b, Word c, Word d) {
        return _mm512_ternarylogic_epi32(b, c, d, TruthTable(md5_rounds::G));
    }
    [[gnu::always_inline]] static Word H(Word b, Word c, Word d) {
        return _mm512_ternarylogic_epi32(b, c, d, TruthTable(md5_rounds::H));
    }
    [[gnu::always_inline]] static Word I(Word b, Word c, Word d) {
        return _mm512_ternarylogic_epi32(b, c, d, TruthTable(md5_rounds::I));
    }
    // One vprold.
    template <int S>
    [[gnu::always_inline]] static Word RotateLeft(Word x) {
        return _mm512_rol_epi32(x, S);
    }
    [[gnu::always_inline]] static void Pin(Word& x) { asm("" : "+v"(x)); }
};

// Transposes the 16x16 matrix of 32-bit words whose rows are `r`: afterwards r[i] holds
// word i of every former row, row j's in element j.
[[gnu::always_inline]] inline void Transpose16x16(__m512i r[16]) {
    __m512i t[16];
#pragma GCC unroll 16
    for (int i = 0; i < 16; i += 2) {
        t[i] = _mm512_unpacklo_epi32(r[i], r[i + 1]);
        t[i + 1] = _mm512_unpackhi_epi32(r[i], r[i + 1]);
    }
    // u[4g + m] holds, in each 128-bit quarter q, word 4q + m of rows 4g .. 4g + 3.
    __m512i u[16];
#pragma GCC unroll 16
    for (int g = 0; g < 4; ++g) {
        const __m512i* pair = &t[4 * g];
        u[4 * g + 0] = _mm512_unpacklo_epi64(pair[0], pair[2]);
        u[4 * g + 1] = _mm512_unpackhi_epi64(pair[0], pair[2]);
        u[4 * g + 2] = _mm512_unpacklo_epi64(pair[1], pair[3]);
        u[4 * g + 3] = _mm512_unpackhi_epi64(pair[1], pair[3]);
    }
// For each m, the quarters of u[m], u[4 + m], u[8 + m], u[12 + m] form a 4x4 matrix;
// transposing it puts word 4q + m of all sixteen rows into r[4q + m].
#pragma GCC unroll 16
    for (int m = 0; m < 4; ++m) {
        const __m512i low0 = _mm512_shuffle_i32x4(u[m], u[4 + m], 0x44);
        const __m512i high0 = _mm512_shuffle_i32x4(u[m], u[4 + m], 0xEE);
        const __m512i low1 = _mm512_shuffle_i32x4(u[8 + m], u[12 + m], 0x44);
        const __m512i high1 = _mm512_shuffle_i32x4(u[8 + m], u[12 + m], 0xEE);
        r[m] = _mm512_shuffle_i32x4(low0, low1, 0x88);
        r[4 + m] = _mm512_shuffle_i32x4(low0, low1, 0xDD);
        r[8 + m] = _mm512_shuffle_i32x4(high0, high1, 0x88);
        r[12 + m] = _mm512_shuffle_i32x4(high0, high1, 0xDD);
    }
}

// Lanes 0 .. 16 * `kVectors` - 1, in `kVectors` interleaved vectors of 16.
template <std::size_t kVectors>
void TransformVectors(CLaneState& state, const unsigned char* const rows[], std::size_t blocks) {
    using Ops = md5_rounds::Interleaved<CAvx512Ops, kVectors>;
    typename Ops::Word words[4];
    for (int i = 0; i < 4; ++i) {
        for (std::size_t v = 0; v < kVectors; ++v) {
            words[i].m_parts[v] = _mm512_loadu_si512(state.m_words[i] + 16 * v);
        }
    }
    for (std::size_t block = 0; block < blocks; ++block) {
        typename Ops::Word x[16];
        for (std::size_t v = 0; v < kVectors; ++v) {
            // Row `lane` is that lane's block; transposed, row i is message word i of every
            // lane.
            __m512i matrix[16];
#pragma GCC unroll 16
            for (std::size_t lane = 0; lane < 16; ++lane) {
                matrix[lane] = _mm512_loadu_si512(rows[16 * v + lane] + 64 * block);
            }
            Transpose16x16(matrix);
#pragma GCC unroll 16
            for (int i = 0; i < 16; ++i) {
                x[i].m_parts[v] = matrix[i];
            }
        }
        md5_rounds::Compress<Ops>(words, x);
    }
    for (int i = 0; i < 4; ++i) {
        for (std::size_t v = 0; v < kVectors; ++v) {
            _mm512_storeu_si512(state.m_words[i] + 16 * v, words[i].m_parts[v]);
        }
    }
}

}  // namespace

void TransformAvx512(CLaneState& state, const unsigned char* const data[], std::size_t lanes,
                     std::size_t blocks) {
    static_assert(kAvx512Lanes == 2 * 16, "one or two vectors of 16 lanes");
    RunVectorKernel<16>(data, lanes, [&](auto vectors, const unsigned char* const rows[]) {
        TransformVectors<vectors()>(state, rows, blocks);
    });
}

}  // namespace md5_lanes

#pragma GCC pop_options
