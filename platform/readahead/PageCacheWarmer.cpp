#include "platform/readahead/PageCacheWarmer.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/readahead/ReadAheadRecords.h"

namespace {

// One queued file, from the record that named it until the digest has passed it and no helper
// is in a call on it.
struct File {
  enum class Stage { Waiting, Opening, Open, Done };
  std::string path;
  Stage stage = Stage::Waiting;
  int fd = -1;
  uint64_t size = 0;
  uint64_t start = 0;    // where its reading began: 0, or past the digest in the front file
  uint64_t claimed = 0;  // read, or being read, from `start` up to here
  int inCalls = 0;       // helpers reading it now
};

struct Job {
  enum class Kind { None, Open, Read };
  Kind kind = Kind::None;
  uint64_t serial = 0;
  std::string path;  // Open
  int fd = -1;       // Read
  uint64_t offset = 0;
  uint64_t length = 0;
};

// A small read request: the file system's own read-ahead then keeps its requests in flight
// behind it, and a helper holds little memory.
constexpr size_t kReadRequest = 128 * 1024;

class Warmer {
 public:
  Warmer(const WarmingLimits& limits, WarmingObserver* observer)
      : limits_(limits), observer_(observer) {}

  void Take(std::string_view datagram) {
    std::lock_guard lock(mutex_);
    int named = 0;
    ForEachRecord(datagram, [&](const ReadAheadHeader& header, std::string_view path) {
      if (header.kind == ReadAheadRecord::Queued && header.serial >= front_) {
        files_.try_emplace(header.serial).first->second.path = path;
        ++named;
      } else if (header.kind == ReadAheadRecord::Front && header.serial >= front_) {
        front_ = header.serial;
        position_ = header.value;
      }
    });
    // What the digest has read of its file needs no reading ahead any more.
    if (const auto it = files_.find(front_); it != files_.end()) {
      File& file = it->second;
      if (file.stage == File::Stage::Open && file.claimed < position_) {
        file.claimed = std::min(file.size, position_);
      }
      CloseIfDone(front_, file);
    }
    ForgetPassed();
    // A helper for each new file, and one for what the digest's progress may have let in; the
    // rest sleep on. Waking all of them each time made 100,000 warm files of 4 KiB take 1.94x
    // md5sum's time against 1.51x for the build before; waking so few, 1.63x against 1.54x (the
    // real program, 5 interleaved runs each, AMD EPYC Zen 5, 8 vCPUs shared with other work).
    for (int i = 0; i <= named && i < limits_.helpers; ++i) work_.notify_one();
  }

  void End() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    work_.notify_all();
  }

  // A helper's loop.
  void Serve() {
    std::vector<char> buffer(kReadRequest);
    std::unique_lock lock(mutex_);
    for (;;) {
      Job job;
      work_.wait(lock, [&] { return ended_ || (job = NextJob()).kind != Job::Kind::None; });
      if (ended_) return;
      lock.unlock();
      if (job.kind == Job::Kind::Open) {
        Open(job);
      } else {
        Read(job, buffer);
      }
      lock.lock();
    }
  }

 private:
  // Under the lock: the first thing to do, in queue order, within the byte cap.
  Job NextJob() {
    for (auto& [serial, file] : files_) {
      if (serial < front_) continue;  // passed, a helper still in a call on it
      if (file.stage == File::Stage::Waiting) {
        file.stage = File::Stage::Opening;
        return {Job::Kind::Open, serial, file.path};
      }
      if (file.stage != File::Stage::Open || file.claimed >= file.size) continue;
      const uint64_t length = std::min(limits_.part, file.size - file.claimed);
      // What comes later in the queue is further ahead still.
      if (BytesAhead() + length > limits_.bytesAhead) break;
      ++file.inCalls;
      const Job job{Job::Kind::Read, serial, {}, file.fd, file.claimed, length};
      file.claimed += length;
      return job;
    }
    return {};
  }

  // Under the lock: bytes read or being read that the digest has not reached yet.
  uint64_t BytesAhead() const {
    uint64_t ahead = 0;
    for (const auto& [serial, file] : files_) {
      if (serial < front_) continue;
      const uint64_t from = serial == front_ ? std::max(file.start, position_) : file.start;
      ahead += file.claimed > from ? file.claimed - from : 0;
    }
    return ahead;
  }

