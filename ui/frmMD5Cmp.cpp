#include "ui/frmMD5Cmp.h"

#include <QCloseEvent>
#include <QShowEvent>

#include "digest/DigestText.h"
#include "platform/desktop/TitleBar.h"
#include "platform/desktop/WindowFrame.h"
#include "platform/narrowtext/NarrowText.h"
#include "platform/qt/Application.h"
#include "platform/qt/QtNarrow.h"
#include "ui/FormStyle.h"

TFormMD5Cmp* FormMD5Cmp = nullptr;

TFormMD5Cmp::TFormMD5Cmp(QWidget* owner) : TForm(owner) {
  setupUi(this);
  ApplyFixedToolWindowStyle(this, {});
  OfferOnlyClose(this);
  connect(btnMD5Cmp, &QPushButton::clicked, this, &TFormMD5Cmp::btnMD5CmpClick);
  connect(btnClose, &QPushButton::clicked, this, &TFormMD5Cmp::btnCloseClick);
}

void TFormMD5Cmp::ShowBelow(QWidget* above) {
  above_ = above;
  show();
}

void TFormMD5Cmp::showEvent(QShowEvent* event) {
  // Only the change from hidden to shown, not a window system's own re-show.
  if (!event->spontaneous()) FormShow();
  TForm::showEvent(event);
}

void TFormMD5Cmp::closeEvent(QCloseEvent* event) {
  FormClose();
  TForm::closeEvent(event);  // accepted: the window hides, it is not destroyed
}

void TFormMD5Cmp::FormShow() {
  // Frame below frame: placed by its client area, its title bar would cover the main window.
  if (above_) PlaceFrameBelow(this, above_);
}

void TFormMD5Cmp::FormClose() {
  edtMD51->setText(QString());
  edtMD52->setText(QString());
  chkCaseSen->setChecked(false);
}

void TFormMD5Cmp::btnCloseClick() {
  close();
}

void TFormMD5Cmp::btnMD5CmpClick() {
  if (SameDigestText(ToNarrow(edtMD51->text()), ToNarrow(edtMD52->text()),
                     chkCaseSen->isChecked())) {
    Application->MessageBox(narrow::FromUtf8("两个MD5值完全相同"), narrow::FromUtf8("比较结果：√"),
                            TApplication::Icon::Information);
  } else {
    Application->MessageBox(narrow::FromUtf8("两个MD5值不相同"), narrow::FromUtf8("比较结果：×"),
                            TApplication::Icon::Warning);
  }
}
