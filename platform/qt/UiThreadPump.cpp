#include "platform/qt/UiThreadPump.h"

#include <QCoreApplication>
#include <QEvent>

namespace {
const QEvent::Type kRunPending = static_cast<QEvent::Type>(QEvent::registerEventType());
}

UiThreadPump::UiThreadPump(std::shared_ptr<HandOver> handOver, QObject* parent)
    : QObject(parent), handOver_(std::move(handOver)) {
  // The HandOver is closed before this object goes away, and it never notifies once closed.
  handOver_->SetNotifier([this] { QCoreApplication::postEvent(this, new QEvent(kRunPending)); });
}

void UiThreadPump::customEvent(QEvent* event) {
  if (event->type() == kRunPending) handOver_->RunPending();
}
