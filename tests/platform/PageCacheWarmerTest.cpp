// The read-ahead process's helpers, run here in the test's own process over a socket pair: what
// they open, read and close for the records the program sends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/readahead/PageCacheWarmer.h"
#include "platform/readahead/ReadAheadRecords.h"
#include "tests/support/NotRegularFiles.h"
#include "tests/support/TempDir.h"

namespace {

constexpr uint64_t kMiB = 1 << 20;

// Every step the helpers report, by file; a test waits for the steps it expects.
class Steps : public WarmingObserver {
 public:
  std::function<void(uint64_t serial)> onOpened;  // runs on the helper, which waits for it

  void Opened(uint64_t serial) override {
    Add([&] { opened_.push_back(serial); });
    if (onOpened) onOpened(serial);
  }
  void Read(uint64_t serial, uint64_t offset, uint64_t length) override {
    Add([&] { reads_[serial].push_back({offset, length}); });
  }
  void Closed(uint64_t serial) override {
    Add([&] { closed_.push_back(serial); });
  }

  // Waits (up to a minute, to fail rather than hang) until `done` holds.
  bool WaitFor(const std::function<bool()>& done) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(1), done);
  }
  // Under WaitFor, or once the steps have settled.
  std::vector<uint64_t> opened_, closed_;
  std::map<uint64_t, std::vector<std::pair<uint64_t, uint64_t>>> reads_;

  uint64_t BytesRead(uint64_t serial) const {
    uint64_t total = 0;
    if (const auto it = reads_.find(serial); it != reads_.end()) {
      for (const auto& [offset, length] : it->second) total += length;
    }
    return total;
  }
  uint64_t BytesRead() const {
    uint64_t total = 0;
    for (const auto& entry : reads_) total += BytesRead(entry.first);
    return total;
  }
  bool WasClosed(uint64_t serial) const {
    return std::count(closed_.begin(), closed_.end(), serial) == 1;
  }

 private:
  void Add(const std::function<void()>& change) {
    std::lock_guard lock(mutex_);
    change();
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
};

// Steps that are never destroyed, and stay reachable (no leak to the sanitizers): helpers that
// outlive their test (one left stuck on purpose) still report to them.
Steps& LastingSteps() {
  static auto* const kept = new std::vector<std::unique_ptr<Steps>>;
  return *kept->emplace_back(std::make_unique<Steps>());
}

// WarmPageCache on a thread of its own, fed through the socket pair's other end.
class Warming {
 public:
  explicit Warming(const WarmingLimits& limits) : steps(LastingSteps()) {
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets_), 0);
    serving_ = std::thread([this, limits] { WarmPageCache(sockets_[1], limits, &steps); });
  }
  ~Warming() {
    End();
    close(sockets_[1]);
  }

  void Queue(uint64_t serial, const std::string& path) {
    std::string datagram;
    AppendRecord(datagram, ReadAheadRecord::Queued, serial, 0, path);
    Send(datagram);
  }
  void Front(uint64_t serial, uint64_t position) {
    std::string datagram;
    AppendRecord(datagram, ReadAheadRecord::Front, serial, position);
    Send(datagram);
  }
  // A file named as the worker starts it, as the program names a file not queued before.
  void QueueAsFront(uint64_t serial, const std::string& path) {
    std::string datagram;
    AppendRecord(datagram, ReadAheadRecord::Queued, serial, 0, path);
    AppendRecord(datagram, ReadAheadRecord::Front, serial, 0);
    Send(datagram);
  }
  // The program's end: WarmPageCache returns without waiting for its helpers.
  void End() {
    if (sockets_[0] < 0) return;
    close(sockets_[0]);
    sockets_[0] = -1;
    serving_.join();
  }

  Steps& steps;

 private:
  void Send(const std::string& datagram) {
    EXPECT_EQ(send(sockets_[0], datagram.data(), datagram.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(datagram.size()));
  }
  int sockets_[2] = {-1, -1};
  std::thread serving_;
};

// Whether this process holds a descriptor of `path`.
bool HoldsOpen(const std::string& path) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path(), error) == path) return true;
  }
  return false;
}

TEST(PageCacheWarmer, ReadsEachQueuedFileOnceInQueueOrderAndClosesItWhenRead) {
  TempDir dir;
  const uint64_t sizes[] = {100, 0, 3 * kMiB + 5, kMiB, 1};
  Warming warming({1, 64 * kMiB, kMiB});
  warming.Front(1, 0);  // the worker's own file, never named
  std::vector<std::string> paths;
  for (uint64_t i = 0; i < std::size(sizes); ++i) {
    paths.push_back(dir.Write("file" + std::to_string(i), std::string(sizes[i], 'x')));
    warming.Queue(2 + i, paths.back());
  }
  Steps& steps = warming.steps;
  ASSERT_TRUE(steps.WaitFor([&] { return steps.closed_.size() == std::size(sizes); }));
  EXPECT_EQ(steps.opened_, (std::vector<uint64_t>{2, 3, 4, 5, 6}));  // one helper: in order
  for (uint64_t i = 0; i < std::size(sizes); ++i) {
    EXPECT_EQ(steps.BytesRead(2 + i), sizes[i]) << "file " << i << ": read once, whole";
    EXPECT_TRUE(steps.WasClosed(2 + i)) << "file " << i;
    EXPECT_FALSE(HoldsOpen(paths[i])) << "file " << i;
  }
}

