// Runs an action at most once per interval however often it is asked for: the first request
// after a quiet interval runs it at once (leading edge), and all requests made within an interval
// run it once more at the interval's end (trailing edge). Used where painting every change would
// cost more than the change itself: the eye follows no more than about 25 paints a second anyway.
// A request still waiting when the throttle is destroyed is dropped: its owner is going away.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>

class Throttle : public QObject {
  Q_OBJECT
 public:
  Throttle(std::chrono::milliseconds interval, QObject* parent);

  void Request();
  // Runs the action now if a request is waiting for the interval's end.
  void Flush();
  bool Pending() const { return pending_; }

 signals:
  void Triggered();

 private:
  void IntervalEnded();

  QTimer timer_;
  bool pending_ = false;
};
