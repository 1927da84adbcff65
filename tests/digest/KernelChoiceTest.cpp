#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "digest/Md5Kernels.h"

namespace {

using Vendor = CpuIdentity::Vendor;

TEST(KernelChoice, TheTablePicksTheVectorBuildOnlyWhereAMeasurementShowsItPays) {
  const struct {
    CpuIdentity cpu;
    Md5Kernel expected;
  } cases[] = {
      {{Vendor::Intel, 6, true}, Md5Kernel::Avx512}, {{Vendor::Intel, 6, false}, Md5Kernel::Scalar},
      {{Vendor::Amd, 25, true}, Md5Kernel::Scalar},  // Zen 4: not measured, two-cycle rotates
      {{Vendor::Amd, 26, true}, Md5Kernel::Scalar},  // Zen 5: two-cycle vector adds
      {{Vendor::Amd, 25, false}, Md5Kernel::Scalar}, {{Vendor::Other, 6, true}, Md5Kernel::Scalar},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KernelFor(c.cpu), c.expected)
        << "vendor " << static_cast<int>(c.cpu.vendor) << ", family " << c.cpu.family;
  }
}

TEST(KernelChoice, TheBuildCanNameAKernelButNeverOneTheCpuLacks) {
  EXPECT_EQ(KernelNamed("scalar"), Md5Kernel::Scalar);
  EXPECT_EQ(KernelNamed("avx512"), Md5Kernel::Avx512);
  EXPECT_EQ(KernelNamed("auto"), std::nullopt);
  EXPECT_EQ(KernelNamed("sse"), std::nullopt);
  EXPECT_EQ(KernelNamed(nullptr), std::nullopt);

  const CpuIdentity intelWith{Vendor::Intel, 6, true}, intelWithout{Vendor::Intel, 6, false},
      zen5{Vendor::Amd, 26, true};
  const struct {
    CpuIdentity cpu;
    std::optional<Md5Kernel> named;
    Md5Kernel expected;
  } cases[] = {
      {intelWith, std::nullopt, Md5Kernel::Avx512},  // the table's
      {zen5, std::nullopt, Md5Kernel::Scalar},
      {intelWith, Md5Kernel::Scalar, Md5Kernel::Scalar},  // the build's, against the table
      {zen5, Md5Kernel::Avx512, Md5Kernel::Avx512},
      {intelWithout, Md5Kernel::Avx512, Md5Kernel::Scalar},  // never the missing instructions
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KernelChosen(c.cpu, c.named), c.expected)
        << "vendor " << static_cast<int>(c.cpu.vendor) << ", AVX-512VL " << c.cpu.hasAvx512Vl
        << ", named " << (c.named ? KernelName(*c.named) : "none");
  }
  // What runs is the build's choice on this CPU, whatever the environment says.
  setenv("SUMVANE_MD5_KERNEL", KernelFor(ThisCpu()) == Md5Kernel::Scalar ? "avx512" : "scalar", 1);
  EXPECT_EQ(ActiveMd5Kernel(), KernelChosen(ThisCpu(), KernelNamed(BuiltKernelChoice())));
  unsetenv("SUMVANE_MD5_KERNEL");
  EXPECT_STREQ(BuiltKernelChoice(), SUMVANE_MD5_KERNEL_OPTION);
}

// The kernel's own reading of the first CPU: its maker, family and instruction sets, as
// /proc/cpuinfo gives them, beside what the program reads through CPUID.
struct CpuInfo {
  std::string vendor;
  unsigned family = 0;
  std::set<std::string> flags;
};

std::optional<CpuInfo> ReadProcCpuInfo() {
  std::ifstream file("/proc/cpuinfo");
  if (!file) return std::nullopt;
  CpuInfo info;
  std::string line;
  while (std::getline(file, line) && !line.empty()) {  // a blank line ends the first CPU
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, colon);
    key.erase(key.find_last_not_of(" \t") + 1);
    std::istringstream value(line.substr(colon + 1));
    if (key == "vendor_id") value >> info.vendor;
    if (key == "cpu family") value >> info.family;
    if (key == "flags") {
      for (std::string flag; value >> flag;) info.flags.insert(flag);
    }
  }
  return info;
}

TEST(KernelChoice, ThisCpuIsReadAsItsMakerNumbersIt) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "CPUID is read on x86-64 only";
#endif
  const std::optional<CpuInfo> info = ReadProcCpuInfo();
  if (!info || info->vendor.empty()) GTEST_SKIP() << "no /proc/cpuinfo with a vendor_id here";
  const CpuIdentity cpu = ThisCpu();
  const Vendor vendor = info->vendor == "GenuineIntel"   ? Vendor::Intel
                        : info->vendor == "AuthenticAMD" ? Vendor::Amd
                                                         : Vendor::Other;
  EXPECT_EQ(cpu.vendor, vendor) << info->vendor;
  EXPECT_EQ(cpu.family, info->family);
  // The kernel lists an instruction set only where it also saves its registers, as the program's
  // check requires.
  EXPECT_EQ(cpu.hasAvx512Vl,
            info->flags.count("avx512f") == 1 && info->flags.count("avx512vl") == 1);
  EXPECT_EQ(CpuHasAvx512Vl(), cpu.hasAvx512Vl);
}

}  // namespace
