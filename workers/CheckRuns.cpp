#include "workers/CheckRuns.h"

#include <algorithm>

std::optional<CheckVerdict> CheckRuns::Add(uint64_t first,
                                           const std::vector<ReadChecksumFileResult>& files,
                                           CheckRun::WriteLine writeLine) {
  auto run = std::make_unique<CheckRun>(first, files, std::move(writeLine));
  if (run->Complete()) return run->Verdict();
  std::lock_guard lock(mutex_);
  runs_.push_back(std::move(run));
  return std::nullopt;
}

std::optional<CheckVerdict> CheckRuns::Record(uint64_t number, const std::string& path,
                                              FileOutcome outcome, const char* hexDigest) {
  std::lock_guard lock(mutex_);
  const auto run = std::find_if(runs_.begin(), runs_.end(),
                                [&](const auto& candidate) { return candidate->Claims(number); });
  if (run == runs_.end()) return std::nullopt;
  (*run)->Record(number, path, outcome, hexDigest);
  if (!(*run)->Complete()) return std::nullopt;
  CheckVerdict verdict = (*run)->Verdict();
  runs_.erase(run);
  return verdict;
}
