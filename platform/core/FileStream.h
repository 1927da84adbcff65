// An existing regular file opened read-only, never blocking the caller: anything else (a folder,
// FIFO, socket or device) is refused as a file that cannot be opened.
#pragma once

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
  size_t Read(void* buffer, size_t count) override;
  void Close();

 private:
  static constexpr int64_t kSequentialHintFrom = 1 << 20;

  std::string path_;
  int fd_ = -1;
  int64_t size_ = 0;
  bool ended_ = false;
};
