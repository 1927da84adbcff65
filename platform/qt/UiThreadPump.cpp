#include "UiThreadPump.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <chrono>

namespace {
const QEvent::Type kRunPending = static_cast<QEvent::Type>(QEvent::registerEventType());
}

UiThreadPump::UiThreadPump(std::shared_ptr<HandOver> handOver, QObject* parent)
    : QObject(parent), handOver_(std::move(handOver)) {
  // The HandOver is closed before this object goes away, and it never notifies once closed.
  handOver_->SetNotifier([this] { QCoreApplication::postEvent(this, new QEvent(kRunPending)); });
  // steady_clock is CLOCK_MONOTONIC, so the hand-over's times serve as the deadlines as they are.
  static_assert(std::chrono::steady_clock::is_steady);
  timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (timer_ >= 0) {
    timerNotifier_ = new QSocketNotifier(timer_, QSocketNotifier::Read, this);
    connect(timerNotifier_, &QSocketNotifier::activated, this, &UiThreadPump::WakeUpAhead);
  }
}

UiThreadPump::~UiThreadPump() {
  delete timerNotifier_;
  if (timer_ >= 0) close(timer_);
}

void UiThreadPump::customEvent(QEvent* event) {
  if (event->type() != kRunPending) return;
  handOver_->RunPending();
  ScheduleAhead();
}

void UiThreadPump::WakeUpAhead() {
  uint64_t expirations;
  if (read(timer_, &expirations, sizeof expirations) < 0) return;  // stopped meanwhile
  handOver_->RunPendingAhead();
  ScheduleAhead();
}

void UiThreadPump::ScheduleAhead() {
  if (timer_ < 0) return;
  itimerspec deadline{};  // all zero stops the timer
  if (const auto at = handOver_->NextWakeUp()) {
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(at->time_since_epoch());
    deadline.it_value.tv_sec = static_cast<time_t>(since.count() / 1000000000);
    deadline.it_value.tv_nsec = static_cast<long>(since.count() % 1000000000);
    if (deadline.it_value.tv_sec == 0 && deadline.it_value.tv_nsec == 0)
      deadline.it_value.tv_nsec = 1;
  }
  timerfd_settime(timer_, TFD_TIMER_ABSTIME, &deadline, nullptr);
}
