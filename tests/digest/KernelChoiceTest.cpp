#include <gtest/gtest.h>

#include <cstdlib>

#include "Md5Kernels.h"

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

TEST(KernelChoice, TheEnvironmentCanNameAKernelButNeverOneTheCpuLacks) {
  EXPECT_EQ(KernelNamed("scalar"), Md5Kernel::Scalar);
  EXPECT_EQ(KernelNamed("avx512"), Md5Kernel::Avx512);
  EXPECT_EQ(KernelNamed("auto"), std::nullopt);
  EXPECT_EQ(KernelNamed("sse"), std::nullopt);
  EXPECT_EQ(KernelNamed(nullptr), std::nullopt);

  setenv("SUMVANE_MD5_KERNEL", "scalar", 1);
  EXPECT_EQ(ActiveMd5Kernel(), Md5Kernel::Scalar);
  setenv("SUMVANE_MD5_KERNEL", "avx512", 1);
  EXPECT_EQ(ActiveMd5Kernel(), CpuHasAvx512Vl() ? Md5Kernel::Avx512 : Md5Kernel::Scalar);
  setenv("SUMVANE_MD5_KERNEL", "auto", 1);
  EXPECT_EQ(ActiveMd5Kernel(), KernelFor(ThisCpu()));
  unsetenv("SUMVANE_MD5_KERNEL");
}

TEST(KernelChoice, ThisCpuIsReadAsItsMakerNumbersIt) {
  const CpuIdentity cpu = ThisCpu();
  EXPECT_EQ(cpu.hasAvx512Vl, CpuHasAvx512Vl());
#if defined(__x86_64__)
  EXPECT_GE(cpu.family, 6u);  // every x86-64 CPU is family 6 or later
#endif
}

}  // namespace
