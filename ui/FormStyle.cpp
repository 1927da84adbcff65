#include "FormStyle.h"

#include <QFont>
#include <QPalette>

void ApplyFixedToolWindowStyle(QWidget* form, Qt::WindowFlags titleBarButtons) {
  QFont font(QString::fromUtf8("宋体"));
  font.setPixelSize(12);
  form->setFont(font);
  QPalette palette = form->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Button));
  palette.setColor(QPalette::WindowText, palette.color(QPalette::WindowText));
  form->setPalette(palette);
  form->setAutoFillBackground(true);
  form->setFixedSize(form->size());
  form->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                       Qt::WindowStaysOnTopHint | titleBarButtons);
}
