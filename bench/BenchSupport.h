// What the benchmarks share: test files made once under $TMPDIR and kept for later runs, a
// command runner and a progress target that shows nothing.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "digest/ProgressTarget.h"

// Where the benchmarks keep `name`: under $TMPDIR, or /tmp.
inline std::string BenchTempPath(const std::string& name) {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp ? tmp : "/tmp") + "/" + name;
}

// A file of `size` pseudo-random bytes, read once so that it is in the page cache.
inline std::string WarmBenchFile(const std::string& name, size_t size) {
  const std::string path = BenchTempPath(name);
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || static_cast<size_t>(info.st_size) != size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<uint32_t> block(1 << 18);
    uint32_t x = 12345;
    for (size_t written = 0; written < size;) {
      for (auto& w : block) w = x = x * 1664525u + 1013904223u;
      const size_t n = std::min(size - written, block.size() * 4);
      if (write(fd, block.data(), n) != static_cast<ssize_t>(n)) std::abort();
      written += n;
    }
    close(fd);
  }
  std::vector<char> buffer(1 << 20);
  const int fd = open(path.c_str(), O_RDONLY);
  while (read(fd, buffer.data(), buffer.size()) > 0) {
  }
  close(fd);
  return path;
}

// Runs a command through the shell with its output discarded; returns its exit status.
inline int RunQuietly(const std::string& command) {
  return std::system((command + " >/dev/null").c_str());
}

class NoProgress : public ProgressTarget {
 public:
  void SetProgressMax(int32_t) override {}
  void SetProgressPosition(int32_t) override {}
  void StepProgress(int32_t) override {}
};
