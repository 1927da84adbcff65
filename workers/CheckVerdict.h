// What one check of checksum files found, for the window's verdict box: how many listed files
// matched, the names of those that did not, and what could not be read of the checksum files.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "digest/ChecksumFile.h"

// A count of names with the first of them: more than any screen shows, fewer than a run of
// 100,000 failures would hold twice.
struct NamedCount {
  static constexpr size_t kNamesKept = 1000;
  size_t count = 0;
  std::vector<std::string> names;  // the first kNamesKept, in the order met

  void Add(const std::string& name) {
    if (count++ < kNamesKept) names.push_back(name);
  }
};

struct RefusedChecksumFile {
  std::string path;  // as given
  ChecksumFileProblem problem;
};

struct CheckVerdict {
  size_t listed = 0;
  size_t matched = 0;
  NamedCount differ;      // digested, and not what the checksum file says
  NamedCount unreadable;  // there, but not a readable regular file, or a read failed
  NamedCount notFound;
  size_t notUnderstood = 0;  // lines of the checksum files
  std::vector<RefusedChecksumFile> refused;

  // Every listed file matched, and every checksum file was read.
  bool AllMatched() const { return listed > 0 && matched == listed && refused.empty(); }
};
