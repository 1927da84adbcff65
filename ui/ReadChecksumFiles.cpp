#include "ui/ReadChecksumFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// md5sum's words for a checksum file it cannot read.
const char* ProblemWords(ChecksumFileProblem problem) {
  switch (problem) {
    case ChecksumFileProblem::Missing:
      return std::strerror(ENOENT);
    case ChecksumFileProblem::Folder:
      return std::strerror(EISDIR);
    case ChecksumFileProblem::NotRegularFile:
      return "not a regular file";
    case ChecksumFileProblem::TooLarge:
      return "larger than 64 MiB";
    case ChecksumFileProblem::None:
    case ChecksumFileProblem::Unreadable:
      break;
  }
  return "cannot be read";
}

}  // namespace

std::vector<ReadChecksumFileResult> ReadChecksumFiles(const std::vector<std::string>& paths) {
  std::vector<ReadChecksumFileResult> files;
  for (const std::string& path : paths) {
    files.push_back({path, ReadChecksumFile(path)});
    const ChecksumFile& file = files.back().content;
    if (file.problem != ChecksumFileProblem::None) {
      std::fprintf(stderr, "sumvane: %s: %s\n", path.c_str(), ProblemWords(file.problem));
    } else if (file.listed.empty()) {
      std::fprintf(stderr, "sumvane: %s: no properly formatted MD5 checksum lines found\n",
                   path.c_str());
    }
  }
  return files;
}
