#include "Md5KernelBody.h"
#include "Md5Kernels.h"

namespace {

struct ScalarOps {
  using Word = uint32_t;
  static Word FromScalar(uint32_t v) { return v; }
  static uint32_t ToScalar(Word w) { return w; }
  static const uint32_t* Constants() { return kMd5SineTable; }
  static Word Early(Word a, uint32_t x, uint32_t t) { return a + x + t; }
  template <int S>
  static Word Rotl(Word v) {
    return (v << S) | (v >> (32 - S));
  }
  // Each step is b + RotateLeft(a + f(b, c, d) + x + t, s); the terms that do not depend on b
  // are added first so that only the last operations wait for the previous step.
  template <int S>
  static Word StepF(Word a, Word b, Word c, Word d, uint32_t x, uint32_t t) {
    a = Early(a, x, t);
    return b + Rotl<S>(a + (((c ^ d) & b) ^ d));
  }
  // G's two terms never share a set bit, so they can be added one by one: (~d & c) is ready
  // before b is.
  template <int S>
  static Word StepG(Word a, Word b, Word c, Word d, uint32_t x, uint32_t t) {
    a = Early(a, x, t);
    a += ~d & c;
    return b + Rotl<S>(a + (d & b));
  }
  template <int S>
  static Word StepH(Word a, Word b, Word c, Word d, uint32_t x, uint32_t t) {
    a = Early(a, x, t);
    return b + Rotl<S>(a + ((c ^ d) ^ b));
  }
  template <int S>
  static Word StepI(Word a, Word b, Word c, Word d, uint32_t x, uint32_t t) {
    a = Early(a, x, t);
    return b + Rotl<S>(a + (c ^ (b | ~d)));
  }
};

}  // namespace

void Md5BlocksScalar(uint32_t state[4], const uint8_t* data, size_t blocks) {
  CompressBlocks<ScalarOps>(state, data, blocks);
}
