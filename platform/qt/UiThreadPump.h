// Runs a HandOver's waiting work from the Qt event loop of the thread it was made on: when the
// hand-over asks for it, and, where work comes in a steady rhythm, just before the next piece
// is due (a timer with a microsecond deadline, which Qt's own timers do not have).
#pragma once

#include <QObject>
#include <memory>

#include "HandOver.h"

class QSocketNotifier;

class UiThreadPump : public QObject {
 public:
  // Makes `handOver` notify this object, which lives on the calling (UI) thread.
  UiThreadPump(std::shared_ptr<HandOver> handOver, QObject* parent);
  ~UiThreadPump() override;

 protected:
  void customEvent(QEvent* event) override;

 private:
  void WakeUpAhead();
  // Sets the timer for the hand-over's next rhythmic piece, or stops it.
  void ScheduleAhead();

  std::shared_ptr<HandOver> handOver_;
  int timer_ = -1;  // a timerfd, or -1 where the system has none
  QSocketNotifier* timerNotifier_ = nullptr;
};
