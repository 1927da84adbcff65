#include "platform/qt/Form.h"

#include "platform/desktop/LegacyWindowName.h"

void TForm::Dispatch(TMessage& message) {
  // Nobody took the drop: release it, as the default handling does.
  if (message.Msg == WM_DROPFILES) DragFinish(message.Drop);
}

bool TForm::event(QEvent* event) {
  if (event->type() != TMessageEvent::Kind()) return QWidget::event(event);
  Dispatch(static_cast<TMessageEvent*>(event)->message);
  return true;
}

void TForm::showEvent(QShowEvent* event) {
  // The caption as every window list reads it; a form's caption is fixed once it is built.
  WriteLegacyWindowName(this);
  QWidget::showEvent(event);
}
