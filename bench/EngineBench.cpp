// Throughput of the engine beside OpenSSL's EVP MD5, in one run, on 1 MiB buffers; the context
// lines name the CPU as the kernel table reads it, the kernel that runs and the core clock. Each
// figure also comes as cycles per byte (c/B) at the clock taken around that run (GHz), the unit
// of the kernel's latency bound. BM_ScalarForm/* are other forms of the plain kernel and
// BM_StepChain/* one step kind alone (there c/B is cycles per step).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/Md5ScalarVariants.h"
#include "digest/Md5Kernels.h"
#include "digest/Xmd5.h"

namespace {

constexpr size_t kBufferSize = 1 << 20;

// Dependent adds, one cycle each on every x86-64 core; the empty asm keeps each one a real add
// that waits for the one before.
constexpr int kChainAdds = 1000;
uint64_t AddChain(uint64_t x, uint64_t step) {
#pragma GCC unroll 1000
  for (int i = 0; i < kChainAdds; ++i) {
    x += step;
    asm volatile("" : "+r"(x));
  }
  return x;
}

double ThreadSeconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// Cycles per second of this core: the median of `rounds` timings of a million dependent adds,
// in thread CPU time (the time Google Benchmark's rates are taken in). The clock of a shared
// virtual machine moves with the host's load (2.8 to 3.5 GHz within minutes on the AMD EPYC
// this was written on), so each benchmark takes it again just before and after its own run.
double CoreHz(int rounds) {
  std::vector<double> rates;
  uint64_t x = 0;
  for (int round = 0; round < rounds; ++round) {
    const double start = ThreadSeconds();
    for (int i = 0; i < 1000; ++i) x = AddChain(x, 3);
    rates.push_back(1e6 / (ThreadSeconds() - start));
  }
  benchmark::DoNotOptimize(x);
  std::sort(rates.begin(), rates.end());
  return rates[rates.size() / 2];
}

// Made before the timed loop; Report after it sets the rate in bytes and in cycles per byte.
class ClockedRun {
 public:
  ClockedRun() : hzBefore_(CoreHz(5)) {}
  void Report(benchmark::State& state, size_t bytesPerIteration) const {
    const double hz = (hzBefore_ + CoreHz(5)) / 2;
    const double bytes = double(state.iterations()) * double(bytesPerIteration);
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["GHz"] = hz * 1e-9;
    state.counters["c/B"] =
        benchmark::Counter(bytes / hz, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  }

 private:
  double hzBefore_;
};

const std::vector<uint8_t>& Data() {
  static const std::vector<uint8_t> data = [] {
    std::vector<uint8_t> v(kBufferSize);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    return v;
  }();
  return data;
}

void BM_DigestBuffer(benchmark::State& state) {
  XMD5 md5;
  HexDigestBuffer hex;
  const ClockedRun clock;
  for (auto _ : state) {
    md5.DigestBuffer(Data().data(), kBufferSize, hex);
    benchmark::DoNotOptimize(hex);
  }
  clock.Report(state, kBufferSize);
}

void RunKernel(benchmark::State& state, Md5BlocksFunction kernel) {
  uint32_t words[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  const ClockedRun clock;
  for (auto _ : state) {
    kernel(words, Data().data(), kBufferSize / 64);
    benchmark::DoNotOptimize(words);
  }
  clock.Report(state, kBufferSize);
}

void BM_KernelScalar(benchmark::State& state) {
  RunKernel(state, Md5BlocksOf(Md5Kernel::Scalar));
}

void BM_KernelAvx512(benchmark::State& state) {
  if (KernelChosen(ThisCpu(), Md5Kernel::Avx512) != Md5Kernel::Avx512) {
    state.SkipWithError("no AVX-512VL on this CPU");
    return;
  }
  RunKernel(state, Md5BlocksOf(Md5Kernel::Avx512));
}

void BM_OpenSslEvpMd5(benchmark::State& state) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const ClockedRun clock;
  for (auto _ : state) {
    EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
    EVP_DigestUpdate(ctx, Data().data(), kBufferSize);
    EVP_DigestFinal_ex(ctx, digest, &length);
    benchmark::DoNotOptimize(digest);
  }
  EVP_MD_CTX_free(ctx);
  clock.Report(state, kBufferSize);
}

#if defined(__x86_64__)
void BM_KernelScalarBmi(benchmark::State& state) {
  if (!__builtin_cpu_supports("bmi")) {
    state.SkipWithError("no BMI1 on this CPU");
    return;
  }
  RunKernel(state, Md5BlocksScalarBmi);
}
#endif

// A form that is not MD5 must not be timed as one.
void CheckAgainstScalar(const Md5Variant& form) {
  uint32_t expected[4] = {1, 2, 3, 4}, got[4] = {1, 2, 3, 4};
  Md5BlocksScalar(expected, Data().data(), kBufferSize / 64);
  form.blocks(got, Data().data(), kBufferSize / 64);
  if (std::memcmp(expected, got, sizeof got) != 0) {
    std::fprintf(stderr, "form %s does not compute MD5\n", form.name);
    std::exit(1);
  }
}

}  // namespace

BENCHMARK(BM_OpenSslEvpMd5);
BENCHMARK(BM_DigestBuffer);
BENCHMARK(BM_KernelScalar);
#if defined(__x86_64__)
BENCHMARK(BM_KernelScalarBmi);
#endif
BENCHMARK(BM_KernelAvx512);

int main(int argc, char** argv) {
  const CpuIdentity cpu = ThisCpu();
  const char* vendor = cpu.vendor == CpuIdentity::Vendor::Intel ? "Intel"
                       : cpu.vendor == CpuIdentity::Vendor::Amd ? "AMD"
                                                                : "other";
  benchmark::AddCustomContext("cpu_table", std::string(vendor) + " family " +
                                               std::to_string(cpu.family) + ", AVX-512VL " +
                                               (cpu.hasAvx512Vl ? "yes" : "no"));
  benchmark::AddCustomContext("md5_kernel", std::string(KernelName(ActiveMd5Kernel())) +
                                                " (table: " + KernelName(KernelFor(cpu)) +
                                                ", build: " + BuiltKernelChoice() + ")");
  char clock[64];
  std::snprintf(clock, sizeof clock, "%.3f GHz at the start, by a dependent add chain",
                CoreHz(11) * 1e-9);
  benchmark::AddCustomContext("core_clock", clock);
#if defined(__x86_64__)
  if (__builtin_cpu_supports("bmi")) CheckAgainstScalar({"bmi", Md5BlocksScalarBmi});
#endif
  for (size_t i = 0; i < kMd5ScalarVariantCount; ++i) {
    const Md5Variant& form = kMd5ScalarVariants[i];
    CheckAgainstScalar(form);
    benchmark::RegisterBenchmark(
        (std::string("BM_ScalarForm/") + form.name).c_str(),
        [&form](benchmark::State& state) { RunKernel(state, form.blocks); });
  }
  for (const Md5Variant& chain : kMd5StepChains) {
    benchmark::RegisterBenchmark(
        (std::string("BM_StepChain/") + chain.name).c_str(),
        [&chain](benchmark::State& state) { RunKernel(state, chain.blocks); });
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
