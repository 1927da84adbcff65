// How the plain kernel holds its words and forms its steps: in a header of its own so that
// bench/engine_bench can set the alternative forms beside this one in the same run. A form
// derives from ScalarForm<itself> and replaces what it changes.
#pragma once

#include "digest/Md5KernelBody.h"

namespace {

// Each step waits for the previous one's b through f, the add into a, the rotate and the add of
// b: 5 single-cycle operations for F and I, 4 for G (below) and H, so 288 cycles a block, 4.5 per
// byte; a + x + t is summed before b is ready. F and I cannot be shorter: each needs two
// operations on b before its add (F picks bits of c or d by b; I is an OR, then an XOR), and the
// three-part LEA that could add two terms at once takes 2 cycles on Zen 5.
//
// Measured with engine_bench on an AMD EPYC (Zen 5, family 26, 2 vCPUs, ~3.4 GHz by a dependent
// add chain), 9 interleaved runs: this form 4.60 c/B, 1.05x OpenSSL 3.0.19's EVP MD5 (4.88 c/B;
// its assembly's G takes 5 cycles, 304 a block). Both sit at their bounds: the step chains gave
// F 5.1, G 4.0, H 4.1, I 5.0 and OpenSSL's G 5.2 cycles. No other form paid, in the same run
// (BM_ScalarForm/*): F as two ANDs added one by one 1.00x, ANDN (-mbmi) 0.97x, the H reuse 1.01x,
// the words pinned in registers 1.01x, a + x + t behind a barrier 1.00x, each step in inline asm
// 1.01x; RFC 1321's order 0.90x, G as one OR 0.83x. 1.12x OpenSSL would need 4.36 c/B, under
// this form's bound. The same on an AMD EPYC (Zen 3, family 25, 2 vCPUs), 5 interleaved runs:
// 4.53 c/B against OpenSSL's 4.93, 1.044x by throughput; the three-part LEA 2 cycles there too;
// the other forms 0.98-1.00x.
template <class Self>
struct ScalarForm : SharedSteps<Self, uint32_t> {
  using Word = uint32_t;
  static Word FromScalar(uint32_t v) { return v; }
  static uint32_t ToScalar(Word w) { return w; }
  static Word Early(Word a, uint32_t x, uint32_t t) { return a + x + t; }
  // G's two terms, (b & d) | (c & ~d), never share a set bit, so they can be added one by one:
  // (~d & c) is ready before b is.
  template <int S>
  static Word StepG(Word a, Word b, Word c, Word d, uint32_t x, uint32_t t) {
    a = Self::Early(a, x, t);
    a += ~d & c;
    return b + SharedSteps<Self, uint32_t>::template Rotl<S>(a + (d & b));
  }
};

struct ScalarOps : ScalarForm<ScalarOps> {};

}  // namespace
