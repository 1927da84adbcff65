#include "ChunkReading.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "Stream.h"
#include "Xmd5.h"

namespace {

// One helper thread that absorbs one chunk at a time, in the order they are handed to it, while
// the caller reads the next chunk and reports it. The caller keeps the reads and `arrived`, so
// both stay on its thread, in its order; the helper only digests.
class AbsorbThread {
 public:
  using Absorb = std::function<void(const uint8_t*, size_t)>;

  explicit AbsorbThread(const Absorb& absorb) : absorb_(absorb), helper_([this] { Serve(); }) {}

  // Waits for the chunk in hand, so its buffer is free and every chunk handed over has been
  // absorbed once this returns (also when the caller leaves by an exception).
  ~AbsorbThread() {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      idle_.wait(lock, [this] { return !busy_; });
      quit_ = true;
    }
    work_.notify_one();
    helper_.join();
  }

  // Waits until the chunk handed over before has been absorbed; rethrows what absorbing threw.
  void WaitIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return !busy_; });
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
  }

  // Hands over a chunk; the caller leaves its buffer alone until WaitIdle returns.
  void Start(const uint8_t* data, size_t length) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      data_ = data;
      length_ = length;
      busy_ = true;
    }
    work_.notify_one();
  }

 private:
  void Serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_.wait(lock, [this] { return busy_ || quit_; });
      if (!busy_) return;
      const uint8_t* const data = data_;
      const size_t length = length_;
      lock.unlock();
      std::exception_ptr error;
      try {
        absorb_(data, length);
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      if (error && !error_) error_ = error;
      busy_ = false;
      idle_.notify_one();
    }
  }

  const Absorb& absorb_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable idle_;
  const uint8_t* data_ = nullptr;
  size_t length_ = 0;
  bool busy_ = false;
  bool quit_ = false;
  std::exception_ptr error_;
  std::thread helper_;  // last: it starts once everything it uses is ready
};

}  // namespace

void ForEachChunk(TStream& stream, ChunkReading how, const std::function<void()>& arrived,
                  const std::function<void(const uint8_t*, size_t)>& absorb) {
  // The first buffer is on the caller's stack, as without read-ahead; the worker's stack holds
  // one chunk, not two.
  uint8_t chunk[FileChunkSize];
  std::unique_ptr<uint8_t[]> second;
  std::unique_ptr<AbsorbThread> helper;
  if (how == ChunkReading::ReadAhead) {
    second.reset(new (std::nothrow) uint8_t[FileChunkSize]);
    try {
      if (second) helper = std::make_unique<AbsorbThread>(absorb);
    } catch (const std::system_error&) {
      // No thread to be had (a process or memory limit): the same work, one step after another.
    }
  }

  uint8_t* current = chunk;
  uint8_t* other = second.get();
  for (;;) {
    const size_t delivered = stream.Read(current, FileChunkSize);
    if (delivered == 0) break;
    arrived();
    if (!helper) {
      absorb(current, delivered);
      continue;
    }
    // The chunk before is digested while this one was read and reported; its buffer takes the
    // next read.
    helper->WaitIdle();
    helper->Start(current, delivered);
    std::swap(current, other);
  }
  if (helper) helper->WaitIdle();
}
