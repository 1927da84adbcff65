// The read-ahead process's work: the files queued behind the one being digested, and the rest of
// that one where it is big, read into the page cache by helper threads, so that the digest finds
// them there. The helpers only read: a file is opened only once it is known to be a regular file
// (no FIFO, device or socket is ever opened), checked again on its descriptor, read, and closed
// as soon as it has been read or the digest has passed it. Nothing is reported: the digest opens
// and reads every file itself, as it is when its turn comes.
#pragma once

#include <cstdint>

struct WarmingLimits {
  // Helper threads, each on one file or one part of a file at a time. One stuck on a file whose
  // open or read hangs keeps its place and is never waited for.
  int helpers;
  // Bytes read ahead of the digest at most, in the files behind it and the rest of its own.
  uint64_t bytesAhead;
  // What one helper reads of a file at a time; a big file is read by several side by side.
  uint64_t part;
};

// What a test sees of the helpers' steps (each called on the helper's thread).
class WarmingObserver {
 public:
  virtual void Opened(uint64_t serial) = 0;
  virtual void Read(uint64_t serial, uint64_t offset, uint64_t length) = 0;
  virtual void Closed(uint64_t serial) = 0;

 protected:
  ~WarmingObserver() = default;
};

// Serves the records (ReadAheadRecords.h) that arrive on the datagram socket `socket` until it
// ends (the program has gone), then returns at once: helpers still at work see the end after
// their current call and stop; one that hangs is left where it is.
void WarmPageCache(int socket, const WarmingLimits& limits, WarmingObserver* observer = nullptr);
