// The framework's form: a top-level window built from a form description (a Designer .ui file),
// with a message dispatch through which the shell's drop message (DropFiles.h) reaches its
// handler.
#pragma once

#include <QWidget>

#include "platform/qt/DropFiles.h"

class TForm : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  // Messages the form does not handle itself go here; a form's own message map overrides it.
  virtual void Dispatch(TMessage& message);

 protected:
  bool event(QEvent* event) override;  // a TMessageEvent goes to Dispatch
  void showEvent(QShowEvent* event) override;
};
