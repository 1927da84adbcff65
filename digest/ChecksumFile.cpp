#include "digest/ChecksumFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "digest/ChecksumLine.h"
#include "platform/core/Exceptions.h"
#include "platform/core/FileStream.h"

namespace {

constexpr size_t kReadSize = 64 * 1024;

ChecksumFileProblem StatProblem(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? ChecksumFileProblem::Missing
                                               : ChecksumFileProblem::Unreadable;
  }
  if (S_ISDIR(info.st_mode)) return ChecksumFileProblem::Folder;
  if (!S_ISREG(info.st_mode)) return ChecksumFileProblem::NotRegularFile;
  if (info.st_size > kMaxChecksumFileSize) return ChecksumFileProblem::TooLarge;
  return ChecksumFileProblem::None;
}

std::string WorkingDirectory() {
  std::string cwd(4096, '\0');
  while (!getcwd(cwd.data(), cwd.size())) {
    if (errno != ERANGE) return "/";
    cwd.resize(cwd.size() * 2);
  }
  cwd.resize(cwd.find('\0'));
  return cwd;
}

// Splits the stream into lines of at most kMaxChecksumLineLength bytes, LF or CRLF ended.
class LineReader {
 public:
  explicit LineReader(TStream& stream) : stream_(stream) {}

  // Hands each line (without its break) to `onLine`, or an empty view with `tooLong` set for a
  // line beyond the bound. Returns false when the file grew beyond kMaxChecksumFileSize.
  template <class OnLine>
  bool ForEachLine(OnLine onLine) {
    std::unique_ptr<char[]> chunk(new char[kReadSize]);
    std::string line;
    bool tooLong = false;
    int64_t total = 0;
    while (const size_t n = stream_.Read(chunk.get(), kReadSize)) {
      total += static_cast<int64_t>(n);
      if (total > kMaxChecksumFileSize) return false;
      for (size_t i = 0; i < n;) {
        const char* start = chunk.get() + i;
        const char* newline = static_cast<const char*>(std::memchr(start, '\n', n - i));
        const size_t length = newline ? static_cast<size_t>(newline - start) : n - i;
        // One byte over the bound is kept: it may be the CR of a CRLF.
        if (!tooLong && line.size() + length > kMaxChecksumLineLength + 1) {
          tooLong = true;
          line.clear();
          line.shrink_to_fit();
        }
        if (!tooLong) line.append(start, length);
        i += length;
        if (newline) {
          End(line, tooLong, onLine);
          ++i;
        }
      }
    }
    if (!line.empty() || tooLong) End(line, tooLong, onLine);
    return true;
  }

 private:
  template <class OnLine>
  static void End(std::string& line, bool& tooLong, OnLine& onLine) {
    if (!tooLong && !line.empty() && line.back() == '\r') line.pop_back();
    if (!tooLong && line.size() > kMaxChecksumLineLength) tooLong = true;
    onLine(tooLong ? std::string_view() : std::string_view(line), tooLong);
    line.clear();
    tooLong = false;
  }

  TStream& stream_;
};

}  // namespace

std::string ChecksumFileFolder(const std::string& path) {
  const size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  if (folder.starts_with('/')) return folder;
  while (folder.starts_with("./")) folder.erase(0, 2);
  std::string cwd = WorkingDirectory();
  if (!cwd.ends_with('/')) cwd += '/';
  return cwd + folder;
}

ChecksumFile ReadChecksumFile(const std::string& path) {
  ChecksumFile file;
  file.problem = StatProblem(path);
  if (file.problem != ChecksumFileProblem::None) return file;
  const std::string folder = ChecksumFileFolder(path);
  try {
    TFileStream stream(path.c_str());
    LineReader lines(stream);
    const bool withinBounds = lines.ForEachLine([&](std::string_view text, bool tooLong) {
      if (tooLong) {
        ++file.notUnderstood;
        return;
      }
      if (IsChecksumLineSkipped(text)) return;
      std::optional<ChecksumLine> line = ParseChecksumLine(text);
      if (!line) {
        ++file.notUnderstood;
        return;
      }
      std::string resolved = line->name.starts_with('/') ? line->name : folder + line->name;
      file.listed.push_back(
          {std::move(line->expected), std::move(line->name), std::move(resolved)});
    });
    if (!withinBounds) file.problem = ChecksumFileProblem::TooLarge;
  } catch (const EFOpenError&) {
    // Replaced by something else since the check above, or not readable by this user.
    file.problem = StatProblem(path);
    if (file.problem == ChecksumFileProblem::None) file.problem = ChecksumFileProblem::Unreadable;
  } catch (const Exception&) {
    file.problem = ChecksumFileProblem::Unreadable;
  }
  if (file.problem != ChecksumFileProblem::None) {
    file.listed.clear();
    file.listed.shrink_to_fit();
    file.notUnderstood = 0;
  }
  return file;
}
