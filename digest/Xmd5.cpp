#include "digest/Xmd5.h"

#include "digest/Md5Kernels.h"
#include "digest/Md5Steps.h"
#include "digest/WholeDigest.h"

namespace {

// 0x80 and 63 zero bytes (RFC 1321 section 3.1).
constexpr uint8_t PADDING[64] = {0x80};

// Chosen on first use, so an engine used during static initialisation still works.
void compressBlocks(uint32_t state[4], const uint8_t* data, size_t blocks) {
  static const Md5BlocksFunction active = ActiveMd5Blocks();
  active(state, data, blocks);
}

}  // namespace

void XMD5::Init() {
  state[0] = 0x67452301;
  state[1] = 0xefcdab89;
  state[2] = 0x98badcfe;
  state[3] = 0x10325476;
  count[0] = 0;
  count[1] = 0;
}

void XMD5::Update(const uint8_t* input, uint32_t length) {
  uint32_t index = (count[0] >> 3) & 0x3F;
  const uint32_t bits = length << 3;
  count[0] += bits;
  if (count[0] < bits) ++count[1];
  count[1] += length >> 29;

  const uint32_t partLen = 64 - index;
  uint32_t i = 0;
  if (length >= partLen) {
    MemCopy(&buffer[index], input, partLen);
    Transform(buffer);
    // Every further whole block straight from the caller's memory, in one kernel call.
    const uint32_t wholeBlocks = (length - partLen) / 64;
    compressBlocks(state, input + partLen, wholeBlocks);
    i = partLen + wholeBlocks * 64;
    index = 0;
  }
  MemCopy(&buffer[index], input + i, length - i);
}

void XMD5::Final() {
  uint8_t bits[8];
  Encode(bits, count, 8);
  const uint32_t index = (count[0] >> 3) & 0x3F;
  const uint32_t padLen = index < 56 ? 56 - index : 120 - index;
  uint8_t padding[64];
  MemCopy(padding, PADDING, sizeof padding);
  Update(padding, padLen);
  Update(bits, 8);
}

void XMD5::Transform(const uint8_t block[64]) {
  compressBlocks(state, block, 1);
}

uint32_t XMD5::F(uint32_t x, uint32_t y, uint32_t z) {
  return md5::F(x, y, z);
}
uint32_t XMD5::G(uint32_t x, uint32_t y, uint32_t z) {
  return md5::G(x, y, z);
}
uint32_t XMD5::H(uint32_t x, uint32_t y, uint32_t z) {
  return md5::H(x, y, z);
}
uint32_t XMD5::I(uint32_t x, uint32_t y, uint32_t z) {
  return md5::I(x, y, z);
}
uint32_t XMD5::RotateLeft(uint32_t x, uint32_t n) {
  return md5::RotateLeft(x, n);
}
void XMD5::FF(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t s, uint32_t t) {
  a = md5::Step<md5::F<uint32_t>>(a + x + t, b, c, d, s);
}
void XMD5::GG(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t s, uint32_t t) {
  a = md5::Step<md5::G<uint32_t>>(a + x + t, b, c, d, s);
}
void XMD5::HH(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t s, uint32_t t) {
  a = md5::Step<md5::H<uint32_t>>(a + x + t, b, c, d, s);
}
void XMD5::II(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t s, uint32_t t) {
  a = md5::Step<md5::I<uint32_t>>(a + x + t, b, c, d, s);
}

void XMD5::Encode(uint8_t* output, const uint32_t* input, uint32_t length) {
  for (uint32_t i = 0, j = 0; j < length; ++i, j += 4) {
    output[j] = static_cast<uint8_t>(input[i]);
    output[j + 1] = static_cast<uint8_t>(input[i] >> 8);
    output[j + 2] = static_cast<uint8_t>(input[i] >> 16);
    output[j + 3] = static_cast<uint8_t>(input[i] >> 24);
  }
}

void XMD5::Decode(uint32_t* output, const uint8_t* input, uint32_t length) {
  for (uint32_t i = 0, j = 0; j < length; ++i, j += 4) {
    output[i] = uint32_t{input[j]} | uint32_t{input[j + 1]} << 8 | uint32_t{input[j + 2]} << 16 |
                uint32_t{input[j + 3]} << 24;
  }
}

void XMD5::MemCopy(uint8_t* destination, const uint8_t* source, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) destination[i] = source[i];
}

char* XMD5::DigestBuffer(const void* data, uint32_t length, char* out) {
  return WholeDigest(
      *this, [&] { Update(static_cast<const uint8_t*>(data), length); }, out);
}
