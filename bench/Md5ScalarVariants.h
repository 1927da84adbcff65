// Other forms of the plain MD5 kernel, and chains of one step kind, for engine_bench to time
// beside Md5BlocksScalar in the same run. Each form computes MD5 exactly (engine_bench checks
// that before it times anything); none is used by the program.
#pragma once

#include <cstddef>
#include <cstdint>

#include "digest/Md5Kernels.h"

struct Md5Variant {
  const char* name;
  Md5BlocksFunction blocks;
};

// The forms, the kernel the program uses first.
extern const Md5Variant kMd5ScalarVariants[];
extern const size_t kMd5ScalarVariantCount;

// The kernel's own step forms, compiled with -mbmi so that ~x & y is one ANDN (x86-64 only).
void Md5BlocksScalarBmi(uint32_t state[4], const uint8_t* data, size_t blocks);

// 64 dependent steps of one kind (F, G, H or I, as the kernel forms them, and G_and_or, G as
// OpenSSL 3.0's assembly forms it: (b & d) | (~d & c)) per 64 bytes: not MD5, but its time per
// byte is the cycles one step of that kind waits for the previous one.
extern const Md5Variant kMd5StepChains[5];
