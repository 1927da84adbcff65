// A stand-in for the UI thread without Qt: a thread that runs whatever is handed over.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "HandOver.h"

class FakeUiThread {
 public:
  FakeUiThread() : handOver_(std::make_shared<HandOver>()) {
    handOver_->SetNotifier([this] {
      std::lock_guard lock(mutex_);
      poked_ = true;
      poke_.notify_one();
    });
    thread_ = std::thread([this] { Loop(); });
  }
  ~FakeUiThread() {
    handOver_->Close();
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      poke_.notify_one();
    }
    thread_.join();
  }

  const std::shared_ptr<HandOver>& handOver() const { return handOver_; }

 private:
  void Loop() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
      poke_.wait(lock, [this] { return poked_ || stop_; });
      poked_ = false;
      lock.unlock();
      handOver_->RunPending();
      lock.lock();
    }
  }

  std::shared_ptr<HandOver> handOver_;
  std::mutex mutex_;
  std::condition_variable poke_;
  bool poked_ = false;
  bool stop_ = false;
  std::thread thread_;
};

// Polls `done` until it holds or `timeout` passes; returns whether it held.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
