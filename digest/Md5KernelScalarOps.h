// How the plain kernel holds its words and forms its steps: in a header of its own so that
// bench/engine_bench can set the alternative forms beside this one in the same run. A form
// derives from ScalarForm<itself> and replaces what it changes.
#pragma once

#include "Md5KernelBody.h"

namespace {

template <class Self>
struct ScalarForm : SharedSteps<Self, uint32_t> {
  using Word = uint32_t;
  static Word FromScalar(uint32_t v) { return v; }
  static uint32_t ToScalar(Word w) { return w; }
  static Word Early(Word a, uint32_t x, uint32_t t) { return a + x + t; }
  // G's two terms never share a set bit, so they can be added one by one: (~d & c) is ready
  // before b is.
  template <int S>
  static Word StepG(Word a, Word b, Word c, Word d, uint32_t x, uint32_t t) {
    a = Self::Early(a, x, t);
    a += ~d & c;
    return b + SharedSteps<Self, uint32_t>::template Rotl<S>(a + (d & b));
  }
};

struct ScalarOps : ScalarForm<ScalarOps> {};

}  // namespace
