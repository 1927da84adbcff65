#include "digest/ChunkReading.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/core/Stream.h"

namespace {

// One helper thread that absorbs the chunks handed to it one at a time, in order, while the
// caller reads and reports the next. Two can be in hand at once (one being absorbed, one
// waiting), so the helper goes straight on to the next chunk without waiting for the caller to
// wake up; the caller waits only for a buffer to come free.
class AbsorbThread {
 public:
  using Absorb = std::function<void(const uint8_t*, size_t)>;
  static constexpr int kInHand = 2;  // one per buffer

  explicit AbsorbThread(const Absorb& absorb) : absorb_(absorb), helper_([this] { Serve(); }) {}

  // Waits for the chunks in hand, so their buffers are free and every chunk handed over has been
  // absorbed once this returns (also when the caller leaves by an exception).
  ~AbsorbThread() {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      done_.wait(lock, [this] { return inHand_ == 0; });
      quit_ = true;
    }
    work_.notify_one();
    helper_.join();
  }

  // Waits until at most `count` chunks are still in hand; rethrows what absorbing threw.
  void WaitUntilInHand(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return inHand_ <= count; });
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
  }

  // Hands over a chunk; its buffer stays the helper's until WaitUntilInHand says it is absorbed.
  void Push(const uint8_t* data, size_t length) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_[(next_ + inHand_) % kInHand] = {data, length};
      ++inHand_;
    }
    work_.notify_one();
  }

 private:
  struct Job {
    const uint8_t* data;
    size_t length;
  };

  void Serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_.wait(lock, [this] { return inHand_ > 0 || quit_; });
      if (inHand_ == 0) return;
      const Job job = jobs_[next_];
      const bool failed = error_ != nullptr;
      lock.unlock();
      std::exception_ptr error;
      if (!failed) {  // after a failure the rest is only given back
        try {
          absorb_(job.data, job.length);
        } catch (...) {
          error = std::current_exception();
        }
      }
      lock.lock();
      if (error) error_ = error;
      next_ = (next_ + 1) % kInHand;
      --inHand_;
      done_.notify_one();
    }
  }

  const Absorb& absorb_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  Job jobs_[kInHand] = {};
  int next_ = 0;    // the oldest chunk in hand
  int inHand_ = 0;  // handed over, not yet absorbed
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
    // The chunk before the last one handed over was in this buffer; it must be absorbed first.
    if (helper) helper->WaitUntilInHand(1);
    const size_t delivered = stream.Read(current, FileChunkSize);
    if (delivered == 0) break;
    arrived();
    if (!helper) {
      absorb(current, delivered);
      continue;
    }
    helper->Push(current, delivered);
    std::swap(current, other);
  }
  if (helper) helper->WaitUntilInHand(0);
}
