// The read-ahead of the file queue: a child process, forked before any thread starts, whose
// helpers read the files queued behind the one being digested (and the rest of that one, where
// it is big) into the page cache (PageCacheWarmer.h). A process, not threads of the program's:
// a thread stuck in an open or read that a hung file system never answers cannot be killed,
// and would hold the program's whole process at exit; such a child is left behind, and the
// program ends at once. The child goes with the program (the socket's end, and a parent-death
// signal), writes nothing and says nothing; it only changes how soon the digest finds its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ReadAheadProcess {
 public:
  // Files named ahead of the digest, with as many helpers (ReadAheadProcess.cpp). Measured with
  // bench/slow_storage_bench.py, FUSE at 1 ms a request, 1,000 files of 64 KiB, two interleaved
  // runs (AMD EPYC Zen 5, 8 vCPUs shared): 8 files took 0.62x md5sum's time, 16 0.67x (within
  // the noise of each other), 64 with 32 helpers 0.94x; a read-ahead of one file meets the
  // digest on the same file and wins nothing.
  static constexpr size_t kFilesAhead = 16;

  // Forks the child; to be called in main before any thread or Qt starts. Where it cannot be
  // had, the program works without it: Started() then stays null.
  static void Start();
  static ReadAheadProcess* Started();

  // The file worker's calls, all from its one thread. The worker starts its next file,
  // `front`; where this returns true, it then calls Tell with what the pending-file list holds
  // behind that file (up to kFilesAhead entries). Most small files need no telling: the list is
  // copied only where the child hears of it.
  bool Starting(const std::string& front);
  // The front file's digest has read `position` bytes: the child is told so, and of `behind`.
  // Names the files of `behind` not named yet, and says where the digest is, in one datagram;
  // a datagram the child cannot take at once is dropped (the read-ahead only gains time).
  void Tell(uint64_t position, const std::vector<std::string>& behind);

  explicit ReadAheadProcess(int socket) : socket_(socket) {}

 private:
  const int socket_;
  bool gone_ = false;
  uint64_t front_ = 0;  // the serial of the file being digested: the n-th started
  uint64_t named_ = 0;  // the highest serial named to the child
  std::string datagram_;
};
