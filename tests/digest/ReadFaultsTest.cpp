// How the file stream meets a file system that answers reads oddly (interrupted reads, short
// reads, "try again" for a descriptor opened non-blocking) and a file that changes between two
// reads. This executable is linked with --wrap=read, so every read() of the program's code comes
// to WrappedRead below, which answers for the one file a test arms and passes every other read
// to the system.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>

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
// non-blocking descriptor, as a file system that honours the flag answers while no data is ready;
// and what another process does to the file once the first read has delivered.
struct ReadFaults {
  int interruptions = 0;
  bool interruptedForEver = false;
  size_t mostPerRead = SIZE_MAX;
  bool againWhenNonBlocking = false;
  std::function<void()> afterFirstRead = nullptr;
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
  const ssize_t n = __real_read(fd, buffer, std::min(count, armed.faults.mostPerRead));
  if (n > 0 && armed.faults.afterFirstRead) std::exchange(armed.faults.afterFirstRead, nullptr)();
  return n;
}

// Waits until a change made now gets a later time stamp than `path` has: where the file system
// stamps with the clock's tick, two changes within one tick would look alike.
void WaitForTheClockToPass(const std::string& path) {
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  const auto later = [](const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
  };
  for (;;) {
    timespec now;
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (later(now, info.st_mtim) && later(now, info.st_ctim)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void Overwrite(const std::string& path, off_t at, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
  close(fd);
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

namespace {

// What another process does to the file while it is read; `path` is the file's name, `dir` its
// folder.
struct Change {
  const char* what;
  std::function<void(const std::string& path, const std::string& dir)> act;
};

// A file read in one request and one of several chunks, each changed after its first read.
const size_t kChangedFileSizes[] = {100, FileChunkSize * 2 + 12345};

TEST_F(ReadFaultsTest, FileChangedWhileReadFailsAsAtAReadError) {
  const Change changes[] = {
      {"truncated", [](auto& path, auto&) { ASSERT_EQ(truncate(path.c_str(), 50), 0); }},
      {"grown", [](auto& path, auto&) { Overwrite(path, 1 << 22, "more"); }},
      {"rewritten in place", [](auto& path, auto&) { Overwrite(path, 10, "other bytes"); }},
      {"rewritten, modification time set back",
       [](auto& path, auto&) {
         struct stat before;
         ASSERT_EQ(stat(path.c_str(), &before), 0);
         Overwrite(path, 10, "other bytes");
         const timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
       }},
  };
  for (const size_t size : kChangedFileSizes) {
    for (const auto& change : changes) {
      const std::string path = dir_.Write("file", PatternBytes(size, 30));
      WaitForTheClockToPass(path);
      Arm(path, {.afterFirstRead = [&] { change.act(path, dir_.path().string()); }});
      XMD5 md5;
      RecordingProgress progress;
      HexDigestBuffer hex = "untouched";
      EXPECT_THROW(md5.DigestFile(path.c_str(), hex, progress), EReadError)
          << change.what << ", " << size << " bytes";
      EXPECT_STREQ(hex, "untouched") << change.what << ", " << size << " bytes";
    }
  }
}

TEST_F(ReadFaultsTest, FileDeletedRenamedOrReplacedWhileReadKeepsTheDigestOfWhatWasOpened) {
  const Change changes[] = {
      {"deleted", [](auto& path, auto&) { ASSERT_EQ(unlink(path.c_str()), 0); }},
      {"renamed",
       [](auto& path, auto& dir) { ASSERT_EQ(rename(path.c_str(), (dir + "/moved").c_str()), 0); }},
      {"replaced by a rename",
       [](auto& path, auto& dir) {
         const std::string other = dir + "/other";
         std::ofstream(other) << "another file";
         ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
       }},
      {"linked under a second name",
       [](auto& path, auto& dir) { ASSERT_EQ(link(path.c_str(), (dir + "/second").c_str()), 0); }},
  };
  for (const size_t size : kChangedFileSizes) {
    for (const auto& change : changes) {
      TempDir dir;
      const std::string content = PatternBytes(size, 31);
      const std::string path = dir.Write("file", content);
      WaitForTheClockToPass(path);
      Arm(path, {.afterFirstRead = [&] { change.act(path, dir.path().string()); }});
      XMD5 md5;
      RecordingProgress progress;
      HexDigestBuffer hex;
      EXPECT_STREQ(md5.DigestFile(path.c_str(), hex, progress), ReferenceMd5Hex(content).c_str())
          << change.what << ", " << size << " bytes";
    }
  }
}

}  // namespace
