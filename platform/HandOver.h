// Pieces of work that worker threads hand to the UI thread, each worker waiting until its piece
// has run there (what the framework calls Synchronize). Plain C++: the UI thread's loop is told
// through a notifier that there is work, and runs it with RunPending.
//
// A hand-over is a round trip between two threads, made for every control change of every file,
// so it is kept cheap: while the UI thread is working through hand-overs it lingers a few
// microseconds for the next one instead of going back to sleep in its event loop, and a worker
// spins as briefly before it sleeps on its answer. Neither holds the UI thread for long: after a
// few milliseconds of hand-overs RunPending returns, so input and painting go on.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>

class HandOver {
 public:
  // Called, from any thread, when the UI thread must call RunPending soon.
  void SetNotifier(std::function<void()> notify);

  // Worker side: runs `work` on the UI thread and waits until it has run. Returns false, without
  // running it, once the hand-over is closed. An exception thrown by `work` comes back here.
  bool Run(const std::function<void()>& work);

  // UI side: runs the pieces waiting, in the order handed over.
  void RunPending();

  // UI side: from now on nothing handed over runs. Checked on the UI thread just before each
  // piece would run, so no piece can slip through; waiting workers are released with false.
  void Close();

 private:
  struct Request {
    explicit Request(const std::function<void()>* w) : work(w) {}
    const std::function<void()>* work;
    std::atomic<bool> done{false};
    bool ran = false;
    std::exception_ptr error;
  };

  void Finish(Request* request);

  std::mutex mutex_;
  std::condition_variable finished_;
  std::deque<Request*> waiting_;
  std::atomic<size_t> waitingCount_{0};  // waiting_.size(), for the UI thread's lingering
  std::function<void()> notify_;
  bool notified_ = false;  // a notification is on its way to the UI thread
  bool uiBusy_ = false;    // the UI thread is in RunPending and will see new work anyway
  bool closed_ = false;
};
