// Compression of whole 64-byte blocks straight from the caller's memory. Two builds of one
// algorithm: plain 32-bit code for any x86-64, and one for CPUs with AVX-512VL. Which one runs is
// fixed at first use from a small table of CPU makers and families (KernelFor); the CMake option
// SUMVANE_MD5_KERNEL can name one instead ("scalar", "avx512" or "auto"). Nothing is read at run
// time: tests and benchmarks that want another kernel take its function (Md5BlocksOf).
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
// The kernel `named` (the build's choice), else the table's; never the vector build on a CPU
// that lacks its instructions.
Md5Kernel KernelChosen(const CpuIdentity& cpu, std::optional<Md5Kernel> named);
// The build's SUMVANE_MD5_KERNEL, as configured ("auto" unless set).
const char* BuiltKernelChoice();
// What runs here: KernelChosen(ThisCpu(), the build's choice).
Md5Kernel ActiveMd5Kernel();
// The compression function of a kernel; Md5BlocksAvx512 only where CpuHasAvx512Vl().
Md5BlocksFunction Md5BlocksOf(Md5Kernel kernel);
Md5BlocksFunction ActiveMd5Blocks();
