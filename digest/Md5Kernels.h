// Compression of whole 64-byte blocks straight from the caller's memory. Two builds of one
// algorithm: plain 32-bit code for any x86-64, and one for CPUs with AVX-512VL. Which one runs is
// fixed at first use from a small table of CPU makers and families (KernelFor); the environment
// variable SUMVANE_MD5_KERNEL, or the CMake option of that name, can name one instead ("scalar",
// "avx512" or "auto").
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

using Md5BlocksFunction = void (*)(uint32_t state[4], const uint8_t* data, size_t blocks);

void Md5BlocksScalar(uint32_t state[4], const uint8_t* data, size_t blocks);
void Md5BlocksAvx512(uint32_t state[4], const uint8_t* data, size_t blocks);

enum class Md5Kernel { Scalar, Avx512 };

struct CpuIdentity {
  enum class Vendor { Intel, Amd, Other };
  Vendor vendor = Vendor::Other;
  unsigned family = 0;  // with the extended family added, as the makers number them
  bool hasAvx512Vl = false;
};

bool CpuHasAvx512Vl();
CpuIdentity ThisCpu();
// The build that suits a CPU.
Md5Kernel KernelFor(const CpuIdentity& cpu);
// "scalar" or "avx512"; nothing for "auto", an unknown name or none.
std::optional<Md5Kernel> KernelNamed(const char* name);
const char* KernelName(Md5Kernel kernel);
// What runs here: the override, if any, else KernelFor(ThisCpu()).
Md5Kernel ActiveMd5Kernel();
Md5BlocksFunction ActiveMd5Blocks();
