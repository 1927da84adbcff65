#include "HandOver.h"

void HandOver::SetNotifier(std::function<void()> notify) {
  std::lock_guard lock(mutex_);
  notify_ = std::move(notify);
}

bool HandOver::Run(const std::function<void()>& work) {
  Request request{&work, false, false, nullptr};
  std::unique_lock lock(mutex_);
  if (closed_) return false;
  const bool wasIdle = waiting_.empty();
  waiting_.push_back(&request);
  if (wasIdle && notify_) notify_();
  finished_.wait(lock, [&] { return request.done; });
  if (request.error) std::rethrow_exception(request.error);
  return request.ran;
}

void HandOver::RunPending() {
  std::unique_lock lock(mutex_);
  while (!waiting_.empty()) {
    Request* request = waiting_.front();
    waiting_.pop_front();
    if (!closed_) {
      lock.unlock();
      try {
        (*request->work)();
      } catch (...) {
        request->error = std::current_exception();
      }
      lock.lock();
      request->ran = true;
    }
    request->done = true;
    finished_.notify_all();
  }
}

void HandOver::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  for (Request* request : waiting_) request->done = true;
  waiting_.clear();
  finished_.notify_all();
}

bool HandOver::Closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}
