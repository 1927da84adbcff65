// The 64 steps of RFC 1321 section 3.4, written once over an "Ops" policy that says how the words
// are held: plain uint32_t, or lane 0 of a 128-bit vector (so the compiler can use the AVX-512
// ternary-logic and rotate instructions). Included only by the kernel sources; everything here has
// internal linkage so a build made with wider instructions never leaks into the other one.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "digest/Md5Steps.h"

namespace {

// Round constants T[1..64] of RFC 1321, T[i] = floor(2^32 * |sin(i)|); each kernel has its own
// copy, so the one built with wider instructions needs nothing from outside.
constexpr uint32_t kMd5SineTable[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

inline uint32_t LoadLittleEndianWord(const uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
  } else {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  }
}

// The steps whose form suits both word types, RFC 1321's (Md5Steps.h). An Ops class derives
// from this and adds Early (a + x + t) and StepG, the two places where the builds differ. The
// steps are called on an object made afresh for each block, so a form may carry a value from one
// step to the next.
template <class Ops, class W>
struct SharedSteps {
  using Word = W;
  // Called once a block's 16 words are read; a form may pin them here.
  static void Loaded(uint32_t (&)[16]) {}
  template <int S>
  static W Rotl(W v) {
    return md5::RotateLeft(v, S);
  }
  template <int S>
  static W StepF(W a, W b, W c, W d, uint32_t x, uint32_t t) {
    return md5::Step<md5::F<W>>(Ops::Early(a, x, t), b, c, d, S);
  }
  template <int S>
  static W StepH(W a, W b, W c, W d, uint32_t x, uint32_t t) {
    return md5::Step<md5::H<W>>(Ops::Early(a, x, t), b, c, d, S);
  }
  template <int S>
  static W StepI(W a, W b, W c, W d, uint32_t x, uint32_t t) {
    return md5::Step<md5::I<W>>(Ops::Early(a, x, t), b, c, d, S);
  }
};

template <class Ops>
inline void CompressBlocks(uint32_t state[4], const uint8_t* data, size_t blocks) {
  using W = typename Ops::Word;
  const uint32_t* t = kMd5SineTable;
  W a = Ops::FromScalar(state[0]), b = Ops::FromScalar(state[1]);
  W c = Ops::FromScalar(state[2]), d = Ops::FromScalar(state[3]);
  for (; blocks != 0; --blocks, data += 64) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLittleEndianWord(data + 4 * i);
    const W aa = a, bb = b, cc = c, dd = d;
    Ops ops;
    ops.Loaded(x);

#define SUMVANE_STEP(fn, a, b, c, d, k, s, i) a = ops.template fn<s>(a, b, c, d, x[k], t[i])
#define SUMVANE_ROUND(fn, k0, k1, k2, k3, s0, s1, s2, s3, i) \
  SUMVANE_STEP(fn, a, b, c, d, k0, s0, i);                   \
  SUMVANE_STEP(fn, d, a, b, c, k1, s1, i + 1);               \
  SUMVANE_STEP(fn, c, d, a, b, k2, s2, i + 2);               \
  SUMVANE_STEP(fn, b, c, d, a, k3, s3, i + 3)

    SUMVANE_ROUND(StepF, 0, 1, 2, 3, 7, 12, 17, 22, 0);
    SUMVANE_ROUND(StepF, 4, 5, 6, 7, 7, 12, 17, 22, 4);
    SUMVANE_ROUND(StepF, 8, 9, 10, 11, 7, 12, 17, 22, 8);
    SUMVANE_ROUND(StepF, 12, 13, 14, 15, 7, 12, 17, 22, 12);

    SUMVANE_ROUND(StepG, 1, 6, 11, 0, 5, 9, 14, 20, 16);
    SUMVANE_ROUND(StepG, 5, 10, 15, 4, 5, 9, 14, 20, 20);
    SUMVANE_ROUND(StepG, 9, 14, 3, 8, 5, 9, 14, 20, 24);
    SUMVANE_ROUND(StepG, 13, 2, 7, 12, 5, 9, 14, 20, 28);

    SUMVANE_ROUND(StepH, 5, 8, 11, 14, 4, 11, 16, 23, 32);
    SUMVANE_ROUND(StepH, 1, 4, 7, 10, 4, 11, 16, 23, 36);
    SUMVANE_ROUND(StepH, 13, 0, 3, 6, 4, 11, 16, 23, 40);
    SUMVANE_ROUND(StepH, 9, 12, 15, 2, 4, 11, 16, 23, 44);

    SUMVANE_ROUND(StepI, 0, 7, 14, 5, 6, 10, 15, 21, 48);
    SUMVANE_ROUND(StepI, 12, 3, 10, 1, 6, 10, 15, 21, 52);
    SUMVANE_ROUND(StepI, 8, 15, 6, 13, 6, 10, 15, 21, 56);
    SUMVANE_ROUND(StepI, 4, 11, 2, 9, 6, 10, 15, 21, 60);

#undef SUMVANE_ROUND
#undef SUMVANE_STEP

    a += aa;
    b += bb;
    c += cc;
    d += dd;
  }
  state[0] = Ops::ToScalar(a);
  state[1] = Ops::ToScalar(b);
  state[2] = Ops::ToScalar(c);
  state[3] = Ops::ToScalar(d);
}

}  // namespace
