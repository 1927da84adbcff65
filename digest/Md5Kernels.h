// Compression of whole 64-byte blocks straight from the caller's memory. Two builds of one
// algorithm: plain 32-bit code for any x86-64, and one for CPUs with AVX-512VL, chosen once at
// start-up by a CPU feature check.
#pragma once

#include <cstddef>
#include <cstdint>

using Md5BlocksFunction = void (*)(uint32_t state[4], const uint8_t* data, size_t blocks);

void Md5BlocksScalar(uint32_t state[4], const uint8_t* data, size_t blocks);
void Md5BlocksAvx512(uint32_t state[4], const uint8_t* data, size_t blocks);

bool CpuHasAvx512Vl();
// The build that suits this CPU.
Md5BlocksFunction ActiveMd5Blocks();
