// A readable byte stream: what DigestFile needs of an open file.
#pragma once

#include <cstddef>
#include <cstdint>

class TStream {
 public:
  virtual ~TStream() = default;
  // The size when the stream was opened, in bytes.
  virtual int64_t Size() const = 0;
  // Reads up to `count` bytes; returns fewer only at the end of the stream.
  // Throws EReadError when the system reports a read error.
  virtual size_t Read(void* buffer, size_t count) = 0;
};
