#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "tests/ui/GuiHelpers.h"
#include "ui/FormStyle.h"

namespace {

using WindowText = WindowsFixture;

// The room a control leaves for its caption, in pixels, and the caption.
struct Caption {
  QWidget* control;
  QString text;
  int room;
};

std::vector<Caption> CaptionsOf(QWidget* form) {
  std::vector<Caption> captions;
  for (auto* label : form->findChildren<QLabel*>()) {
    captions.push_back({label, label->text(), label->contentsRect().width()});
  }
  for (auto* button : form->findChildren<QPushButton*>()) {
    const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
    captions.push_back({button, button->text(), button->width() - 2 * margin});
  }
  for (auto* box : form->findChildren<QCheckBox*>()) {
    QStyle* style = box->style();
    const int indicator = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                          style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
    captions.push_back({box, box->text(), box->width() - indicator});
  }
  for (auto* group : form->findChildren<QGroupBox*>()) {
    captions.push_back({group, group->title(), group->width()});
  }
  return captions;
}

TEST_F(WindowText, EveryCaptionFitsItsControlInItsOwnFont) {
  FormMain->mniMD5CMPClick();
  int checked = 0;
  for (QWidget* form : {static_cast<QWidget*>(FormMain), static_cast<QWidget*>(FormMD5Cmp)}) {
    for (const Caption& caption : CaptionsOf(form)) {
      const int width = QFontMetrics(caption.control->font()).horizontalAdvance(caption.text);
      EXPECT_LE(width, caption.room)
          << caption.control->objectName().toStdString() << " \"" << caption.text.toStdString()
          << "\" in " << QFontInfo(caption.control->font()).family().toStdString();
      ++checked;
    }
  }
  EXPECT_EQ(checked, 4 + 3 + 2 + 1);  // labels, buttons, group boxes, the check box
}

TEST_F(WindowText, TheLinesFitTheTwelvePixelLabels) {
  for (auto* label : FormMain->findChildren<QLabel*>() + FormMD5Cmp->findChildren<QLabel*>()) {
    ASSERT_EQ(label->height(), 12) << label->objectName().toStdString();
    EXPECT_LE(QFontMetrics(label->font()).height(), label->height())
        << label->objectName().toStdString() << " in "
        << QFontInfo(label->font()).family().toStdString();
  }
}

TEST_F(WindowText, TheSongFaceIsAskedForAndItsSubstituteHasItsMetrics) {
  const QFont font = FormMD5Cmp->Label1->font();
  EXPECT_EQ(font.family(), QString::fromUtf8("宋体"));
  EXPECT_EQ(font.pixelSize(), 12);
  const QFontMetrics metrics(font);
  // Half-width Latin letters and digits, full-width Han characters.
  EXPECT_EQ(metrics.horizontalAdvance("M"), 6);
  EXPECT_EQ(metrics.horizontalAdvance("5"), 6);
  EXPECT_EQ(metrics.horizontalAdvance(QString::fromUtf8("值")), 12);
  if (!QFontDatabase::hasFamily(QString::fromUtf8("宋体"))) {
    // The same face as asked for by name (whose family name fontconfig gives in the locale's
    // language).
    EXPECT_EQ(QFontInfo(font).family(), QFontInfo(QFont(SongSubstituteFamily())).family());
  }
}

}  // namespace
