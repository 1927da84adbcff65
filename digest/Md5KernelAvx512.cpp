// Built with -mavx512f -mavx512vl (see CMakeLists.txt); only called when the CPU has them.
#include "digest/Md5KernelBody.h"
#include "digest/Md5Kernels.h"

namespace {

// One 32-bit word in lane 0 of a 128-bit vector; the other lanes carry don't-care values. Each
// three-input function then becomes one ternary-logic instruction, each rotation one rotate.
using Lane = uint32_t __attribute__((vector_size(16)));

struct VectorLaneOps : SharedSteps<VectorLaneOps, Lane> {
  static Word FromScalar(uint32_t v) { return Word{v, 0, 0, 0}; }
  static uint32_t ToScalar(Word w) { return w[0]; }
  // a + x + t, fixed before f joins it: without the barrier the compiler reorders the sum and
  // puts a load and an add on the path that waits for the previous step.
  static Word Early(Word a, uint32_t x, uint32_t t) {
    a += x;
    a += t;
    asm("" : "+v"(a));
    return a;
  }
  template <int S>
  static Word StepG(Word a, Word b, Word c, Word d, uint32_t x, uint32_t t) {
    return md5::Step<md5::G<Word>>(Early(a, x, t), b, c, d, S);
  }
};

}  // namespace

void Md5BlocksAvx512(uint32_t state[4], const uint8_t* data, size_t blocks) {
  CompressBlocks<VectorLaneOps>(state, data, blocks);
}
