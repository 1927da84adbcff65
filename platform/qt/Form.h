// The framework's form: a top-level window built from a form description (a Designer .ui file),
// with a message dispatch through which the shell's drop message reaches its handler.
#pragma once

#include <QWidget>

struct DropHandle;
using HDROP = DropHandle*;

// The shell's "files were dropped" message.
inline constexpr unsigned WM_DROPFILES = 0x0233;

struct TMessage {
  unsigned Msg = 0;
  HDROP Drop = nullptr;
};

class TForm : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  // Messages the form does not handle itself go here; a form's own message map overrides it.
  virtual void Dispatch(TMessage& message);

 protected:
  void showEvent(QShowEvent* event) override;
};
