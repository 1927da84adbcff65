// The comparison window: two digest texts, compared with or without regard to letter case.
#pragma once

#include <QPointer>

#include "platform/qt/Form.h"
#include "ui_frmMD5Cmp.h"

class TFormMD5Cmp : public TForm, public Ui::TFormMD5Cmp {
  Q_OBJECT
 public:
  explicit TFormMD5Cmp(QWidget* owner = nullptr);

  // Shows the window, placed where the window that drives it says: its frame right below
  // `above`'s (the main window's).
  void ShowBelow(QWidget* above);

 public slots:
  void btnCloseClick();
  void btnMD5CmpClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormShow();
  void FormClose();

  QPointer<QWidget> above_;
};

extern TFormMD5Cmp* FormMD5Cmp;
