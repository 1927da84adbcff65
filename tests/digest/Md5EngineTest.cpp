#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "digest/Md5Kernels.h"
#include "digest/Xmd5.h"
#include "tests/support/ReferenceMd5.h"
#include "tests/support/TempDir.h"

namespace {

std::string Digest(std::string_view bytes) {
  XMD5 md5;
  HexDigestBuffer hex;
  return md5.DigestBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), hex);
}

std::string StateHex(const XMD5& md5) {
  uint8_t digest[16];
  XMD5::Encode(digest, md5.state, 16);
  return HexOfDigest(digest);
}

// Init, then Update in the given pieces, then Final and the hex form.
std::string DigestInPieces(std::string_view bytes, const std::vector<size_t>& pieces) {
  XMD5 md5;
  md5.Init();
  size_t at = 0;
  for (size_t piece : pieces) {
    md5.Update(reinterpret_cast<const uint8_t*>(bytes.data()) + at, static_cast<uint32_t>(piece));
    at += piece;
  }
  md5.Update(reinterpret_cast<const uint8_t*>(bytes.data()) + at,
             static_cast<uint32_t>(bytes.size() - at));
  md5.Final();
  return StateHex(md5);
}

TEST(Md5Engine, RfcTestSuiteInUpperCase) {
  const struct {
    const char* message;
    const char* digest;
  } cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "D174AB98D277D9F5A5611C2C9F419D9F"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  for (const auto& c : cases) EXPECT_EQ(Digest(c.message), c.digest) << '"' << c.message << '"';
}

TEST(Md5Engine, LengthsAroundEveryPaddingBoundaryMatchTheReference) {
  const std::string data = PatternBytes(1100);
  for (size_t length :
       {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 121, 127, 128, 129, 1023, 1024, 1025}) {
    const std::string_view bytes(data.data(), length);
    EXPECT_EQ(Digest(bytes), ReferenceMd5Hex(bytes)) << length << " bytes";
  }
}

TEST(Md5Engine, AnySplitIntoUpdatesGivesTheSameDigest) {
  for (size_t length : {63, 64, 65, 200}) {
    const std::string data = PatternBytes(length, static_cast<uint32_t>(length));
    const std::string expected = ReferenceMd5Hex(data);
    for (size_t first = 0; first <= length; ++first) {
      for (size_t second = 0; first + second <= length; second += 7) {
        ASSERT_EQ(DigestInPieces(data, {first, second}), expected)
            << length << " bytes split at " << first << " and " << first + second;
      }
    }
    EXPECT_EQ(DigestInPieces(data, std::vector<size_t>(length, 1)), expected) << "byte by byte";
  }
}

TEST(Md5Engine, RandomPiecesOfRandomInputsMatchTheReference) {
  std::mt19937 random(20261216);
  for (int round = 0; round < 300; ++round) {
    const size_t length = std::uniform_int_distribution<size_t>(0, 5000)(random);
    const std::string data = PatternBytes(length, static_cast<uint32_t>(round));
    std::vector<size_t> pieces;
    for (size_t left = length; left > 0;) {
      const size_t piece =
          std::uniform_int_distribution<size_t>(0, std::min<size_t>(left, 300))(random);
      pieces.push_back(piece);
      left -= piece;
    }
    ASSERT_EQ(DigestInPieces(data, pieces), ReferenceMd5Hex(data)) << "round " << round;
  }
}

TEST(Md5Engine, BitCountCarriesIntoTheHighWordPast512MiB) {
  // 600 MiB in 1,024,000-byte pieces, as the file digest feeds it: 2^32 bits is 512 MiB.
  const std::string chunk = PatternBytes(FileChunkSize);
  const size_t pieces = 600 * 1024 * 1024 / FileChunkSize;
  XMD5 md5;
  md5.Init();
  EVP_MD_CTX* reference = EVP_MD_CTX_new();
  EVP_DigestInit_ex(reference, EVP_md5(), nullptr);
  for (size_t i = 0; i < pieces; ++i) {
    md5.Update(reinterpret_cast<const uint8_t*>(chunk.data()), FileChunkSize);
    EVP_DigestUpdate(reference, chunk.data(), chunk.size());
  }
  const uint64_t bits = uint64_t{pieces} * FileChunkSize * 8;
  EXPECT_EQ(md5.count[0], static_cast<uint32_t>(bits));
  EXPECT_EQ(md5.count[1], static_cast<uint32_t>(bits >> 32));
  ASSERT_GT(md5.count[1], 0u);
  md5.Final();
  unsigned char expected[16];
  EVP_DigestFinal_ex(reference, expected, nullptr);
  EVP_MD_CTX_free(reference);
  EXPECT_EQ(StateHex(md5), HexOfDigest(expected));
}

