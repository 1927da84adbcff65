// A stand-in for the UI thread without Qt: a thread that runs whatever is handed over. For the
// tests and the benchmarks that drive workers or the hand-over without a window.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/handover/HandOver.h"

class FakeUiThread {
 public:
  // `beforePass`, where given, runs on this thread each time it is told of work, before it runs
  // the work: time it spends there is time the UI thread is away, as while it paints.
  explicit FakeUiThread(HandOverTuning tuning = {}, std::function<void()> beforePass = {})
      : handOver_(std::make_shared<HandOver>(tuning)), beforePass_(std::move(beforePass)) {
    handOver_->SetNotifier([this] {
      std::lock_guard lock(mutex_);
      poked_ = true;
      poke_.notify_one();
    });
    thread_ = std::thread([this] { Loop(); });
  }
  ~FakeUiThread() {
    Close();
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      poke_.notify_one();
    }
    thread_.join();
  }

  const std::shared_ptr<HandOver>& handOver() const { return handOver_; }

  // Closes the hand-over on this UI thread, as the main window's destroy handler does, and
  // waits until it is closed. (From any other thread, Close would race the loop's RunPending.)
  void Close() {
    if (std::this_thread::get_id() == thread_.get_id()) {
      handOver_->Close();  // from inside a piece of work
      return;
    }
    std::unique_lock lock(mutex_);
    closeAsked_ = true;
    poke_.notify_one();
    closedSignal_.wait(lock, [this] { return closed_; });
  }

 private:
  void Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      poke_.wait(lock, [this] { return poked_ || (closeAsked_ && !closed_) || stop_; });
      if (closeAsked_ && !closed_) {
        lock.unlock();
        handOver_->Close();
        lock.lock();
        closed_ = true;
        closedSignal_.notify_all();
      }
      if (stop_) return;
      if (std::exchange(poked_, false)) {
        lock.unlock();
        if (beforePass_) beforePass_();
        handOver_->RunPending();
        lock.lock();
      }
    }
  }

  std::shared_ptr<HandOver> handOver_;
  const std::function<void()> beforePass_;
  std::mutex mutex_;
  std::condition_variable poke_;
  std::condition_variable closedSignal_;
  bool poked_ = false;
  bool closeAsked_ = false;
  bool closed_ = false;
  bool stop_ = false;
  std::thread thread_;
};
