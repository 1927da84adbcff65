#include "platform/qt/Throttle.h"

Throttle::Throttle(std::chrono::milliseconds interval, QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  timer_.setInterval(interval);
  connect(&timer_, &QTimer::timeout, this, &Throttle::IntervalEnded);
}

void Throttle::Request() {
  if (timer_.isActive()) {
    pending_ = true;
    return;
  }
  timer_.start();
  emit Triggered();
}

void Throttle::Flush() {
  if (!pending_) return;
  pending_ = false;
  emit Triggered();
}

void Throttle::IntervalEnded() {
  if (!pending_) return;
  // Another interval follows, so a steady stream of requests runs the action once per interval.
  pending_ = false;
  timer_.start();
  emit Triggered();
}
