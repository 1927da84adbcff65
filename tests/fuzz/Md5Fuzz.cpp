// libFuzzer target: random data fed through Update in random pieces must give the same digest
// as OpenSSL, and as DigestBuffer over the whole.
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "digest/Xmd5.h"
#include "tests/support/ReferenceMd5.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first bytes choose the piece sizes; the rest is the message.
  if (size < 4) return 0;
  uint32_t seed;
  std::memcpy(&seed, data, 4);
  data += 4;
  size -= 4;

  XMD5 md5;
  md5.Init();
  for (size_t at = 0; at < size;) {
    seed = seed * 1103515245u + 12345u;
    const size_t piece = std::min<size_t>(size - at, (seed >> 16) % 200);
    md5.Update(data + at, static_cast<uint32_t>(piece));
    at += piece;
  }
  md5.Final();
  uint8_t pieces[16];
  XMD5::Encode(pieces, md5.state, 16);

  unsigned char reference[EVP_MAX_MD_SIZE];
  EVP_Digest(data, size, reference, nullptr, EVP_md5(), nullptr);
  if (std::memcmp(pieces, reference, 16) != 0) std::abort();

  HexDigestBuffer hex;
  XMD5 whole;
  whole.DigestBuffer(data, static_cast<uint32_t>(size), hex);
  if (hex[32] != '\0' || HexOfDigest(reference) != hex) std::abort();
  return 0;
}
