// What every whole digest job does around its message: Init, the message, Final, the hex
// digest. Shared by DigestBuffer and DigestFile's steps, inside digest/.
#pragma once

#include "digest/Xmd5.h"

// `state` written into `out` as the hex digest: each byte's high nibble, then its low one, and
// a NUL after the 32nd character.
inline void WriteHexDigest(const XMD5& md5, char* out) {
  uint8_t digest[16];
  XMD5::Encode(digest, md5.state, 16);
  for (int i = 0; i < 16; ++i) {
    out[2 * i] = XMD5::HexDigit(digest[i] >> 4);
    out[2 * i + 1] = XMD5::HexDigit(digest[i] & 0x0F);
  }
  out[32] = '\0';
}

// `absorb` feeds the message to md5.Update; `out` is left untouched when it throws.
template <class Absorb>
char* WholeDigest(XMD5& md5, Absorb absorb, char* out) {
  md5.Init();
  absorb();
  md5.Final();
  WriteHexDigest(md5, out);
  return out;
}
