// A checksum file read whole, within bounds: the files it lists, each resolved against the
// checksum file's own folder, and how many of its lines were not understood. Anything but a
// regular file is refused without being opened, so a FIFO or a device never blocks the reader;
// a file or a line too large for any real checksum file is refused or skipped, not held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ListedFile {
  std::string expected;  // 32 upper-case hexadecimal characters
  std::string name;      // as the checksum file lists it, unescaped
  std::string path;      // the name resolved against the checksum file's folder
};

enum class ChecksumFileProblem { None, Missing, Folder, NotRegularFile, TooLarge, Unreadable };

struct ChecksumFile {
  ChecksumFileProblem problem = ChecksumFileProblem::None;  // where not None, nothing is listed
  std::vector<ListedFile> listed;                           // in the file's order
  size_t notUnderstood = 0;
};

// 64 MiB: over half a million lines of a long path each. Memory stays within a few times this.
inline constexpr int64_t kMaxChecksumFileSize = int64_t{64} << 20;
// Far beyond any line that can name a file (PATH_MAX is 4096 bytes, escaped at most twice that):
// a longer line is not understood, and its bytes are passed over, not kept.
inline constexpr size_t kMaxChecksumLineLength = 64 * 1024;

// `path` as given; a relative one is taken from the working directory, and the listed paths are
// made absolute, as dropped paths are.
ChecksumFile ReadChecksumFile(const std::string& path);

// The folder against which a checksum file's relative names are resolved, with a final "/".
std::string ChecksumFileFolder(const std::string& path);