TEST(PageCacheWarmer, OpensNothingButRegularFilesAndLeavesAWaitingFifoWriterWaiting) {
  TempDir dir;
  const NotRegularFiles special(dir.path());
  // Its writer's open returns only once a reader opens the FIFO.
  std::atomic<bool> writerThrough = false;
  std::thread writer([&] {
    const int fd = open(special.fifo.c_str(), O_WRONLY | O_CLOEXEC);
    writerThrough = true;
    if (fd >= 0) close(fd);
  });
  const std::string regular = dir.Write("regular", "abc");
  const std::string notRegular[] = {special.fifo,
                                    special.socket,
                                    special.loop,
                                    special.dangling,
                                    dir.path().string(),
                                    "/dev/zero",
                                    (dir.path() / "missing").string()};
  Warming warming({1, 64 * kMiB, kMiB});
  warming.Front(1, 0);
  uint64_t serial = 2;
  for (const auto& path : notRegular) warming.Queue(serial++, path);
  warming.Queue(serial, regular);
  Steps& steps = warming.steps;
  // One helper, in order: the regular file, last, is done once all before it are.
  ASSERT_TRUE(steps.WaitFor([&] { return steps.WasClosed(serial); }));
  EXPECT_EQ(steps.opened_, std::vector<uint64_t>{serial});
  EXPECT_FALSE(writerThrough) << "the FIFO was opened";
  const int reader = open(special.fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  writer.join();
  close(reader);
}

TEST(PageCacheWarmer, ReadsNoFurtherAheadOfTheDigestThanItsCap) {
  TempDir dir;
  Warming warming({4, 8 * kMiB, kMiB});
  Steps& steps = warming.steps;
  warming.Front(1, 0);
  for (uint64_t serial = 2; serial <= 5; ++serial) {
    warming.Queue(serial, dir.Write("file" + std::to_string(serial), std::string(3 * kMiB, 'x')));
  }
  // Eight parts of the twelve (the helpers open files side by side, so not always the first).
  ASSERT_TRUE(steps.WaitFor([&] { return steps.BytesRead() >= 8 * kMiB; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // room for a read too many
  ASSERT_TRUE(steps.WaitFor([&] { return true; }));
  EXPECT_EQ(steps.BytesRead(), 8 * kMiB);
  // The digest passes file 2: what was read of it is no longer ahead, and the rest follows.
  warming.Front(3, 0);
  ASSERT_TRUE(steps.WaitFor([&] { return steps.BytesRead() >= 8 * kMiB + steps.BytesRead(2); }));
  warming.Front(5, 0);
  ASSERT_TRUE(steps.WaitFor([&] { return steps.WasClosed(5); }));
  EXPECT_EQ(steps.BytesRead(5), 3 * kMiB) << "read once, whole";
  EXPECT_LE(steps.BytesRead(), 12 * kMiB) << "nothing read twice";
}

TEST(PageCacheWarmer, ReadsABigFrontFileAheadOfItsDigestAndLeavesASmallOneToIt) {
  TempDir dir;
  Warming warming({4, 8 * kMiB, kMiB});
  Steps& steps = warming.steps;
  warming.QueueAsFront(1, dir.Write("small", std::string(2 * kMiB, 's')));
  warming.QueueAsFront(2, dir.Write("big", std::string(20 * kMiB, 'b')));
  // Past the part the digest reads itself, up to the cap beyond it.
  ASSERT_TRUE(steps.WaitFor([&] { return steps.BytesRead(2) >= 8 * kMiB; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // room for a read too many
  ASSERT_TRUE(steps.WaitFor([&] { return true; }));
  EXPECT_EQ(steps.BytesRead(2), 8 * kMiB);
  for (const auto& [offset, length] : steps.reads_[2]) EXPECT_GE(offset, kMiB);
  EXPECT_EQ(steps.opened_, std::vector<uint64_t>{2}) << "the small front file was opened";
  // As the digest goes on, so do the reads ahead of it; what it has passed is not read.
  warming.Front(2, 6 * kMiB);
  ASSERT_TRUE(steps.WaitFor([&] { return steps.BytesRead(2) >= 13 * kMiB; }));
  warming.Front(2, 16 * kMiB);
  ASSERT_TRUE(steps.WaitFor([&] { return steps.WasClosed(2); }));
  // Up to 8 MiB beyond 6, then from 16 on.
  EXPECT_EQ(steps.BytesRead(2), 17 * kMiB) << "each part once";
  for (const auto& [offset, length] : steps.reads_[2]) {
    EXPECT_TRUE(offset + length <= 14 * kMiB || offset >= 16 * kMiB) << offset;
  }
}

TEST(PageCacheWarmer, AHelperStuckOnAFileKeepsItsPlaceTheOthersGoOnAndTheEndWaitsForNone) {
  TempDir dir;
  // Held by the hook, which the never destroyed Steps keeps: the helper may use it after the
  // test has ended.
  const auto stuck = std::make_shared<std::mutex>();
  stuck->lock();
  Warming warming({2, 64 * kMiB, kMiB});
  Steps& steps = warming.steps;
  steps.onOpened = [stuck](uint64_t serial) {
    if (serial == 2) std::lock_guard hang(*stuck);  // as an open a file system never answers
  };
  warming.Front(1, 0);
  for (uint64_t serial = 2; serial <= 6; ++serial) {
    warming.Queue(serial, dir.Write("file" + std::to_string(serial), "bytes"));
  }
  ASSERT_TRUE(steps.WaitFor([&] {
    return steps.WasClosed(3) && steps.WasClosed(4) && steps.WasClosed(5) && steps.WasClosed(6);
  }));
  warming.End();  // returns with the helper still stuck
  stuck->unlock();
}

}  // namespace
