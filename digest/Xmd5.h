// The MD5 engine (RFC 1321) and the program's hex digest form.
#pragma once

#include <cstdint>

#include "digest/FileChunkSize.h"
#include "digest/ProgressTarget.h"

// 32 upper-case hexadecimal characters and a terminating NUL.
using HexDigestBuffer = char[33];

// A digest context with the RFC 1321 operations. Plain data: no base, nothing virtual, no
// allocation; each caller owns its instance, so there is nothing shared and nothing to lock.
class XMD5 {
 public:
  uint32_t state[4];   // the chaining words A, B, C, D
  uint32_t count[2];   // bits absorbed modulo 2^64, low word first
  uint8_t buffer[64];  // input waiting for a whole block

  void Init();
  void Update(const uint8_t* input, uint32_t length);
  // Pads and appends the bit length; the digest is then `state`, written out with Encode.
  void Final();
  void Transform(const uint8_t block[64]);

  static void Encode(uint8_t* output, const uint32_t* input, uint32_t length);
  static void Decode(uint32_t* output, const uint8_t* input, uint32_t length);
  static void MemCopy(uint8_t* destination, const uint8_t* source, uint32_t length);
  static char HexDigit(uint8_t value) {
    return static_cast<char>(value < 10 ? value + 48 : value + 55);
  }

  // RFC 1321 section 3.4's functions and steps, a = b + RotateLeft(a + F(b, c, d) + x + t, s)
  // for FF and so on; defined once, with the kernels', in digest/Md5Steps.h.
  static uint32_t F(uint32_t x, uint32_t y, uint32_t z);
  static uint32_t G(uint32_t x, uint32_t y, uint32_t z);
  static uint32_t H(uint32_t x, uint32_t y, uint32_t z);
  static uint32_t I(uint32_t x, uint32_t y, uint32_t z);
  static uint32_t RotateLeft(uint32_t x, uint32_t n);
  static void FF(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t s,
                 uint32_t t);
  static void GG(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t s,
                 uint32_t t);
  static void HH(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t s,
                 uint32_t t);
  static void II(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t s,
                 uint32_t t);

  // The whole digest of one byte range, as a hex digest in `out`; returns `out`.
  char* DigestBuffer(const void* data, uint32_t length, char* out);
  // The whole digest of one file's content, read in FileChunkSize chunks with one progress step
  // per chunk, read ahead (ChunkReading.h) where there is more than one. Throws EFOpenError
  // (before touching `out` or `progress`) for anything that is not a readable regular file,
  // EReadError if a read fails part-way.
  char* DigestFile(const char* path, char* out, ProgressTarget& progress);
};
