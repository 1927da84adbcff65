// Pieces of work that worker threads hand to the UI thread, each worker waiting until its piece
// has run there (what the framework calls Synchronize). Plain C++: the UI thread's loop is told
// through a notifier that there is work, and runs it with RunPending.
//
// A hand-over is a round trip between two threads, made for every control change of every file,
// so it is kept cheap: pieces go through a queue without a lock; while the UI thread is working
// through hand-overs it lingers a few microseconds for the next one instead of going back to
// sleep in its event loop (and, once it has woken a worker that slept, until that worker runs
// again), and a worker spins as briefly for its answer before it sleeps. A side that finds the
// other last ran on its own CPU yields while it spins, since spinning there would only keep the
// other from running.
// Neither holds the UI thread for long: after a few milliseconds of hand-overs RunPending
// returns, so input and painting go on.
//
// A large file's progress steps come about a millisecond apart, too far apart to linger for, so
// each wakes the UI thread through its event loop. Setting the UI thread out ahead of such a
// steady rhythm, to be there when the next step comes, was tried and measured: it cost CPU and
// gained no speed, and is gone (bench/HandOverTried.md has the figures, with the rest of what
// was tried; HandOverTuning.h has those behind what is here).
//
// The protocol
// ------------
// Threads. Any number of workers call Run, each from its own thread, at any time, also during
// and after Close. SetNotifier is called once, before the first Run. Everything else belongs to
// one thread, the UI thread: the first to call RunPending or Close becomes it, and in debug and
// sanitizer builds a call from any other thread aborts the program (kChecksUiThread). A piece of
// work runs on the UI thread, inside RunPending, and may itself call Close (the main window's
// destroy handler does).
//
// A waiter's request. Run keeps its Request on its own stack. The request is in the queue from
// Push until the UI thread pops it, and the UI thread touches it from the pop until it stores
// `done`; that store is its last touch, because the worker may see it at once, return, and so
// end the request's life. Finish therefore reads everything it needs from the request before
// the store, and wakes the worker through the condition variable, which the HandOver owns.
// The queue never touches a node after popping it, nor a pushed node whose successor link is
// still unwritten (MpscQueue's Pop returns nullptr for such a half-done push instead).
//
// Memory orders. Most of the flags form store-then-load pairs between two threads, of the shape
//     thread A: x.store(...); y.load();        thread B: y.store(...); x.load();
// where at least one of the two loads must see the other thread's store. Acquire and release do
// not give that: each thread's load may be done before its own store is visible to the other
// (on x86 too, through the store buffer), and then both loads miss. Only sequentially consistent
// operations on all four accesses forbid it (they are in one total order, so whichever store
// comes first in it is seen by the other thread's later load). These pairs are:
//   1. Run's `arriving_.fetch_add` then `closed_.load`, against Close's `closed_.store` then
//      `arriving_.load`. Either the worker sees the hand-over closed and returns false without
//      pushing, or Close sees it arriving and waits until it has pushed and notified. So no
//      request is left unanswered in the queue after Close, and no worker calls the notifier
//      once Close has returned. (`arriving_.fetch_sub` is the release that lets Close's load of
//      0 see the push, the count and the notification that came before it.)
//   2. Run's `waitingCount_.fetch_add` then `uiBusy_.load`, against RunWaiting's
//      `uiBusy_.store(false)` then `waitingCount_.load`. Either the worker sees the UI thread
//      busy, and then the UI thread's last look finds its piece counted and notifies itself, or
//      the worker sees it idle and notifies. Were `uiBusy_.store(false)` a release,
//      the UI thread's last look could be done before the store, both would miss, and the worker
//      would wait for ever.
//   3. RunPending's `notified_.store(false)` then `uiBusy_.store(true)`, and the queue's loads
//      after them, against the worker's push, `waitingCount_.fetch_add`, `uiBusy_.load` and
//      `notified_.exchange`. A worker that finds a notification still on its way (exchange
//      reads true) does not notify again; the notification it relies on is the one this
//      RunPending answers, and pair 2's last look of this RunPending comes later in the total
//      order than the worker's count, so it sees the piece. `notified_` is exchanged, not
//      loaded and stored, so that of several workers one notifies.
// The other orders carry data one way only, and are as weak as that allows:
//   - Request::done: release in Finish, acquire in Run. It publishes `ran` and `error`, written
//     before it, to the worker that reads them after it (and the effects of the piece itself).
//   - The spins' loads of `waitingCount_` and `uiBusy_` are acquire, but only hints: whether to
//     keep spinning. What they hint at is then read through the queue or `done`, which carry
//     their own orders; relaxed would be as correct.
//   - `waitingCount_.fetch_sub` after a pop is relaxed: only the UI thread decrements, and the
//     workers read the count only through pair 2, whose order comes from the increment.
//   - `uiCpu_` and `workerCpu_` are relaxed: a stale CPU only makes a spin yield where it need
//     not, or not yield where it should, and the spin still ends by its deadline.
//   - `wokenWorkers_` is relaxed: a stale count only makes the UI thread's wait for the next
//     piece longer or shorter, never past its slice. Finish counts a worker under sleepMutex_,
//     only when it sleeps on that request, and the worker uncounts itself once its wait has
//     returned, so each count has its one uncount.
//   - RunWaiting's loads of `closed_` are relaxed: only the UI thread stores it, so they read
//     the UI thread's own store.
//   - sleepMutex_ orders `sleeping` and the worker's decision to sleep against Finish: a
//     worker that has decided to sleep has set `sleeping` under the lock before it waits, so
//     Finish, which reads it under the same lock, notifies; one that has not yet decided sees
//     `done` under the lock and does not wait.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/handover/HandOverTuning.h"
#include "platform/handover/MpscQueue.h"

