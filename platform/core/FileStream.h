// An existing regular file opened read-only, never blocking the caller in the open: anything else
// (a folder, FIFO, socket or device) is refused as a file that cannot be opened. Its reads block
// as reads of a regular file do. A file that changed while it was read fails at its end as at a
// read error: its bytes may be of no version the file ever had.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/core/Stream.h"

class TFileStream final : public TStream {
 public:
  // Throws EFOpenError when `path` is not a regular file that can be read.
  explicit TFileStream(const char* path);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Size() const override { return size_; }
  // Throws EReadError also when the end is reached and the file is not as it was at the open.
  size_t Read(void* buffer, size_t count) override;
  void Close();

 private:
  // Compares the descriptor's status now with the one at the open.
  void FailIfChangedSinceOpen() const;

  static constexpr int64_t kSequentialHintFrom = 1 << 20;
  // An interrupted read is tried again, but only so often in a row with nothing delivered
  // between; then the file fails as at any read error. A signal interrupts at most one read, and
  // only one that waits on a file system that lets signals in (FUSE, NFS); the program's only
  // handler (SIGTERM) ends it anyway. A thousand in a row is a file system that answers EINTR
  // to every read (a broken FUSE daemon, a network file system in a bad state), which asking
  // again never cures. Against the tests' faulty_fs the thousand tries took 43-73 ms (AMD EPYC,
  // Zen 5, 8 vCPUs shared with other builds, load about 10).
  static constexpr int kInterruptedReadsInARow = 1000;

  std::string path_;
  int fd_ = -1;
  int64_t size_ = 0;
  struct stat opened_ = {};  // the descriptor's status at the open
  bool ended_ = false;
};
