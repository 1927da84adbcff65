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

// One helper thread that serves one read request at a time: the caller starts a read into a
// buffer it will not touch, does other work, then waits for what the read delivered.
class ReadAheadThread {
 public:
  explicit ReadAheadThread(TStream& stream) : stream_(stream), helper_([this] { Serve(); }) {}

  // A request not yet taken up is dropped; one in progress ends first, so the stream and the
  // buffer are free once this returns.
  ~ReadAheadThread() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    helper_.join();
  }

  void Start(uint8_t* into) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      target_ = into;
      requested_ = true;
    }
    wake_.notify_all();
  }

  // What the started read delivered; rethrows its exception.
  size_t Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return finished_; });
    finished_ = false;
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
    return delivered_;
  }

 private:
  void Serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return requested_ || quit_; });
      if (quit_) return;
      requested_ = false;
      uint8_t* const into = target_;
      lock.unlock();
      size_t delivered = 0;
      std::exception_ptr error;
      try {
        delivered = stream_.Read(into, FileChunkSize);
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      delivered_ = delivered;
      error_ = error;
      finished_ = true;
      wake_.notify_all();
    }
  }

  TStream& stream_;
  std::mutex mutex_;
  std::condition_variable wake_;
  uint8_t* target_ = nullptr;
  bool requested_ = false;
  bool finished_ = false;
  bool quit_ = false;
  size_t delivered_ = 0;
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
  std::unique_ptr<ReadAheadThread> helper;
  if (how == ChunkReading::ReadAhead) {
    second.reset(new (std::nothrow) uint8_t[FileChunkSize]);
    try {
      if (second) helper = std::make_unique<ReadAheadThread>(stream);
    } catch (const std::system_error&) {
      // No thread to be had (a process or memory limit): the same reads, one after another.
    }
  }

  uint8_t* current = chunk;
  uint8_t* next = second.get();
  size_t delivered = stream.Read(current, FileChunkSize);
  while (delivered != 0) {
    arrived();
    if (!helper) {
      absorb(current, delivered);
      delivered = stream.Read(current, FileChunkSize);
      continue;
    }
    helper->Start(next);
    absorb(current, delivered);
    delivered = helper->Wait();
    std::swap(current, next);
  }
}
