// The MD5 compression function (RFC 1321) written once over an abstract word, so that the
// scalar path and each vector path run the same 64 steps: a vector word holds one 32-bit
// word of several independent streams.
//
// `Ops` supplies:
//   using Word;                      one 32-bit word, or a vector of them
//   static Word Constant(uint32_t);  the value in every lane
//   static Word Add(Word, Word);     lane-wise sum modulo 2^32
//   static Word F(b, c, d), G(b, c, d), H(b, c, d), I(b, c, d);   the rounds' functions
//   template <int S> static Word RotateLeft(Word);
//   static void Pin(Word&);          an empty asm statement that keeps the value as it is
// each marked always_inline, so that the 64 steps become one straight run of instructions.
//
// Each vector path includes this header while its target (e.g. "avx2") is in force, so
// that these functions are compiled for it and inline into its kernel. The header's
// contents have internal linkage for that reason: a copy compiled for one target must never
// be linked in where another is expected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace md5_rounds {
namespace {

// The chaining value that every stream starts from.
inline constexpr std::uint32_t kInitialState[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

// The additive constant of each step: floor(|sin(i + 1)| * 2^32).
inline constexpr std::uint32_t kConstants[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// The rounds' non-linear functions on one 32-bit word, in forms equal to RFC 1321's:
// F = (b & c) | (~b & d) and G = (b & d) | (c & ~d) as bit selections.
constexpr std::uint32_t F(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return d ^ (b & (c ^ d));
}
constexpr std::uint32_t G(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return c ^ (d & (b ^ c));
}
constexpr std::uint32_t H(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return b ^ c ^ d;
}
constexpr std::uint32_t I(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return c ^ (b | ~d);
}

// One 32-bit word: the portable Ops.
struct CScalarOps {
    using Word = std::uint32_t;
    [[gnu::always_inline]] static Word Constant(std::uint32_t value) { return value; }
    [[gnu::always_inline]] static Word Add(Word a, Word b) { return a + b; }
    [[gnu::always_inline]] static Word F(Word b, Word c, Word d) { return md5_rounds::F(b, c, d); }
    // (b & d) | (c & ~d) with an addition, the same because the two terms never share a
    // bit: the compiler may then add the term without b ahead of time.
    [[gnu::always_inline]] static Word G(Word b, Word c, Word d) { return (b & d) + (c & ~d); }
    [[gnu::always_inline]] static Word H(Word b, Word c, Word d) { return md5_rounds::H(b, c, d); }
    [[gnu::always_inline]] static Word I(Word b, Word c, Word d) { return md5_rounds::I(b, c, d); }
    template <int S>
    [[gnu::always_inline]] static Word RotateLeft(Word x) {
        return (x << S) | (x >> (32 - S));
    }
    [[gnu::always_inline]] static void Pin(Word& x) { asm("" : "+r"(x)); }
};

// The little-endian 32-bit word at `p`, which needs no alignment.
[[gnu::always_inline]] inline std::uint32_t LoadLe32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The rotation of each step, by round and by step within the round modulo 4.
inline constexpr int kShifts[4][4] = {
    {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// The message word that step `i` adds.
constexpr std::size_t MessageWord(std::size_t i) {
    switch (i / 16) {
        case 0:
            return i;
        case 1:
            return (1 + 5 * i) % 16;
        case 2:
            return (5 + 3 * i) % 16;
        default:
            return (7 * i) % 16;
    }
}

// The non-linear function of step `I`'s round.
template <class Ops, std::size_t I>
[[gnu::always_inline]] inline typename Ops::Word RoundFunction(const typename Ops::Word& b,
                                                               const typename Ops::Word& c,
                                                               const typename Ops::Word& d) {
    if constexpr (I < 16) {
        return Ops::F(b, c, d);
    } else if constexpr (I < 32) {
        return Ops::G(b, c, d);
    } else if constexpr (I < 48) {
        return Ops::H(b, c, d);
    } else {
        return Ops::I(b, c, d);
    }
}

// Step `I`: one of A, B, C, D (which one rotates with the step) becomes
// B + ((A + f(B, C, D) + X[k] + T[I]) <<< s).
template <class Ops, std::size_t I>
[[gnu::always_inline]] inline void Step(typename Ops::Word v[4], const typename Ops::Word x[16]) {
    using Word = typename Ops::Word;
    Word& a = v[(64 - I) % 4];
    const Word& b = v[(65 - I) % 4];
    const Word& c = v[(66 - I) % 4];
    const Word& d = v[(67 - I) % 4];
    constexpr std::size_t kWord = MessageWord(I);
    const Word message = Ops::Add(x[kWord], Ops::Constant(kConstants[I]));
    // A + X[k] + T[I] does not wait for f: pinned, the compiler cannot reassociate the
    // sum so that two additions follow f on the chain from one step to the next.
    Word early = Ops::Add(a, message);
    Ops::Pin(early);
    const Word sum = Ops::Add(RoundFunction<Ops, I>(b, c, d), early);
    a = Ops::Add(b, Ops::template RotateLeft<kShifts[I / 16][I % 4]>(sum));
}

template <class Ops, std::size_t... I>
[[gnu::always_inline]] inline void Steps(typename Ops::Word v[4], const typename Ops::Word x[16],
                                         std::index_sequence<I...>) {
    (Step<Ops, I>(v, x), ...);
}

// Interleaved<Ops, n>: n words of `Ops` side by side, each of its own streams. Their
// dependency chains are independent, so the processor overlaps them where one chain alone
// would leave its units waiting on latencies.
template <class Ops, class Indexes>
struct CInterleaved;

template <class Ops, std::size_t... kParts>
struct CInterleaved<Ops, std::index_sequence<kParts...>> {
    struct Word {
        typename Ops::Word m_parts[sizeof...(kParts)];
    };

    [[gnu::always_inline]] static Word Constant(std::uint32_t value) {
        const typename Ops::Word part = Ops::Constant(value);
        return {{(static_cast<void>(kParts), part)...}};
    }
    [[gnu::always_inline]] static Word Add(const Word& a, const Word& b) {
        return {{Ops::Add(a.m_parts[kParts], b.m_parts[kParts])...}};
    }
    [[gnu::always_inline]] static Word F(const Word& b, const Word& c, const Word& d) {
        return {{Ops::F(b.m_parts[kParts], c.m_parts[kParts], d.m_parts[kParts])...}};
    }
    [[gnu::always_inline]] static Word G(const Word& b, const Word& c, const Word& d) {
        return {{Ops::G(b.m_parts[kParts], c.m_parts[kParts], d.m_parts[kParts])...}};
    }
    [[gnu::always_inline]] static Word H(const Word& b, const Word& c, const Word& d) {
        return {{Ops::H(b.m_parts[kParts], c.m_parts[kParts], d.m_parts[kParts])...}};
    }
    [[gnu::always_inline]] static Word I(const Word& b, const Word& c, const Word& d) {
        return {{Ops::I(b.m_parts[kParts], c.m_parts[kParts], d.m_parts[kParts])...}};
    }
    template <int S>
    [[gnu::always_inline]] static Word RotateLeft(const Word& x) {
        return {{Ops::template RotateLeft<S>(x.m_parts[kParts])...}};
    }
    [[gnu::always_inline]] static void Pin(Word& x) { (Ops::Pin(x.m_parts[kParts]), ...); }
};

template <class Ops, std::size_t kCount>
using Interleaved = CInterleaved<Ops, std::make_index_sequence<kCount>>;

// Folds the 16 message words `x` of one block into the chaining value `state` (A, B, C, D).
template <class Ops>
[[gnu::always_inline]] inline void Compress(typename Ops::Word state[4],
                                            const typename Ops::Word x[16]) {
    typename Ops::Word v[4] = {state[0], state[1], state[2], state[3]};
    Steps<Ops>(v, x, std::make_index_sequence<64>());
#pragma GCC unroll 16
    for (int i = 0; i < 4; ++i) {
        state[i] = Ops::Add(state[i], v[i]);
    }
}

}  // namespace
}  // namespace md5_rounds
