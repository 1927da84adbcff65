#include <gtest/gtest.h>

#include <QTest>
#include <QTextCursor>

#include "platform/narrowtext/NarrowText.h"
#include "tests/ui/GuiHelpers.h"

namespace {

using CompareWindow = WindowsFixture;

const QString kSameCaption = QString::fromUtf8("比较结果：√");
const QString kDifferentCaption = QString::fromUtf8("比较结果：×");

TEST_F(CompareWindow, ComparesTrimmedTextsWithOrWithoutCase) {
  const struct {
    const char *first, *second;
    bool caseSensitive, same;
  } cases[] = {
      {"", "", false, true},
      {"  D41D8CD98F00B204E9800998ECF8427E\t", "D41D8CD98F00B204E9800998ECF8427E", true, true},
      {"D41D8CD98F00B204E9800998ECF8427E", "d41d8cd98f00b204e9800998ecf8427e", false, true},
      {"D41D8CD98F00B204E9800998ECF8427E", "d41d8cd98f00b204e9800998ecf8427e", true, false},
      {"ABC", "AB C", false, false},
      {"\u3000ABC", "ABC", false, false},  // an ideographic blank is not trimmed
  };
  FormMain->mniMD5CMPClick();
  for (const auto& c : cases) {
    FormMD5Cmp->edtMD51->setText(QString::fromUtf8(c.first));
    FormMD5Cmp->edtMD52->setText(QString::fromUtf8(c.second));
    FormMD5Cmp->chkCaseSen->setChecked(c.caseSensitive);
    const SeenBox box = AnswerBox([] { FormMD5Cmp->btnMD5Cmp->click(); });
    if (c.same) {
      EXPECT_EQ(box.caption, kSameCaption) << c.first << " / " << c.second;
      EXPECT_EQ(box.text, QString::fromUtf8("两个MD5值完全相同"));
      EXPECT_EQ(box.icon, QMessageBox::Information);
    } else {
      EXPECT_EQ(box.caption, kDifferentCaption) << c.first << " / " << c.second;
      EXPECT_EQ(box.text, QString::fromUtf8("两个MD5值不相同"));
      EXPECT_EQ(box.icon, QMessageBox::Warning);
    }
    EXPECT_EQ(FormMD5Cmp->edtMD51->text(), QString::fromUtf8(c.first));  // fields are kept
  }
}

TEST_F(CompareWindow, OpensBelowTheMainWindowWithTheTrimmedSelection) {
  FormMain->AppendResultLine("900150983CD24FB0D6963F7D28E17F72   /tmp/abc");
  FormMain->FlushPendingChanges();
  QTextCursor cursor(FormMain->mmoMD5->document());
  cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);  // the line and its break
  FormMain->mmoMD5->setTextCursor(cursor);
  FormMain->move(40, 30);
  QApplication::processEvents();
  FormMain->mniMD5CMPClick();
  EXPECT_TRUE(FormMD5Cmp->isVisible());
  EXPECT_EQ(FormMD5Cmp->edtMD51->text(), "900150983CD24FB0D6963F7D28E17F72   /tmp/abc");
  const QRect main = FormMain->frameGeometry();
  EXPECT_EQ(FormMD5Cmp->pos(), QPoint(main.left(), main.top() + main.height()));
  EXPECT_EQ(FormMD5Cmp->size(), QSize(306, 140));
  EXPECT_TRUE(FormMD5Cmp->windowFlags() & Qt::WindowStaysOnTopHint);

  // Already open: choosing the item again replaces the text but does not move the window.
  const QPoint placed = FormMD5Cmp->pos();
  FormMain->move(200, 100);
  FormMain->mmoMD5->setTextCursor(QTextCursor(FormMain->mmoMD5->document()));
  FormMain->mniMD5CMPClick();
  EXPECT_EQ(FormMD5Cmp->pos(), placed);
  EXPECT_TRUE(FormMD5Cmp->edtMD51->text().isEmpty());

  // Closed and reopened: placed under the main window's new position, fields cleared.
  FormMD5Cmp->edtMD52->setText("x");
  FormMD5Cmp->chkCaseSen->setChecked(true);
  FormMD5Cmp->btnClose->click();
  EXPECT_FALSE(FormMD5Cmp->isVisible());
  EXPECT_TRUE(FormMD5Cmp->edtMD52->text().isEmpty());
  EXPECT_FALSE(FormMD5Cmp->chkCaseSen->isChecked());
  FormMain->mniMD5CMPClick();
  const QRect moved = FormMain->frameGeometry();
  EXPECT_EQ(FormMD5Cmp->pos(), QPoint(moved.left(), moved.top() + moved.height()));
}

}  // namespace
