// Pieces of work that worker threads hand to the UI thread, each worker waiting until its piece
// has run there (what the framework calls Synchronize). Plain C++: the UI thread's loop is told
// through a notifier that there is work, and runs it with RunPending.
//
// A hand-over is a round trip between two threads, made for every control change of every file,
// so it is kept cheap: while the UI thread is working through hand-overs it lingers a few
// microseconds for the next one instead of going back to sleep in its event loop, and a worker
// spins as briefly before it sleeps on its answer. Neither holds the UI thread for long: after a
// few milliseconds of hand-overs RunPending returns, so input and painting go on.
//
// A large file's progress steps come about a millisecond apart, too far apart to linger for,
// and waking a sleeping thread takes a good part of that (up to 0.3 ms on a VM), all of which
// the worker would spend waiting. So where pieces come in a steady rhythm, the UI thread sets
// out a little before the next is due (NextWakeUp, RunPendingAhead) and is there to meet it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>

#include "ArrivalRhythm.h"

class HandOver {
 public:
  // Called, from any thread, when the UI thread must call RunPending soon.
  void SetNotifier(std::function<void()> notify);

  // Worker side: runs `work` on the UI thread and waits until it has run. Returns false, without
  // running it, once the hand-over is closed. An exception thrown by `work` comes back here.
  bool Run(const std::function<void()>& work);

  // UI side: runs the pieces waiting, in the order handed over.
  void RunPending();

  // UI side, after RunPending: when to call RunPendingAhead, if pieces come in a steady rhythm.
  std::optional<ArrivalRhythm::Clock::time_point> NextWakeUp();
  // UI side, at that time: waits briefly for the piece that is due, then runs what is pending.
  void RunPendingAhead();

  // UI side: from now on nothing handed over runs. Checked on the UI thread just before each
  // piece would run, so no piece can slip through; waiting workers are released with false.
  void Close();

 private:
  // Held for a few instructions at a time by threads that are usually both running, so one that
  // finds it taken spins briefly before it sleeps: a sleep and a wake-up, two system calls,
  // would cost more than the whole hand-over.
  class BriefMutex {
   public:
    void lock();
    void unlock() { mutex_.unlock(); }
    bool try_lock() { return mutex_.try_lock(); }

   private:
    std::mutex mutex_;
  };
  using Lock = std::unique_lock<BriefMutex>;

  struct Request {
    Request(const std::function<void()>* w, ArrivalRhythm::Clock::time_point at)
        : work(w), arrived(at) {}
    const std::function<void()>* work;
    const ArrivalRhythm::Clock::time_point arrived;
    std::atomic<bool> done{false};
    bool ran = false;
    bool sleeping = false;  // its worker waits on `finished_`, not spinning
    std::exception_ptr error;
  };

  void Finish(Request* request);
  // RunPending's body, with the lock held and the UI thread marked busy.
  void RunWaiting(Lock& lock);

  BriefMutex mutex_;
  std::condition_variable_any finished_;
  std::deque<Request*> waiting_;
  std::atomic<size_t> waitingCount_{0};  // waiting_.size(), for the UI thread's lingering
  std::function<void()> notify_;
  bool notified_ = false;  // a notification is on its way to the UI thread
  bool uiBusy_ = false;    // the UI thread is in RunPending and will see new work anyway
  bool closed_ = false;
  ArrivalRhythm rhythm_;
  std::optional<ArrivalRhythm::Clock::time_point> expected_;  // the burst NextWakeUp set out for
};
