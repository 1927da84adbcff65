#include "platform/handover/HandOver.h"

#include <sched.h>

#include <cstdio>
#include <cstdlib>

namespace {

using Clock = HandOver::Clock;

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Spins until `ready` holds or `deadline` has passed; returns whether it holds. Where the thread
// it waits for last ran on this one's CPU (a single core, or a machine whose other cores are
// taken by other work), that thread cannot run while this one spins, so there it yields each
// time round; elsewhere it never does: a yield is a system call, and it hands the core to any
// other program's thread, for longer than the whole hand-over should take. Each side notes its
// CPU in `mine` as it goes, for the other's look (HandOverTuning.h has what this measured).
template <class Ready>
bool SpinUntil(Ready ready, Clock::time_point deadline, std::atomic<int>& mine,
               const std::atomic<int>& theirs) {
  for (unsigned i = 1;; ++i) {
    if (ready()) return true;
    CpuRelax();
    if (i % 64 == 0) {
      if (Clock::now() > deadline) return false;
      const int cpu = sched_getcpu();
      mine.store(cpu, std::memory_order_relaxed);
      if (cpu == theirs.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
  }
}

}  // namespace

void HandOver::CheckUiThread() {
  if constexpr (kChecksUiThread) {
    const std::thread::id self = std::this_thread::get_id();
    std::thread::id owner{};
    if (uiThreadId_.compare_exchange_strong(owner, self, std::memory_order_relaxed) ||
        owner == self) {
      return;
    }
    std::fputs("HandOver: a call for the UI thread alone came from another thread\n", stderr);
    std::abort();
  }
}

void HandOver::SetNotifier(std::function<void()> notify) {
  notify_ = std::move(notify);
}

bool HandOver::Run(const std::function<void()>& work) {
  Request request{&work};
  // From the look at closed_ to the notification this worker counts as arriving, so that Close
  // can wait until no worker is left between the two.
  arriving_.fetch_add(1);
  if (closed_.load()) {
    arriving_.fetch_sub(1);
    return false;
  }
  Push(&request);
  waitingCount_.fetch_add(1);
  // Either this sees the UI thread about to sleep, or the UI thread sees this piece before it
  // does (RunWaiting's last look): one of the two notifies.
  if (!uiBusy_.load() && !notified_.exchange(true) && notify_) notify_();
  arriving_.fetch_sub(1);

  const auto done = [&] { return request.done.load(std::memory_order_acquire); };
  workerCpu_.store(sched_getcpu(), std::memory_order_relaxed);
  bool answered = SpinUntil(done, Clock::now() + tuning_.spin, workerCpu_, uiCpu_);
  if (!answered) {
    // While the UI thread is working through hand-overs it gets to this one soon, and sleeping
    // would only add two wake-ups; once it has gone back to its event loop, sleep.
    SpinUntil([&] { return done() || !uiBusy_.load(std::memory_order_acquire); },
              Clock::now() + tuning_.slice, workerCpu_, uiCpu_);
    answered = done();
  }
  if (!answered) {
    std::unique_lock lock(sleepMutex_);
    request.sleeping = true;
    finished_.wait(lock, [&] { return request.done.load(std::memory_order_acquire); });
    wokenWorkers_.fetch_sub(1, std::memory_order_relaxed);  // running again
  }
  if (request.error) std::rethrow_exception(request.error);
  return request.ran;
}

void HandOver::Push(Request* request) {
  queue_.Push(request);
}

HandOver::Request* HandOver::TakeNext() {
  auto* request = static_cast<Request*>(queue_.Pop());
  if (request == nullptr) return nullptr;
  waitingCount_.fetch_sub(1, std::memory_order_relaxed);
  return request;
}

void HandOver::Finish(Request* request, bool ran) {
  request->ran = ran;
  bool sleeping;
  {
    // Under the lock the worker takes to go to sleep, so one that has just decided to is woken.
    std::lock_guard lock(sleepMutex_);
    sleeping = request->sleeping;
    if (sleeping) wokenWorkers_.fetch_add(1, std::memory_order_relaxed);
    request->done.store(true, std::memory_order_release);
  }
  // `request` may be gone now; the condition variable is ours.
  if (sleeping) finished_.notify_all();
}

void HandOver::RunPending() {
  CheckUiThread();
  notified_.store(false);
  uiCpu_.store(sched_getcpu(), std::memory_order_relaxed);
  uiBusy_.store(true);
  RunWaiting();
}

void HandOver::RunWaiting() {
  const auto sliceEnd = Clock::now() + tuning_.slice;
  bool sliceOver = false;
  for (;;) {
    // Several workers can keep the queue from ever running dry: the slice is looked at after
    // each piece, not only once the queue is empty.
    while (!sliceOver) {
      Request* request = TakeNext();
      if (request == nullptr) break;
      if (closed_.load(std::memory_order_relaxed)) {
        Finish(request, false);
        continue;
      }
      try {
        (*request->work)();
      } catch (...) {
        request->error = std::current_exception();
      }
      Finish(request, true);
      sliceOver = Clock::now() > sliceEnd;
    }
    if (sliceOver || closed_.load(std::memory_order_relaxed) || Clock::now() > sliceEnd) break;
    if (!WaitForNextPiece(sliceEnd)) break;
  }
  uiBusy_.store(false);
  // A piece that came after the last look, or after the slice ended: come back for it after the
  // event loop's turn.
  if (waitingCount_.load() != 0 && !closed_.load(std::memory_order_relaxed) &&
      !notified_.exchange(true) && notify_) {
    notify_();
  }
}

bool HandOver::WaitForNextPiece(Clock::time_point sliceEnd) {
  const auto pieceWaiting = [this] { return waitingCount_.load(std::memory_order_acquire) != 0; };
  for (;;) {
    // The next piece usually follows within microseconds: wait for it here rather than going
    // back through the event loop. A worker woken from its sleep hands over its next piece only
    // once it runs again, and waking can take longer than the spin: had this thread given up by
    // then, that piece would have to wake it in turn (on a VM whose wake-ups took 35-100 us, the
    // two went on waking each other piece after piece). So while such a worker is on its way
    // back, the wait lasts until it runs, and the spin counts from then.
    const bool waking = tuning_.waitForWoken && wokenWorkers_.load(std::memory_order_relaxed) != 0;
    const bool ended = SpinUntil(
        [&] {
          return pieceWaiting() || (waking && wokenWorkers_.load(std::memory_order_relaxed) == 0);
        },
        waking ? sliceEnd : Clock::now() + tuning_.uiSpin, uiCpu_, workerCpu_);
    if (pieceWaiting()) return true;
    if (!ended || !waking) return false;
  }
}

void HandOver::Close() {
  CheckUiThread();
  closed_.store(true);
  // Workers past their look at closed_ are still pushing or notifying: let them finish, so that
  // none is left in the queue unanswered, or calls the notifier after this returns.
  while (arriving_.load() != 0) std::this_thread::yield();
  while (waitingCount_.load() != 0) {
    if (Request* request = TakeNext()) {
      Finish(request, false);
    } else {
      CpuRelax();  // a push half done
    }
  }
}
