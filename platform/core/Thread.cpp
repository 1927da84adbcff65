#include "platform/core/Thread.h"

#include <cstring>
#include <string>

#include "platform/core/Exceptions.h"

namespace {

// ThreadSanitizer makes every frame larger, and the file worker overflows 1 MiB under it
// (AddressSanitizer's builds fit). Only its builds get the extra room.
#if defined(__SANITIZE_THREAD__)
constexpr size_t kSanitizerStackExtra = 1 << 20;
#else
constexpr size_t kSanitizerStackExtra = 0;
#endif

}  // namespace

TThread::TThread(bool createSuspended, std::shared_ptr<HandOver> handOver, size_t stackSize)
    : createSuspended_(createSuspended),
      handOver_(std::move(handOver)),
      stackSize_(stackSize + kSanitizerStackExtra) {}

TThread::~TThread() {
  if (joinable_ && !pthread_equal(handle_, pthread_self())) {
    Terminate();
    Wake();
    pthread_join(handle_, nullptr);
  }
}

void TThread::Start() {
  if (FreeOnTerminate) self_ = shared_from_this();
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stackSize_);
  if (FreeOnTerminate) pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  joinable_ = !FreeOnTerminate;
  const int error = pthread_create(&handle_, &attributes, &TThread::ThreadMain, this);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    joinable_ = false;
    self_.reset();
    throw EThread(std::string("Thread creation error: ") + std::strerror(error));
  }
}

void* TThread::ThreadMain(void* self) {
  static_cast<TThread*>(self)->Run();
  return nullptr;
}

void TThread::Run() {
  // Taken over here (Start set it before the thread existed), so the object outlives the body
  // and is freed on this thread at the end.
  const std::shared_ptr<TThread> keepAlive = std::move(self_);
  try {
    if (createSuspended_) WaitForWake();
    Execute();
  } catch (...) {
    // ThreadAbandoned (the windows are going away), or a failure with nobody to report to:
    // either way the body just ends.
  }
  finished_.store(true);
}

void TThread::Wake() {
  std::lock_guard lock(wakeMutex_);
  wakePending_ = true;
  wakeSignal_.notify_one();
}

void TThread::WaitForWake() {
  std::unique_lock lock(wakeMutex_);
  wakeSignal_.wait(lock, [this] { return wakePending_; });
  wakePending_ = false;
}

void TThread::WaitFor() {
  if (joinable_ && !pthread_equal(handle_, pthread_self())) {
    pthread_join(handle_, nullptr);
    joinable_ = false;
  }
}

void TThread::Synchronize(const std::function<void()>& work) {
  if (!handOver_ || !handOver_->Run(work)) throw ThreadAbandoned{};
}
