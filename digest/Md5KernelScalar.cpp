#include "digest/Md5KernelScalarOps.h"
#include "digest/Md5Kernels.h"

void Md5BlocksScalar(uint32_t state[4], const uint8_t* data, size_t blocks) {
  CompressBlocks<ScalarOps>(state, data, blocks);
}
