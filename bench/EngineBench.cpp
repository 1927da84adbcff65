// Throughput of the engine beside OpenSSL's EVP MD5, in one run, on 1 MiB buffers; the context
// lines name the CPU as the kernel table reads it and the kernel that runs.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "Md5Kernels.h"
#include "Xmd5.h"

namespace {

constexpr size_t kBufferSize = 1 << 20;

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
  for (auto _ : state) {
    md5.DigestBuffer(Data().data(), kBufferSize, hex);
    benchmark::DoNotOptimize(hex);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kBufferSize);
}

void RunKernel(benchmark::State& state, Md5BlocksFunction kernel) {
  uint32_t words[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  for (auto _ : state) {
    kernel(words, Data().data(), kBufferSize / 64);
    benchmark::DoNotOptimize(words);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kBufferSize);
}

void BM_KernelScalar(benchmark::State& state) {
  RunKernel(state, Md5BlocksScalar);
}

void BM_KernelAvx512(benchmark::State& state) {
  if (!CpuHasAvx512Vl()) {
    state.SkipWithError("no AVX-512VL on this CPU");
    return;
  }
  RunKernel(state, Md5BlocksAvx512);
}

void BM_OpenSslEvpMd5(benchmark::State& state) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  for (auto _ : state) {
    EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
    EVP_DigestUpdate(ctx, Data().data(), kBufferSize);
    EVP_DigestFinal_ex(ctx, digest, &length);
    benchmark::DoNotOptimize(digest);
  }
  EVP_MD_CTX_free(ctx);
  state.SetBytesProcessed(int64_t(state.iterations()) * kBufferSize);
}

}  // namespace

BENCHMARK(BM_OpenSslEvpMd5);
BENCHMARK(BM_DigestBuffer);
BENCHMARK(BM_KernelScalar);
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
                                                " (table: " + KernelName(KernelFor(cpu)) + ")");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
