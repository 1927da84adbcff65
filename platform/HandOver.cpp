#include "HandOver.h"

#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// How long a worker spins for its answer, and the UI thread for the next piece, before sleeping.
constexpr auto kSpin = std::chrono::microseconds(50);
// The longest RunPending keeps the UI thread before letting its event loop run.
constexpr auto kSlice = std::chrono::milliseconds(4);

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Spins until `ready` holds or `deadline` (by default kSpin from now) has passed; returns
// whether it holds. On a single core the other thread cannot run while this one spins, so there
// it yields each time round; elsewhere it never does: a yield is a system call, and it hands the
// core to any other program's thread, for longer than the whole hand-over should take.
template <class Ready>
bool SpinUntil(Ready ready, Clock::time_point deadline = Clock::now() + kSpin) {
  static const bool singleCore = std::thread::hardware_concurrency() <= 1;
  for (unsigned i = 1;; ++i) {
    if (ready()) return true;
    CpuRelax();
    if (i % 64 == 0) {
      if (Clock::now() > deadline) return false;
      if (singleCore) std::this_thread::yield();
    }
  }
}

}  // namespace

void HandOver::BriefMutex::lock() {
  for (int i = 0; i < 256; ++i) {
    if (mutex_.try_lock()) return;
    CpuRelax();
  }
  mutex_.lock();
}

void HandOver::SetNotifier(std::function<void()> notify) {
  std::lock_guard lock(mutex_);
  notify_ = std::move(notify);
}

bool HandOver::Run(const std::function<void()>& work) {
  Request request{&work, Clock::now()};
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    rhythm_.Arrived(request.arrived);
    waiting_.push_back(&request);
    waitingCount_.store(waiting_.size(), std::memory_order_release);
    if (!uiBusy_ && !notified_ && notify_) {
      notified_ = true;
      notify_();
    }
  }
  if (!SpinUntil([&] { return request.done.load(std::memory_order_acquire); })) {
    Lock lock(mutex_);
    request.sleeping = true;
    finished_.wait(lock, [&] { return request.done.load(std::memory_order_acquire); });
  }
  if (request.error) std::rethrow_exception(request.error);
  return request.ran;
}

void HandOver::Finish(Request* request) {
  // With the lock held, so a worker that has just decided to sleep is woken.
  const bool sleeping = request->sleeping;
  request->done.store(true, std::memory_order_release);
  if (sleeping) finished_.notify_all();
}

void HandOver::RunPending() {
  Lock lock(mutex_);
  notified_ = false;
  uiBusy_ = true;
  RunWaiting(lock);
}

std::optional<Clock::time_point> HandOver::NextWakeUp() {
  std::lock_guard lock(mutex_);
  expected_ = closed_ ? std::nullopt : rhythm_.NextBurst();
  if (expected_ && *expected_ <= Clock::now()) expected_.reset();  // late already: no use
  if (!expected_) return std::nullopt;
  return *expected_ - rhythm_.Lead();
}

void HandOver::RunPendingAhead() {
  Lock lock(mutex_);
  uiBusy_ = true;  // what arrives meanwhile needs no notification
  if (expected_ && !closed_) {
    const Clock::time_point ready = Clock::now();
    // A burst later than this is taken as the end of the rhythm (the file is done).
    const Clock::time_point giveUp =
        *expected_ +
        std::max<Clock::duration>(rhythm_.Interval() / 4, std::chrono::microseconds(200));
    expected_.reset();
    if (waiting_.empty()) {
      lock.unlock();
      SpinUntil([this] { return waitingCount_.load(std::memory_order_acquire) != 0; }, giveUp);
      lock.lock();
    }
    if (!waiting_.empty()) rhythm_.WokeUp(waiting_.front()->arrived - ready);
  }
  RunWaiting(lock);
}

void HandOver::RunWaiting(Lock& lock) {
  const auto sliceEnd = Clock::now() + kSlice;
  for (;;) {
    while (!waiting_.empty()) {
      Request* request = waiting_.front();
      waiting_.pop_front();
      waitingCount_.store(waiting_.size(), std::memory_order_release);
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
      Finish(request);
    }
    if (closed_ || Clock::now() > sliceEnd) break;
    // The next piece usually follows within microseconds: wait for it here rather than going
    // back through the event loop.
    lock.unlock();
    const bool more =
        SpinUntil([this] { return waitingCount_.load(std::memory_order_acquire) != 0; });
    lock.lock();
    if (!more && waiting_.empty()) break;
  }
  uiBusy_ = false;
  // Work that came in after the slice ended: come back for it after the event loop's turn.
  if (!waiting_.empty() && !closed_ && !notified_ && notify_) {
    notified_ = true;
    notify_();
  }
}

void HandOver::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  for (Request* request : waiting_) Finish(request);
  waiting_.clear();
  waitingCount_.store(0, std::memory_order_release);
}
