#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "digest/Md5Kernels.h"

#ifndef SUMVANE_MD5_KERNEL
#define SUMVANE_MD5_KERNEL "auto"
#endif

bool CpuHasAvx512Vl() {
#if defined(__x86_64__) || defined(__i386__)
  // Also runs from static initialisers, before libgcc has read the CPU model itself.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
#else
  return false;
#endif
}

CpuIdentity ThisCpu() {
  CpuIdentity cpu;
  cpu.hasAvx512Vl = CpuHasAvx512Vl();
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(0, &eax, &ebx, &ecx, &edx)) {
    char vendor[13] = {};
    std::memcpy(vendor, &ebx, 4);
    std::memcpy(vendor + 4, &edx, 4);
    std::memcpy(vendor + 8, &ecx, 4);
    if (std::strcmp(vendor, "GenuineIntel") == 0) cpu.vendor = CpuIdentity::Vendor::Intel;
    if (std::strcmp(vendor, "AuthenticAMD") == 0) cpu.vendor = CpuIdentity::Vendor::Amd;
  }
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    const unsigned base = (eax >> 8) & 0xF;
    cpu.family = base == 0xF ? base + ((eax >> 20) & 0xFF) : base;
  }
#endif
  return cpu;
}

Md5Kernel KernelFor(const CpuIdentity& cpu) {
  if (!cpu.hasAvx512Vl) return Md5Kernel::Scalar;
  // The one-lane vector build is one long chain of dependent vector adds, rotates and ternary
  // logic, so it pays only where each of those takes one cycle. A family gets it only on a
  // measurement; each row says what it rests on.
  switch (cpu.vendor) {
    case CpuIdentity::Vendor::Intel:
      // Measured on an Intel Xeon VM (2 vCPUs): a warm 1 GiB file in 0.81x md5sum's time with
      // this build, while the plain one ran at 1.06x OpenSSL's EVP MD5; uops.info lists
      // one-cycle vpaddd, vprold and vpternlogd from Skylake-X on.
      return Md5Kernel::Avx512;
    case CpuIdentity::Vendor::Amd:
      // Zen 5 (family 26), measured with engine_bench on an AMD EPYC, 2 vCPUs: vector build
      // 8.9 cycles a byte (364 MiB/s), plain 4.6 (703 MiB/s): two-cycle vector adds. The plain
      // build needs nothing past x86-64: its one candidate, ANDN (BMI1), measured no faster.
      // Zen 4 (family 25): not measured; published latency tables give it two-cycle vector
      // rotates, which leave the vector chain no shorter than the plain one. Zen 3 (family 25
      // as well) and older families lack AVX-512.
      return Md5Kernel::Scalar;
    case CpuIdentity::Vendor::Other:
      break;  // nothing measured
  }
  return Md5Kernel::Scalar;
}

std::optional<Md5Kernel> KernelNamed(const char* name) {
  if (name == nullptr) return std::nullopt;
  if (std::strcmp(name, "scalar") == 0) return Md5Kernel::Scalar;
  if (std::strcmp(name, "avx512") == 0) return Md5Kernel::Avx512;
  return std::nullopt;  // "auto", or anything else: the table decides
}

const char* KernelName(Md5Kernel kernel) {
  return kernel == Md5Kernel::Avx512 ? "avx512" : "scalar";
}

Md5Kernel KernelChosen(const CpuIdentity& cpu, std::optional<Md5Kernel> named) {
  const Md5Kernel chosen = named.value_or(KernelFor(cpu));
  return cpu.hasAvx512Vl ? chosen : Md5Kernel::Scalar;
}

const char* BuiltKernelChoice() {
  return SUMVANE_MD5_KERNEL;
}

Md5Kernel ActiveMd5Kernel() {
  return KernelChosen(ThisCpu(), KernelNamed(BuiltKernelChoice()));
}

Md5BlocksFunction Md5BlocksOf(Md5Kernel kernel) {
  return kernel == Md5Kernel::Avx512 ? Md5BlocksAvx512 : Md5BlocksScalar;
}

Md5BlocksFunction ActiveMd5Blocks() {
  return Md5BlocksOf(ActiveMd5Kernel());
}
