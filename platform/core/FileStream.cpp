#include "platform/core/FileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/core/Exceptions.h"

namespace {

[[noreturn]] void ThrowOpenError(const std::string& path, const char* reason) {
  throw EFOpenError("Cannot open file \"" + path + "\". " + reason);
}

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether `path` still names the file that `opened` describes: not deleted, renamed or replaced.
bool NameStillLeadsTo(const std::string& path, const struct stat& opened) {
  struct stat now;
  return stat(path.c_str(), &now) == 0 && now.st_dev == opened.st_dev &&
         now.st_ino == opened.st_ino;
}

}  // namespace

TFileStream::TFileStream(const char* path) : path_(path) {
  // Checked before opening, so that no device is ever opened; checked again on the descriptor,
  // in case the name was replaced in between.
  struct stat info;
  if (stat(path, &info) != 0) ThrowOpenError(path_, std::strerror(errno));
  if (!S_ISREG(info.st_mode)) ThrowOpenError(path_, "Not a regular file");

  // Read-only and shared: no lock is taken, so other processes may still read and write the
  // file. Linux has no way to stop them from deleting or renaming it meanwhile; an open
  // descriptor keeps reading the same content either way. O_NONBLOCK keeps a FIFO swapped in
  // after the check from blocking the open.
  fd_ = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) ThrowOpenError(path_, std::strerror(errno));
  if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    Close();
    ThrowOpenError(path_, "Not a regular file");
  }
  // Now known to be a regular file, it is read blocking: a file system that honours the flag
  // (FUSE passes it on with every read) could otherwise answer "try again" for a readable file.
  const int flags = fcntl(fd_, F_GETFL);
  if (flags < 0 || fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    Close();
    ThrowOpenError(path_, std::strerror(error));
  }
  opened_ = info;
  size_ = info.st_size;
  // Longer read-ahead pays only where there is much to read; for a small file it would be one
  // more system call in the few each file costs.
  if (size_ > kSequentialHintFrom) posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

TFileStream::~TFileStream() {
  Close();
}

void TFileStream::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

size_t TFileStream::Read(void* buffer, size_t count) {
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  int interruptedInARow = 0;
  // Once a read has delivered nothing the file has ended for this stream, as it would have for
  // the next request: asking again would only cost a system call.
  while (done < count && fd_ >= 0 && !ended_) {
    const ssize_t n = ::read(fd_, out + done, count - done);
    if (n == 0) {
      ended_ = true;
      FailIfChangedSinceOpen();
      break;
    }
    if (n < 0) {
      if (errno == EINTR && ++interruptedInARow < kInterruptedReadsInARow) continue;
      throw EReadError("Error reading file \"" + path_ + "\". " + std::strerror(errno));
    }
    interruptedInARow = 0;
    done += static_cast<size_t>(n);
  }
  return done;
}

void TFileStream::FailIfChangedSinceOpen() const {
  struct stat now;
  if (fstat(fd_, &now) != 0) {
    throw EReadError("Error reading file \"" + path_ + "\". " + std::strerror(errno));
  }
  // Every write moves the modification time, and so does truncating; a writer that sets it back
  // afterwards (as copying tools that keep times do) still moves the change time. But deleting,
  // renaming or linking the file moves the change time too and leaves its bytes as they were, so
  // the change time counts only where the file kept its names.
  const bool rewritten = now.st_size != opened_.st_size || !SameTime(now.st_mtim, opened_.st_mtim);
  const bool changedInPlace = !SameTime(now.st_ctim, opened_.st_ctim) &&
                              now.st_nlink == opened_.st_nlink && NameStillLeadsTo(path_, now);
  if (rewritten || changedInPlace) {
    throw EReadError("File \"" + path_ + "\" changed while it was read.");
  }
}