class HandOver {
 public:
  using Clock = std::chrono::steady_clock;

#if !defined(NDEBUG) || defined(SUMVANE_SANITIZED)
  static constexpr bool kChecksUiThread = true;
#else
  static constexpr bool kChecksUiThread = false;
#endif

  explicit HandOver(HandOverTuning tuning = {}) : tuning_(tuning) {}

  // Called, from any thread, when the UI thread must call RunPending soon. Set before any work
  // is handed over.
  void SetNotifier(std::function<void()> notify);

  // Worker side: runs `work` on the UI thread and waits until it has run. Returns false, without
  // running it, once the hand-over is closed. An exception thrown by `work` comes back here.
  bool Run(const std::function<void()>& work);

  // The rest is for the UI thread alone.
  // Runs the pieces waiting, in the order handed over.
  void RunPending();
  // From now on nothing handed over runs, and the notifier is not called again: once Close has
  // returned, no worker is left inside Run but to return false.
  void Close();

 private:
  struct Request : MpscQueue::Node {
    explicit Request(const std::function<void()>* w) : work(w) {}
    const std::function<void()>* work;
    std::atomic<bool> done{false};
    bool ran = false;
    bool sleeping = false;  // its worker waits on `finished_`; guarded by sleepMutex_
    std::exception_ptr error;
  };

  void Push(Request* request);
  Request* TakeNext();
  // Answers the request's worker, waking it if it sleeps.
  void Finish(Request* request, bool ran);
  // RunPending's body, once the UI thread is marked busy.
  void RunWaiting();
  // Waits for the next piece (see the spins above); false if it did not come in time.
  bool WaitForNextPiece(Clock::time_point sliceEnd);
  // Aborts unless called on the UI thread (only where kChecksUiThread).
  void CheckUiThread();

  const HandOverTuning tuning_;
  MpscQueue queue_;
  alignas(64) std::atomic<size_t> waitingCount_{0};  // pushed and not yet taken
  std::atomic<int> arriving_{0};  // workers between their look at closed_ and their notifying
  std::atomic<bool> closed_{false};
  std::atomic<bool> notified_{false};  // a notification is on its way to the UI thread
  std::atomic<bool> uiBusy_{false};    // the UI thread is in RunPending and will see new work
  std::atomic<int> wokenWorkers_{0};   // woken from their sleep by Finish, not yet running again
  // The CPU each side last ran on, as the spinning side last saw it: a hint, never a guarantee.
  std::atomic<int> uiCpu_{-1};
  std::atomic<int> workerCpu_{-2};
  std::function<void()> notify_;
  std::atomic<std::thread::id> uiThreadId_{};  // set by the first UI-side call, where checked

  std::mutex sleepMutex_;
  std::condition_variable finished_;
};
