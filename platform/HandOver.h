// Pieces of work that worker threads hand to the UI thread, each worker waiting until its piece
// has run there (what the framework calls Synchronize). Plain C++: the UI thread's loop is told
// through a notifier that there is work, and runs it with RunPending.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>

class HandOver {
 public:
  // Called, from any thread, when work arrives while none was waiting: it must make the UI
  // thread call RunPending soon.
  void SetNotifier(std::function<void()> notify);

  // Worker side: runs `work` on the UI thread and waits until it has run. Returns false, without
  // running it, once the hand-over is closed. An exception thrown by `work` comes back here.
  bool Run(const std::function<void()>& work);

  // UI side: runs every piece waiting, in the order handed over.
  void RunPending();

  // UI side: from now on nothing handed over runs. Checked on the UI thread just before each
  // piece would run, so no piece can slip through; waiting workers are released with false.
  void Close();
  bool Closed() const;

 private:
  struct Request {
    const std::function<void()>* work;
    bool done = false;
    bool ran = false;
    std::exception_ptr error;
  };

  mutable std::mutex mutex_;
  std::condition_variable finished_;
  std::deque<Request*> waiting_;
  std::function<void()> notify_;
  bool closed_ = false;
};
