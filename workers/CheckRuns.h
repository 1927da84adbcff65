// The checks under way, shared by the UI thread (which adds a check as it queues its files) and
// the file worker (which tells each entry's end). One lock guards them, held only for the
// bookkeeping and the verdict's line.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "workers/CheckRun.h"

class CheckRuns {
 public:
  // A check of the files that `files` list, which are appended to the pending-file list next, from
  // entry number `first` (PendingFileList::Appended) on: on the UI thread, the one that appends,
  // before they are in, so that the worker can reach none unclaimed. Where nothing is listed,
  // the check is over at once: its verdict.
  std::optional<CheckVerdict> Add(uint64_t first, const std::vector<ReadChecksumFileResult>& files,
                                  CheckRun::WriteLine writeLine);
  // Entry `number`'s end; where it was the last of a check, that check's verdict (the check is
  // then done with).
  std::optional<CheckVerdict> Record(uint64_t number, const std::string& path, FileOutcome outcome,
                                     const char* hexDigest);

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<CheckRun>> runs_;
};
