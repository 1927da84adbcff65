#include "workers/CheckRun.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "digest/ChecksumLine.h"

namespace {

bool IsMissing(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace

std::vector<std::string> ListedPaths(const std::vector<ReadChecksumFileResult>& files) {
  std::vector<std::string> paths;
  for (const ReadChecksumFileResult& file : files) {
    for (const ListedFile& listed : file.content.listed) paths.push_back(listed.path);
  }
  return paths;
}

CheckRun::CheckRun(uint64_t first, const std::vector<ReadChecksumFileResult>& files,
                   WriteLine writeLine)
    : first_(first), writeLine_(std::move(writeLine)) {
  for (const ReadChecksumFileResult& file : files) {
    if (file.content.problem != ChecksumFileProblem::None) {
      verdict_.refused.push_back({file.path, file.content.problem});
    }
    verdict_.notUnderstood += file.content.notUnderstood;
    for (const ListedFile& listed : file.content.listed) {
      Listed entry{{}, listed.name};
      std::memcpy(entry.expected.data(), listed.expected.data(), entry.expected.size());
      listed_.push_back(std::move(entry));
    }
  }
  verdict_.listed = listed_.size();
}

void CheckRun::Record(uint64_t number, const std::string& path, FileOutcome outcome,
                      const char* hexDigest) {
  if (!Claims(number)) return;
  const Listed& entry = listed_[number - first_];
  const char* word = "FAILED open or read";
  if (outcome == FileOutcome::Digested) {
    // Both upper case: the reader made the expected digest so.
    if (std::memcmp(entry.expected.data(), hexDigest, entry.expected.size()) == 0) {
      word = "OK";
      ++verdict_.matched;
    } else {
      word = "FAILED";
      verdict_.differ.Add(entry.name);
    }
  } else if (outcome == FileOutcome::NotOpened && IsMissing(path)) {
    verdict_.notFound.Add(entry.name);
  } else {
    verdict_.unreadable.Add(entry.name);
  }
  ++recorded_;
  if (writeLine_) writeLine_(CheckVerdictLine(entry.name, word));
}
