// Pieces of work that worker threads hand to the UI thread, each worker waiting until its piece
// has run there (what the framework calls Synchronize). Plain C++: the UI thread's loop is told
// through a notifier that there is work, and runs it with RunPending.
//
// A hand-over is a round trip between two threads, made for every control change of every file,
// so it is kept cheap: pieces go through a queue without a lock; while the UI thread is working
// through hand-overs it lingers a few microseconds for the next one instead of going back to
// sleep in its event loop, and a worker spins as briefly for its answer before it sleeps.
// Neither holds the UI thread for long: after a few milliseconds of hand-overs RunPending
// returns, so input and painting go on.
//
// A large file's progress steps come about a millisecond apart, too far apart to linger for,
// and waking a sleeping thread takes a good part of that (up to 0.3 ms on a VM), all of which
// the worker would spend waiting. So where pieces come in a steady rhythm, the UI thread sets
// out a little before the next is due (NextWakeUp, RunPendingAhead) and is there to meet it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>

#include "ArrivalRhythm.h"
#include "MpscQueue.h"

class HandOver {
 public:
  using Clock = ArrivalRhythm::Clock;

  // Called, from any thread, when the UI thread must call RunPending soon. Set before any work
  // is handed over.
  void SetNotifier(std::function<void()> notify);

  // Worker side: runs `work` on the UI thread and waits until it has run. Returns false, without
  // running it, once the hand-over is closed. An exception thrown by `work` comes back here.
  bool Run(const std::function<void()>& work);

  // The rest is for the UI thread alone.
  // Runs the pieces waiting, in the order handed over.
  void RunPending();
  // After RunPending: when to call RunPendingAhead, if pieces come in a steady rhythm.
  std::optional<Clock::time_point> NextWakeUp();
  // At that time: waits briefly for the piece that is due, then runs what is pending.
  void RunPendingAhead();
  // From now on nothing handed over runs, and the notifier is not called again: once Close has
  // returned, no worker is left inside Run but to return false.
  void Close();

 private:
  struct Request : MpscQueue::Node {
    Request(const std::function<void()>* w, Clock::time_point at) : work(w), arrived(at) {}
    const std::function<void()>* work;
    const Clock::time_point arrived;
    std::atomic<bool> done{false};
    bool ran = false;
    bool sleeping = false;  // its worker waits on `finished_`; guarded by sleepMutex_
    std::exception_ptr error;
  };

  Request* TakeNext();
  // Answers the request's worker; returns whether it had to be woken.
  bool Finish(Request* request, bool ran);
  // RunPending's body, once the UI thread is marked busy.
  void RunWaiting();

  MpscQueue queue_;
  alignas(64) std::atomic<size_t> waitingCount_{0};  // pushed and not yet taken
  std::atomic<int> arriving_{0};  // workers between their look at closed_ and their notifying
  std::atomic<bool> closed_{false};
  std::atomic<bool> notified_{false};  // a notification is on its way to the UI thread
  std::atomic<bool> uiBusy_{false};    // the UI thread is in RunPending and will see new work
  std::function<void()> notify_;

  std::mutex sleepMutex_;
  std::condition_variable finished_;

  // The UI thread's own.
  ArrivalRhythm rhythm_;
  std::optional<Clock::time_point> expected_;    // the burst NextWakeUp set out for
  std::optional<Clock::time_point> wakeAt_;      // when the UI thread is to set out for it
  std::optional<Clock::time_point> aheadReady_;  // when RunPendingAhead began to wait for it
};
