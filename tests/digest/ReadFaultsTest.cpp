// How the file stream meets a file system that answers reads oddly: interrupted reads, short
// reads, "try again" for a descriptor opened non-blocking. This executable is linked with
// --wrap=read, so every read() of the program's code comes to WrappedRead below, which answers
// for the one file a test arms and passes every other read to the system.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "digest/Xmd5.h"
#include "platform/core/Exceptions.h"
#include "platform/core/FileStream.h"
#include "tests/support/RecordingProgress.h"
#include "tests/support/ReferenceMd5.h"
#include "tests/support/TempDir.h"

extern "C" ssize_t __real_read(int fd, void* buffer, size_t count);

namespace {

// What the armed file's reads meet: `interruptions` EINTR answers before each read that
// delivers (or without end), at most `mostPerRead` bytes a read, and EAGAIN for a read on a
// non-blocking descriptor, as a file system that honours the flag answers while no data is ready.
struct ReadFaults {
  int interruptions = 0;
  bool interruptedForEver = false;
  size_t mostPerRead = SIZE_MAX;
  bool againWhenNonBlocking = false;
};

struct ArmedFile {
  dev_t device = 0;
  ino_t inode = 0;
  ReadFaults faults;
  int interruptedInARow = 0;
  long calls = 0;
  bool readNonBlocking = false;
} armed;
bool isArmed = false;

bool IsArmedFile(int fd) {
  struct stat info;
  return isArmed && fstat(fd, &info) == 0 && info.st_dev == armed.device &&
         info.st_ino == armed.inode;
}

void Arm(const std::string& path, const ReadFaults& faults) {
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  armed = ArmedFile{info.st_dev, info.st_ino, faults};
  isArmed = true;
}

ssize_t WrappedRead(int fd, void* buffer, size_t count) {
  if (!IsArmedFile(fd)) return __real_read(fd, buffer, count);
  ++armed.calls;
  if (fcntl(fd, F_GETFL) & O_NONBLOCK) {
    armed.readNonBlocking = true;
    if (armed.faults.againWhenNonBlocking) {
      errno = EAGAIN;
      return -1;
    }
  }
  if (armed.faults.interruptedForEver || armed.interruptedInARow < armed.faults.interruptions) {
    ++armed.interruptedInARow;
    errno = EINTR;
    return -1;
  }
  armed.interruptedInARow = 0;
  return __real_read(fd, buffer, std::min(count, armed.faults.mostPerRead));
}

}  // namespace

extern "C" ssize_t __wrap_read(int fd, void* buffer, size_t count) {
  return WrappedRead(fd, buffer, count);
}

namespace {

class ReadFaultsTest : public testing::Test {
 protected:
  void TearDown() override { isArmed = false; }
  TempDir dir_;
};

TEST_F(ReadFaultsTest, ReadsThatFileSystemsInterruptOrShortenStillGiveTheWholeDigest) {
  const struct {
    const char* what;
    ReadFaults faults;
  } cases[] = {
      {"no fault", {}},
      {"EINTR 50 times before every read", {.interruptions = 50}},
      {"short reads of 4,097 bytes", {.mostPerRead = 4097}},
      // Thousands of interruptions in all, but never many in a row: the bound counts those.
      {"short reads, each after 3 EINTR", {.interruptions = 3, .mostPerRead = 4097}},
      {"EAGAIN on a non-blocking descriptor", {.againWhenNonBlocking = true}},
  };
  const std::string content = PatternBytes(FileChunkSize * 2 + 12345, 27);
  const std::string path = dir_.Write("file", content);
  for (const auto& c : cases) {
    Arm(path, c.faults);
    XMD5 md5;
    RecordingProgress progress;
    HexDigestBuffer hex;
    EXPECT_STREQ(md5.DigestFile(path.c_str(), hex, progress), ReferenceMd5Hex(content).c_str())
        << c.what;
    EXPECT_FALSE(armed.readNonBlocking) << c.what << ": a regular file is read blocking";
  }
}

TEST_F(ReadFaultsTest, ReadInterruptedForEverFailsAfterABoundedNumberOfTries) {
  const std::string path = dir_.Write("file", PatternBytes(FileChunkSize + 1, 28));
  // For ever from the first read, and for ever after some bytes have come.
  for (const size_t before : {size_t{0}, size_t{1000}}) {
    Arm(path, {});
    TFileStream stream(path.c_str());
    std::string buffer(FileChunkSize, '\0');
    ASSERT_EQ(stream.Read(buffer.data(), before), before);
    armed.faults.interruptedForEver = true;
    const long callsBefore = armed.calls;
    EXPECT_THROW(stream.Read(buffer.data(), FileChunkSize), EReadError) << before;
    EXPECT_GT(armed.calls - callsBefore, 50) << before << ": a few interruptions are tried again";
    EXPECT_LT(armed.calls - callsBefore, 100000) << before << ": but not without end";
  }
}

TEST_F(ReadFaultsTest, FileInterruptedForEverGivesNoDigestAndLeavesTheBufferUntouched) {
  const std::string path = dir_.Write("file", PatternBytes(100, 29));
  Arm(path, {.interruptedForEver = true});
  XMD5 md5;
  RecordingProgress progress;
  HexDigestBuffer hex = "untouched";
  EXPECT_THROW(md5.DigestFile(path.c_str(), hex, progress), EReadError);
  EXPECT_STREQ(hex, "untouched");
}

}  // namespace
