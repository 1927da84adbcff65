// The framework's thread class. A subclass overrides Execute; threads are made with Create, so
// the body starts only once the whole object is constructed.
//
// Lifetime: with FreeOnTerminate the running thread keeps its own object alive and lets go of it
// when the body returns, so an owner that only needs to know "is it still there?" keeps a
// std::weak_ptr and never touches a freed object. Without it, the owner's shared_ptr owns the
// object and destroying it waits for the body to return.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/handover/HandOver.h"

// Thrown out of Synchronize once the UI thread accepts no more work: the body unwinds and the
// thread ends. Deliberately not an Exception, so that no handler for failures catches it.
struct ThreadAbandoned {};

class TThread : public std::enable_shared_from_this<TThread> {
 public:
  static constexpr size_t kDefaultStackSize = 8 << 20;

  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Constructs a T and starts its thread; a suspended one waits for its first Wake before running
  // Execute. Throws EThread if the system refuses the thread.
  template <class T, class... Args>
  static std::shared_ptr<T> Create(Args&&... args) {
    auto thread = std::make_shared<T>(std::forward<Args>(args)...);
    thread->Start();
    return thread;
  }

  // Resumes a suspended or sleeping thread; a wake that comes while it is busy is remembered, so
  // its next WaitForWake returns at once.
  void Wake();
  // Sets the stop flag; the body reads it and decides when to return.
  void Terminate() { terminated_.store(true); }
  bool Terminated() const { return terminated_.load(); }
  // True once the body has returned.
  bool Finished() const { return finished_.load(); }
  // Waits until the body has returned; not for FreeOnTerminate threads, nor from the thread itself.
  void WaitFor();

 protected:
  TThread(bool createSuspended, std::shared_ptr<HandOver> handOver,
          size_t stackSize = kDefaultStackSize);

  virtual void Execute() = 0;

  // Sleeps until woken (or returns at once if a wake is pending).
  void WaitForWake();
  // Runs `work` on the UI thread and waits for it. Throws ThreadAbandoned once the UI thread
  // takes no more work, so nothing runs after the windows begin to go away.
  void Synchronize(const std::function<void()>& work);

  bool FreeOnTerminate = false;

 private:
  void Start();
  static void* ThreadMain(void* self);
  void Run();

  const bool createSuspended_;
  const std::shared_ptr<HandOver> handOver_;
  const size_t stackSize_;
  pthread_t handle_{};
  bool joinable_ = false;  // started and not FreeOnTerminate, not yet joined
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};

  std::mutex wakeMutex_;
  std::condition_variable wakeSignal_;
  bool wakePending_ = false;

  std::shared_ptr<TThread> self_;  // while running, for FreeOnTerminate threads
};
