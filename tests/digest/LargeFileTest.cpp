// Labelled "large" in ctest, so a quick run can leave it out with -LE large.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "digest/Xmd5.h"
#include "tests/support/RecordingProgress.h"
#include "tests/support/ReferenceMd5.h"
#include "tests/support/TempDir.h"

namespace {

// A sparse file past 4 GiB: the size, the progress scale and the bit count all need 64 bits.
TEST(LargeFileDigest, SparseFilePast4GiBMatchesTheReference) {
  TempDir dir;
  const std::string path = (dir.path() / "sparse").string();
  const off_t size = (off_t{5} << 30) + 12345;
  {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "head", 4, 0), 4);
    ASSERT_EQ(pwrite(fd, "tail", 4, size - 4), 4);
    close(fd);
  }
  // The reference digest of the same bytes, built piecewise.
  EVP_MD_CTX* reference = EVP_MD_CTX_new();
  EVP_DigestInit_ex(reference, EVP_md5(), nullptr);
  std::string zeros(1 << 20, '\0');
  EVP_DigestUpdate(reference, "head", 4);
  for (off_t left = size - 8; left > 0;) {
    const size_t n = static_cast<size_t>(std::min<off_t>(left, zeros.size()));
    EVP_DigestUpdate(reference, zeros.data(), n);
    left -= n;
  }
  EVP_DigestUpdate(reference, "tail", 4);
  unsigned char digest[16];
  EVP_DigestFinal_ex(reference, digest, nullptr);
  EVP_MD_CTX_free(reference);

  XMD5 md5;
  RecordingProgress<> progress;
  HexDigestBuffer hex;
  md5.DigestFile(path.c_str(), hex, progress);
  EXPECT_EQ(hex, HexOfDigest(digest));
  EXPECT_EQ(progress.Operations().front(), "max " + std::to_string(size / FileChunkSize));
  EXPECT_EQ(progress.Operations().size(), 2 + (size + FileChunkSize - 1) / FileChunkSize);
}

}  // namespace
