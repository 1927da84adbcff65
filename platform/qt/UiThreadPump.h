// Runs a HandOver's waiting work from the Qt event loop of the thread it was made on, when the
// hand-over asks for it.
#pragma once

#include <QObject>
#include <memory>

#include "platform/handover/HandOver.h"

class UiThreadPump : public QObject {
 public:
  // Makes `handOver` notify this object, which lives on the calling (UI) thread.
  UiThreadPump(std::shared_ptr<HandOver> handOver, QObject* parent);

 protected:
  void customEvent(QEvent* event) override;

 private:
  std::shared_ptr<HandOver> handOver_;
};