  void Open(const Job& job) {
    // Checked before the open, so that no FIFO, device or socket is ever opened; checked again
    // on the descriptor, in case the name was replaced in between.
    struct stat info;
    if (stat(job.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !Wanted(job, info)) {
      Settle(job.serial, -1, 0);
      return;
    }
    int fd = open(job.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      const int flags = fcntl(fd, F_GETFL);
      if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
          fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        fd = -1;
      }
    }
    if (fd >= 0 && observer_) observer_->Opened(job.serial);
    Settle(job.serial, fd, static_cast<uint64_t>(info.st_size));
  }

  // Whether a file is worth reading: the digest reads the front file itself, and a second
  // reader at its side would only meet it there; beyond a part, the rest is read ahead of it.
  bool Wanted(const Job& job, const struct stat& info) {
    std::lock_guard lock(mutex_);
    return job.serial > front_ ||
           (job.serial == front_ && static_cast<uint64_t>(info.st_size) > 2 * limits_.part);
  }

  // After an open: `fd` (or -1 where it failed or was not wanted) becomes the file's.
  void Settle(uint64_t serial, int fd, uint64_t size) {
    std::lock_guard lock(mutex_);
    File& file = files_[serial];
    file.fd = fd;
    file.size = size;
    file.stage = fd >= 0 ? File::Stage::Open : File::Stage::Done;
    if (serial == front_) file.start = file.claimed = std::min(size, position_ + limits_.part);
    CloseIfDone(serial, file);
    ForgetPassed();
    work_.notify_one();  // the parts of a file just opened; this helper takes one itself
  }

  void Read(const Job& job, std::vector<char>& buffer) {
    uint64_t done = 0;
    bool failed = false;
    while (done < job.length) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), job.length - done));
      const ssize_t n = pread(job.fd, buffer.data(), want, static_cast<off_t>(job.offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed = true;  // an error, or the file is shorter now: nothing more to read ahead
        break;
      }
      done += static_cast<uint64_t>(n);
    }
    if (observer_) observer_->Read(job.serial, job.offset, done);
    std::lock_guard lock(mutex_);
    File& file = files_[job.serial];
    --file.inCalls;
    if (failed) file.size = file.claimed;  // no more parts
    CloseIfDone(job.serial, file);
    ForgetPassed();
    // This helper looks for its next job itself: another is woken only where the cap let more
    // in, which a finished read does not.
  }

  // Under the lock: a file read to its end is closed at once (a removable disk can then go).
  void CloseIfDone(uint64_t serial, File& file) {
    if (file.stage == File::Stage::Open && file.inCalls == 0 && file.claimed >= file.size) {
      CloseFile(serial, file);
    }
  }

  void CloseFile(uint64_t serial, File& file) {
    if (file.fd >= 0) {
      close(file.fd);
      file.fd = -1;
      if (observer_) observer_->Closed(serial);
    }
    file.stage = File::Stage::Done;
  }

  // Under the lock: files the digest has passed are closed and forgotten once no helper is in a
  // call on them.
  void ForgetPassed() {
    for (auto it = files_.begin(); it != files_.end() && it->first < front_;) {
      File& file = it->second;
      if (file.inCalls > 0 || file.stage == File::Stage::Opening) {
        ++it;
        continue;
      }
      CloseFile(it->first, file);
      it = files_.erase(it);
    }
  }

  const WarmingLimits limits_;
  WarmingObserver* const observer_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::map<uint64_t, File> files_;  // by serial
  uint64_t front_ = 0;              // the serial of the file being digested
  uint64_t position_ = 0;           // how far its digest has come
  bool ended_ = false;
};

}  // namespace

void WarmPageCache(int socket, const WarmingLimits& limits, WarmingObserver* observer) {
  const auto warmer = std::make_shared<Warmer>(limits, observer);
  for (int i = 0; i < limits.helpers; ++i) {
    try {
      std::thread([warmer] { warmer->Serve(); }).detach();
    } catch (const std::system_error&) {
      break;  // fewer helpers: less read ahead, nothing else
    }
  }
  std::vector<char> datagram(kMaxReadAheadDatagram);
  for (;;) {
    const ssize_t n = recv(socket, datagram.data(), datagram.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the program has gone
    warmer->Take(std::string_view(datagram.data(), static_cast<size_t>(n)));
  }
  warmer->End();
}
