// One check of checksum files: which entries of the pending-file list it queued, what each should
// digest to, and each one's verdict as the file worker reaches it, written as md5sum -c's line.
// Not locked: CheckRuns guards it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "digest/ChecksumFile.h"
#include "workers/CheckVerdict.h"

// How the file worker ended with an entry.
enum class FileOutcome { Digested, NotOpened, ReadFailed };

struct ReadChecksumFileResult {
  std::string path;  // as given
  ChecksumFile content;
};

// The paths that `files` list, in order: the entries a check of them queues.
std::vector<std::string> ListedPaths(const std::vector<ReadChecksumFileResult>& files);

class CheckRun {
 public:
  using WriteLine = std::function<void(const std::string& line)>;

  // The listed files of `files`, in order, are the entries numbered `first` on; each verdict
  // line goes to `writeLine` as it is known.
  CheckRun(uint64_t first, const std::vector<ReadChecksumFileResult>& files, WriteLine writeLine);

  bool Claims(uint64_t number) const {
    return number >= first_ && number - first_ < listed_.size();
  }
  // Entry `number`'s end: its digest (when Digested) or why there is none. `path` is where it
  // was looked for.
  void Record(uint64_t number, const std::string& path, FileOutcome outcome, const char* hexDigest);
  bool Complete() const { return recorded_ == listed_.size(); }
  const CheckVerdict& Verdict() const { return verdict_; }

 private:
  struct Listed {
    std::array<char, 32> expected;
    std::string name;
  };
  const uint64_t first_;
  std::vector<Listed> listed_;
  size_t recorded_ = 0;
  CheckVerdict verdict_;
  WriteLine writeLine_;
};
