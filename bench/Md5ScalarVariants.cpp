// Each form differs from ScalarOps (digest/Md5KernelScalarOps.h) in one respect, named by its
// entry in kMd5ScalarVariants.
#include "bench/Md5ScalarVariants.h"

#include "digest/Md5KernelScalarOps.h"

namespace {

// RFC 1321's order, b + ((a + f + x + t) <<< s), with G as one OR; the compiler may reorder.
struct TextbookOps : ScalarForm<TextbookOps> {
  template <int S>
  static Word StepF(Word a, Word b, Word c, Word d, uint32_t x, uint32_t t) {
    return b + Rotl<S>(a + ((b & c) | (~b & d)) + x + t);
  }
  template <int S>
  static Word StepG(Word a, Word b, Word c, Word d, uint32_t x, uint32_t t) {
    return b + Rotl<S>(a + ((b & d) | (c & ~d)) + x + t);
  }
  template <int S>
  static Word StepH(Word a, Word b, Word c, Word d, uint32_t x, uint32_t t) {
    return b + Rotl<S>(a + (b ^ c ^ d) + x + t);
  }
  template <int S>
  static Word StepI(Word a, Word b, Word c, Word d, uint32_t x, uint32_t t) {
    return b + Rotl<S>(a + (c ^ (b | ~d)) + x + t);
  }
};

// G as one function of b, c and d, added at once (GCC 12 makes it ((b ^ c) & d) ^ c).
struct NoGShortcutOps : ScalarForm<NoGShortcutOps> {
  template <int S>
  static Word StepG(Word a, Word b, Word c, Word d, uint32_t x, uint32_t t) {
    return b + Rotl<S>(Early(a, x, t) + ((b & d) | (c & ~d)));
  }
};

// F's two terms share no set bit, so they are added one by one, each one AND from b.
struct FSumOps : ScalarForm<FSumOps> {
  template <int S>
  static Word StepF(Word a, Word b, Word c, Word d, uint32_t x, uint32_t t) {
    a = Early(a, x, t);
    a += ~b & d;
    return b + Rotl<S>(a + (b & c));
  }
};

// Round 3 keeps b ^ c ^ d: the next step's c ^ d is that XOR d, one operation either way.
struct HReuseOps : ScalarForm<HReuseOps> {
  bool carried = false;
  Word next = 0;
  template <int S>
  Word StepH(Word a, Word b, Word c, Word d, uint32_t x, uint32_t t) {
    const Word h = (carried ? next : c ^ d) ^ b;
    next = h ^ d;
    carried = true;
    return b + Rotl<S>(Early(a, x, t) + h);
  }
};

// The 16 words read once into registers (the compiler may still spill them, but not reload them
// from the block).
struct WordsPinnedOps : ScalarForm<WordsPinnedOps> {
  static void Loaded(uint32_t (&x)[16]) {
    asm(""
        : "+r"(x[0]), "+r"(x[1]), "+r"(x[2]), "+r"(x[3]), "+r"(x[4]), "+r"(x[5]), "+r"(x[6]),
          "+r"(x[7]));
    asm(""
        : "+r"(x[8]), "+r"(x[9]), "+r"(x[10]), "+r"(x[11]), "+r"(x[12]), "+r"(x[13]), "+r"(x[14]),
          "+r"(x[15]));
  }
};

// a + x + t fixed before f joins it, so that the compiler cannot put a part of it on the path
// that waits for b.
template <class Self>
struct EarlyPinnedForm : ScalarForm<Self> {
  static uint32_t Early(uint32_t a, uint32_t x, uint32_t t) {
    a += x + t;
    asm("" : "+r"(a));
    return a;
  }
};
struct EarlyPinnedOps : EarlyPinnedForm<EarlyPinnedOps> {};

#if defined(__x86_64__)
// Each step's operations on b written out, in the order of the shortest wait for b; a + x + t is
// left to the compiler.
struct InlineAsmOps : ScalarForm<InlineAsmOps> {
  template <int S>
  static Word StepF(Word a, Word b, Word c, Word d, uint32_t x, uint32_t t) {
    a = Early(a, x, t);
    Word f = c;
    asm("xorl %[d], %[f]\n\tandl %[b], %[f]\n\txorl %[d], %[f]\n\taddl %[f], %[a]\n\t"
        "roll %[s], %[a]\n\taddl %[b], %[a]"
        : [a] "+r"(a), [f] "+&r"(f)
        : [b] "r"(b), [d] "r"(d), [s] "i"(S));
    return a;
  }
  template <int S>
  static Word StepG(Word a, Word b, Word c, Word d, uint32_t x, uint32_t t) {
    a = Early(a, x, t);
    Word n = d, m = d;
    asm("notl %[n]\n\tandl %[c], %[n]\n\taddl %[n], %[a]\n\tandl %[b], %[m]\n\t"
        "addl %[m], %[a]\n\troll %[s], %[a]\n\taddl %[b], %[a]"
        : [a] "+r"(a), [n] "+&r"(n), [m] "+&r"(m)
        : [b] "r"(b), [c] "r"(c), [s] "i"(S));
    return a;
  }
  template <int S>
  static Word StepH(Word a, Word b, Word c, Word d, uint32_t x, uint32_t t) {
    a = Early(a, x, t);
    Word f = c;
    asm("xorl %[d], %[f]\n\txorl %[b], %[f]\n\taddl %[f], %[a]\n\troll %[s], %[a]\n\t"
        "addl %[b], %[a]"
        : [a] "+r"(a), [f] "+&r"(f)
        : [b] "r"(b), [d] "r"(d), [s] "i"(S));
    return a;
  }
  template <int S>
  static Word StepI(Word a, Word b, Word c, Word d, uint32_t x, uint32_t t) {
    a = Early(a, x, t);
    Word f = d;
    asm("notl %[f]\n\torl %[b], %[f]\n\txorl %[c], %[f]\n\taddl %[f], %[a]\n\t"
        "roll %[s], %[a]\n\taddl %[b], %[a]"
        : [a] "+r"(a), [f] "+&r"(f)
        : [b] "r"(b), [c] "r"(c), [s] "i"(S));
    return a;
  }
};
#endif

template <class Ops>
void Blocks(uint32_t state[4], const uint8_t* data, size_t blocks) {
  CompressBlocks<Ops>(state, data, blocks);
}

template <int Kind>
uint32_t StepOf(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t x) {
  // One constant for all steps would let the compiler share x + t and move an add onto the path.
  using Ops = EarlyPinnedOps;
  constexpr uint32_t t = 0x5a827999;
  if constexpr (Kind == 0) return Ops::StepF<7>(a, b, c, d, x, t);
  if constexpr (Kind == 1) return Ops::StepG<5>(a, b, c, d, x, t);
  if constexpr (Kind == 2) return Ops::StepH<4>(a, b, c, d, x, t);
  if constexpr (Kind == 4) {
    // Hidden from the compiler, which would otherwise make the OR ((b ^ c) & d) ^ c: three
    // operations after b where OpenSSL's assembly has two.
    uint32_t notDAndC = ~d & c;
    asm("" : "+r"(notDAndC));
    return b + Ops::Rotl<5>(Ops::Early(a, x, t) + ((b & d) | notDAndC));
  }
  return Ops::StepI<6>(a, b, c, d, x, t);
}

template <int Kind>
void StepChain(uint32_t state[4], const uint8_t* data, size_t blocks) {
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (; blocks != 0; --blocks, data += 64) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLittleEndianWord(data + 4 * i);
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) {
      a = StepOf<Kind>(a, b, c, d, x[i]);
      d = StepOf<Kind>(d, a, b, c, x[(i + 5) % 16]);
      c = StepOf<Kind>(c, d, a, b, x[(i + 10) % 16]);
      b = StepOf<Kind>(b, c, d, a, x[(i + 15) % 16]);
    }
  }
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
}

}  // namespace

const Md5Variant kMd5ScalarVariants[] = {
    {"textbook", Blocks<TextbookOps>},        {"no_g_shortcut", Blocks<NoGShortcutOps>},
    {"f_two_ands", Blocks<FSumOps>},          {"h_reuse", Blocks<HReuseOps>},
    {"words_pinned", Blocks<WordsPinnedOps>}, {"early_pinned", Blocks<EarlyPinnedOps>},
#if defined(__x86_64__)
    {"inline_asm", Blocks<InlineAsmOps>},
#endif
};
const size_t kMd5ScalarVariantCount = sizeof(kMd5ScalarVariants) / sizeof(kMd5ScalarVariants[0]);

const Md5Variant kMd5StepChains[5] = {{"F", StepChain<0>},
                                      {"G", StepChain<1>},
                                      {"H", StepChain<2>},
                                      {"I", StepChain<3>},
                                      {"G_and_or", StepChain<4>}};