TEST(Md5Engine, OneInstanceServesJobAfterJob) {
  XMD5 md5;
  HexDigestBuffer hex;
  md5.DigestBuffer("something long enough to leave bytes waiting", 45, hex);
  EXPECT_STREQ(md5.DigestBuffer("abc", 3, hex), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_STREQ(md5.DigestBuffer("", 0, hex), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST(Md5Engine, HexDigitsAreUpperCase) {
  std::string all;
  for (uint8_t v = 0; v < 16; ++v) all += XMD5::HexDigit(v);
  EXPECT_EQ(all, "0123456789ABCDEF");
}

TEST(Md5Engine, EncodeAndDecodeAreLittleEndianAndInverse) {
  const uint32_t words[2] = {0x04030201, 0xA0B0C0D0};
  uint8_t bytes[8];
  XMD5::Encode(bytes, words, 8);
  const uint8_t expected[8] = {1, 2, 3, 4, 0xD0, 0xC0, 0xB0, 0xA0};
  EXPECT_EQ(0, memcmp(bytes, expected, 8));
  uint32_t back[2];
  XMD5::Decode(back, bytes, 8);
  EXPECT_EQ(back[0], words[0]);
  EXPECT_EQ(back[1], words[1]);
}

// The members are the kernels' own forms (digest/Md5Steps.h); they must still be RFC 1321's.
TEST(Md5Engine, TheStepMembersAreTheRfcsFunctions) {
  const auto rotl = [](uint32_t v, uint32_t n) { return n == 0 ? v : (v << n) | (v >> (32 - n)); };
  std::mt19937 random(1321);
  for (int i = 0; i < 1000; ++i) {
    const uint32_t a = random(), b = random(), c = random(), d = random(), x = random(),
                   t = random(), s = random() % 32;
    EXPECT_EQ(XMD5::F(b, c, d), (b & c) | (~b & d));
    EXPECT_EQ(XMD5::G(b, c, d), (b & d) | (c & ~d));
    EXPECT_EQ(XMD5::H(b, c, d), b ^ c ^ d);
    EXPECT_EQ(XMD5::I(b, c, d), c ^ (b | ~d));
    EXPECT_EQ(XMD5::RotateLeft(a, s), rotl(a, s));
    const struct {
      void (*step)(uint32_t&, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
      uint32_t f;
    } steps[] = {{XMD5::FF, (b & c) | (~b & d)},
                 {XMD5::GG, (b & d) | (c & ~d)},
                 {XMD5::HH, b ^ c ^ d},
                 {XMD5::II, c ^ (b | ~d)}};
    for (const auto& step : steps) {
      uint32_t result = a;
      step.step(result, b, c, d, x, s, t);
      EXPECT_EQ(result, b + rotl(a + step.f + x + t, s));
    }
  }
}

TEST(Md5Engine, BothKernelBuildsAgreeWithTheReference) {
  const std::string data = PatternBytes(64 * 97);
  for (Md5Kernel kernel : {Md5Kernel::Scalar, Md5Kernel::Avx512}) {
    if (KernelChosen(ThisCpu(), kernel) != kernel) continue;  // the CPU lacks its instructions
    // Whole blocks through the kernel, the tail through the engine.
    XMD5 md5;
    md5.Init();
    Md5BlocksOf(kernel)(md5.state, reinterpret_cast<const uint8_t*>(data.data()), data.size() / 64);
    md5.count[0] = static_cast<uint32_t>(data.size() * 8);
    md5.Final();
    EXPECT_EQ(StateHex(md5), ReferenceMd5Hex(data)) << KernelName(kernel);
  }
}

}  // namespace
