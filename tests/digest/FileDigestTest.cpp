#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "digest/FileDigestSteps.h"
#include "digest/Xmd5.h"
#include "platform/core/Exceptions.h"
#include "platform/core/FileStream.h"
#include "tests/support/NotRegularFiles.h"
#include "tests/support/RecordingProgress.h"
#include "tests/support/ReferenceMd5.h"
#include "tests/support/TempDir.h"

namespace {

using Ops = std::vector<std::string>;

// "max M", "pos 0" and then `steps` times "step 1".
Ops Scale(int maximum, int steps) {
  Ops ops = {"max " + std::to_string(maximum), "pos 0"};
  ops.insert(ops.end(), steps, "step 1");
  return ops;
}

TEST(FileDigest, ChunksAndProgressScaleFollowTheFileSize) {
  const struct {
    size_t size;
    Ops operations;
  } cases[] = {
      {0, Scale(1, 1)},
      {1, Scale(1, 1)},
      {FileChunkSize - 1, Scale(1, 1)},
      {FileChunkSize, Scale(1, 1)},
      {FileChunkSize + 1, Scale(1, 2)},
      {FileChunkSize * 5 / 2, Scale(2, 3)},
      {FileChunkSize * 3, Scale(3, 3)},
  };
  TempDir dir;
  for (const auto& c : cases) {
    const std::string content = PatternBytes(c.size, static_cast<uint32_t>(c.size));
    const std::string path = dir.Write("file", content);
    XMD5 md5;
    RecordingProgress<> progress;
    HexDigestBuffer hex;
    EXPECT_STREQ(md5.DigestFile(path.c_str(), hex, progress), ReferenceMd5Hex(content).c_str())
        << c.size << " bytes";
    EXPECT_EQ(progress.Operations(), c.operations) << c.size << " bytes";
  }
}

TEST(FileDigest, WhatIsNotARegularFileIsRefusedBeforeAnythingIsTouched) {
  TempDir dir;
  const NotRegularFiles special(dir.path());
  for (const std::string& path :
       {(dir.path() / "missing").string(), dir.path().string(), special.fifo, special.socket,
        std::string("/dev/zero"), std::string("/dev/null"), special.loop, special.dangling,
        std::string("")}) {
    XMD5 md5;
    RecordingProgress<> progress;
    HexDigestBuffer hex = "untouched";
    EXPECT_THROW(md5.DigestFile(path.c_str(), hex, progress), EFOpenError) << path;
    EXPECT_STREQ(hex, "untouched") << path;
    EXPECT_TRUE(progress.Operations().empty()) << path;
  }
}

TEST(FileDigest, SymlinkToARegularFileIsFollowed) {
  TempDir dir;
  const std::string target = dir.Write("target", "abc");
  const std::string link = (dir.path() / "link").string();
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  XMD5 md5;
  RecordingProgress<> progress;
  HexDigestBuffer hex;
  EXPECT_STREQ(md5.DigestFile(link.c_str(), hex, progress), "900150983CD24FB0D6963F7D28E17F72");
}

TEST(FileDigest, UnreadableFileIsRefused) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads files whatever their permissions say";
  TempDir dir;
  const std::string path = dir.Write("secret", "abc");
  chmod(path.c_str(), 0);
  XMD5 md5;
  RecordingProgress<> progress;
  HexDigestBuffer hex;
  EXPECT_THROW(md5.DigestFile(path.c_str(), hex, progress), EFOpenError);
}

TEST(FileDigest, FileReportingSizeZeroIsStillReadToItsEnd) {
  std::ifstream in("/proc/version", std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(in)), {});
  ASSERT_FALSE(content.empty());
  XMD5 md5;
  RecordingProgress<> progress;
  HexDigestBuffer hex;
  EXPECT_STREQ(md5.DigestFile("/proc/version", hex, progress), ReferenceMd5Hex(content).c_str());
  EXPECT_EQ(progress.Operations(), (Ops{"max 1", "pos 0", "step 1", "step 1"}));
}

// Delivers `good` bytes in chunk-sized reads, then reports a read error.
class FailingStream : public TStream {
 public:
  explicit FailingStream(size_t good) : good_(good) {}
  int64_t Size() const override { return static_cast<int64_t>(good_) * 2; }
  size_t Read(void* buffer, size_t count) override {
    if (good_ == 0) throw EReadError("Input/output error");
    const size_t n = std::min(count, good_);
    std::memset(buffer, 'x', n);
    good_ -= n;
    return n;
  }

 private:
  size_t good_;
};

TEST(FileDigest, ReadErrorPartWayFailsInsteadOfGivingADigest) {
  XMD5 md5;
  RecordingProgress<> progress;
  FailingStream stream(FileChunkSize + 100);
  HexDigestBuffer hex = "untouched";
  EXPECT_THROW(DigestStream(md5, stream, hex, progress), EReadError);
  EXPECT_STREQ(hex, "untouched");

  // The real stream reports the system's read errors the same way.
  XMD5 other;
  EXPECT_THROW(other.DigestFile("/proc/self/mem", hex, progress), EReadError);
}

TEST(FileDigest, FileStaysReadableAndWritableByOthersWhileOpen) {
  TempDir dir;
  const std::string path = dir.Write("shared", "abc");
  TFileStream stream(path.c_str());
  // Opened, not written: a write would change the file, which then fails (ReadFaultsTest).
  for (const int flags : {O_WRONLY | O_APPEND, O_RDWR, O_RDONLY}) {
    const int other = open(path.c_str(), flags);
    EXPECT_GE(other, 0) << flags;
    close(other);
  }
  char buffer[8];
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 3u);
}

}  // namespace
