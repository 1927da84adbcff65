// Built with -mbmi (bench/CMakeLists.txt); engine_bench runs it only where the CPU has BMI1.
#include "bench/Md5ScalarVariants.h"
#include "digest/Md5KernelScalarOps.h"

void Md5BlocksScalarBmi(uint32_t state[4], const uint8_t* data, size_t blocks) {
  CompressBlocks<ScalarOps>(state, data, blocks);
}
