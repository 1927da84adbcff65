// OpenSSL's MD5 as an independent oracle, in the program's upper-case hex form.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <string>
#include <string_view>

// 16 digest bytes as 32 upper-case hexadecimal characters.
inline std::string HexOfDigest(const unsigned char* digest) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (int i = 0; i < 16; ++i) {
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 15];
  }
  return hex;
}

inline std::string ReferenceMd5Hex(const void* data, size_t length) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  EVP_Digest(data, length, digest, nullptr, EVP_md5(), nullptr);
  return HexOfDigest(digest);
}

inline std::string ReferenceMd5Hex(std::string_view bytes) {
  return ReferenceMd5Hex(bytes.data(), bytes.size());
}
