#include "Md5KernelBody.h"
#include "Md5Kernels.h"

namespace {

// Each step waits for the previous one's b through f, the add into a, the rotate and the add of
// b: 5 single-cycle operations for F and I, 4 for G (below) and H, so 288 cycles a block, 4.5
// per byte, whatever the order of the other adds. On an AMD EPYC (Zen 5, ~3.1 GHz by a dependent
// add chain) this build runs at ~700 MB/s, which is that bound; variants that keep a + x + t out
// of three-part LEAs measured the same there.
struct ScalarOps : SharedSteps<ScalarOps, uint32_t> {
  static Word FromScalar(uint32_t v) { return v; }
  static uint32_t ToScalar(Word w) { return w; }
  static Word Early(Word a, uint32_t x, uint32_t t) { return a + x + t; }
  // G's two terms never share a set bit, so they can be added one by one: (~d & c) is ready
  // before b is.
  template <int S>
  static Word StepG(Word a, Word b, Word c, Word d, uint32_t x, uint32_t t) {
    a = Early(a, x, t);
    a += ~d & c;
    return b + Rotl<S>(a + (d & b));
  }
};

}  // namespace

void Md5BlocksScalar(uint32_t state[4], const uint8_t* data, size_t blocks) {
  CompressBlocks<ScalarOps>(state, data, blocks);
}
