#include <chrono>
#include <vector>

#include "Md5Kernels.h"

bool CpuHasAvx512Vl() {
#if defined(__x86_64__) || defined(__i386__)
  // Also runs from static initialisers, before libgcc has read the CPU model itself.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
#else
  return false;
#endif
}

namespace {

std::chrono::nanoseconds BestTime(Md5BlocksFunction kernel, const std::vector<uint8_t>& data) {
  auto best = std::chrono::nanoseconds::max();
  for (int run = 0; run < 3; ++run) {
    uint32_t state[4] = {};
    const auto start = std::chrono::steady_clock::now();
    kernel(state, data.data(), data.size() / 64);
    best = std::min(best, std::chrono::steady_clock::now() - start);
  }
  return best;
}

}  // namespace

Md5BlocksFunction ActiveMd5Blocks() {
  if (!CpuHasAvx512Vl()) return Md5BlocksScalar;
  // Having the instructions is not enough: on some cores (AMD Zen 5) a vector add takes two
  // cycles, which makes the one-lane vector build slower than the plain one. A quarter of a
  // millisecond of timing, once, settles it.
  const std::vector<uint8_t> sample(16 * 1024, 0x5A);
  return BestTime(Md5BlocksAvx512, sample) < BestTime(Md5BlocksScalar, sample) ? Md5BlocksAvx512
                                                                               : Md5BlocksScalar;
}
