// The check's verdict box: its words, its counts after a real check through the main window, and
// its size on the screen at the scale the test runs in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QLabel>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/narrowtext/NarrowText.h"
#include "tests/support/ReferenceMd5.h"
#include "tests/support/TempDir.h"
#include "tests/ui/GuiHelpers.h"
#include "ui/CheckVerdictBox.h"
#include "ui/CheckVerdictText.h"
#include "ui/ReadChecksumFiles.h"

namespace {

std::string Lower(std::string hex) {
  for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return hex;
}

NamedCount Named(std::vector<std::string> names) {
  NamedCount named;
  for (const std::string& name : names) named.Add(name);
  return named;
}

std::string Same(const std::string& name) {
  return name;
}

TEST(CheckVerdictText, CountsEachFollowedByItsNamesWithinOneScreenful) {
  CheckVerdict verdict;
  verdict.listed = 9;
  verdict.matched = 4;
  verdict.differ = Named({"d1", "d2"});
  verdict.unreadable = Named({"u1", "u2"});
  verdict.notFound = Named({"n1"});
  verdict.notUnderstood = 2;
  verdict.refused = {{"/x.md5", ChecksumFileProblem::Folder}};
  EXPECT_EQ(CheckVerdictText(verdict, 3, Same),
            narrow::FromUtf8("MD5值相符：4 个文件\n"
                             "MD5值不相符：2 个文件\n    d1\n    d2\n"
                             "无法读取：2 个文件\n    u1\n    ……另有 1 个\n"
                             "未找到：1 个文件\n    ……另有 1 个\n"
                             "无法识别的行：2 行\n"
                             "无法读取的校验文件：1 个\n    ……另有 1 个"));
  EXPECT_EQ(CheckVerdictCaption(verdict), narrow::FromUtf8("校验结果：×"));
}

TEST(CheckVerdictText, AllMatchedIsOneLineAndATick) {
  CheckVerdict verdict;
  verdict.listed = verdict.matched = 3;
  EXPECT_EQ(CheckVerdictText(verdict, 10, Same), narrow::FromUtf8("MD5值相符：3 个文件"));
  EXPECT_EQ(CheckVerdictCaption(verdict), narrow::FromUtf8("校验结果：√"));
  verdict.refused = {{"/gone.md5", ChecksumFileProblem::Missing}};
  EXPECT_EQ(
      CheckVerdictText(verdict, 10, Same),
      narrow::FromUtf8("MD5值相符：3 个文件\n无法读取的校验文件：1 个\n    /gone.md5（不存在）"));
  EXPECT_EQ(CheckVerdictCaption(verdict), narrow::FromUtf8("校验结果：×"));
  EXPECT_EQ(CheckVerdictCaption(CheckVerdict{}), narrow::FromUtf8("校验结果：×"));  // none listed
}

struct ShownBox {
  bool seen = false;
  QString caption, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QSize size;
  QRect available;
  qreal scale = 0;
  bool textFits = false;
  int labelHeight = 0, lineSpacing = 0;
};

// Runs the event loop until a message box opens, notes it and clicks OK.
ShownBox AnswerNextBox(const std::function<void()>& start) {
  ShownBox shown;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    auto* label = box->findChild<QLabel*>("qt_msgbox_label");
    shown = {true,
             box->windowTitle(),
             box->text(),
             box->icon(),
             box->frameGeometry().size(),
             box->screen()->availableGeometry(),
             box->devicePixelRatio(),
             false};
    if (label) {
      shown.labelHeight = label->height();
      shown.lineSpacing = label->fontMetrics().lineSpacing();
      shown.textFits = label->wordWrap() ? label->heightForWidth(label->width()) <= label->height()
                                         : label->sizeHint().width() <= label->width() &&
                                               label->sizeHint().height() <= label->height();
    }
    box->button(QMessageBox::Ok)->click();
  });
  poll.start();
  start();
  ProcessUntil([&] { return shown.seen; });
  return shown;
}

class CheckThroughTheWindow : public WindowsFixture {};

TEST_F(CheckThroughTheWindow, TheBoxCountsWhatTheListedFilesGaveAfterTheLastOne) {
  TempDir dir;
  const std::string a = dir.Write("a", "alpha"), b = dir.Write("b", "beta");
  const std::string sums = dir.Write(
      "MD5SUMS", Lower(ReferenceMd5Hex("alpha")) + "  a\n" + "MD5 (b) = " + ReferenceMd5Hex("x") +
                     "\n" + ReferenceMd5Hex("alpha") + "  missing\nnot a line\n" +
                     ReferenceMd5Hex("beta") + "   " + b + "\n");
  const ShownBox box = AnswerNextBox([&] { FormMain->QueueCheck(ReadChecksumFiles({sums})); });
  ASSERT_TRUE(box.seen);
  EXPECT_EQ(box.caption, QString::fromUtf8("校验结果：×"));
  EXPECT_EQ(box.icon, QMessageBox::Warning);
  EXPECT_EQ(box.text, QString::fromUtf8("MD5值相符：2 个文件\n"
                                        "MD5值不相符：1 个文件\n    b\n"
                                        "未找到：1 个文件\n    missing\n"
                                        "无法识别的行：1 行"));
  // Behind the box, the list already holds the line of every listed file digested.
  EXPECT_EQ(ResultLines(),
            (QStringList{QString::fromStdString(ReferenceMd5Hex("alpha") + "   " + a),
                         QString::fromStdString(ReferenceMd5Hex("beta") + "   " + b),
                         QString::fromStdString(ReferenceMd5Hex("beta") + "   " + b)}));
}

TEST_F(CheckThroughTheWindow, AllMatchedIsTheInformationBox) {
  TempDir dir;
  dir.Write("a", "alpha");
  const std::string sums = dir.Write("a.md5", Lower(ReferenceMd5Hex("alpha")) + " *a\r\n");
  const ShownBox box = AnswerNextBox([&] { FormMain->QueueCheck(ReadChecksumFiles({sums})); });
  ASSERT_TRUE(box.seen);
  EXPECT_EQ(box.caption, QString::fromUtf8("校验结果：√"));
  EXPECT_EQ(box.icon, QMessageBox::Information);
  EXPECT_EQ(box.text, QString::fromUtf8("MD5值相符：1 个文件"));
}

TEST_F(CheckThroughTheWindow, AReaderOfTheVerdictsThatHasGoneEndsNothing) {
  TempDir dir;
  std::string lines;
  for (int i = 0; i < 100; ++i) lines += Lower(ReferenceMd5Hex("alpha")) + "  a\n";
  dir.Write("a", "alpha");
  const std::string sums = dir.Write("MD5SUMS", lines);
  // Standard output a pipe whose reader has closed it, as after `sumvane --check F | head -1`.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  std::fflush(stdout);
  const int savedOutput = dup(STDOUT_FILENO);
  dup2(ends[1], STDOUT_FILENO);
  close(ends[1]);
  const ShownBox box = AnswerNextBox([&] { FormMain->QueueCheck(ReadChecksumFiles({sums})); });
  std::fflush(stdout);
  dup2(savedOutput, STDOUT_FILENO);
  close(savedOutput);
  clearerr(stdout);
  ASSERT_TRUE(box.seen);
  EXPECT_EQ(box.text, QString::fromUtf8("MD5值相符：100 个文件"));
}

TEST_F(CheckThroughTheWindow, AChecksumFileThatIsNoFileIsAnsweredAtOnce) {
  TempDir dir;
  const ShownBox box =
      AnswerNextBox([&] { FormMain->QueueCheck(ReadChecksumFiles({dir.path().string()})); });
  ASSERT_TRUE(box.seen);
  EXPECT_EQ(box.text, QString::fromUtf8("MD5值相符：0 个文件\n无法读取的校验文件：1 个\n    ") +
                          QString::fromStdString(dir.path().string()) +
                          QString::fromUtf8("（是文件夹）"));
  EXPECT_EQ(FormMain->lstPendingFiles->Appended(), 0u);
}

// Run by ctest once at each scale (QT_SCALE_FACTOR) on a screen of 1280 x 800 pixels, as
// ui.CheckVerdictBoxScaled.FitsItsTextOnTheScreen.<scale>x.
TEST(CheckVerdictBoxScaled, FitsItsTextOnTheScreen) {
  const char* scale = std::getenv("QT_SCALE_FACTOR");
  ASSERT_NE(scale, nullptr) << "run at a scale: QT_SCALE_FACTOR";
  CheckVerdict verdict;
  verdict.listed = 5000;
  verdict.matched = 17;
  const std::string longName = "/srv/mirror/" + std::string(300, 'x') + "/payload.iso";
  for (int i = 0; i < 4980; ++i) verdict.notFound.Add(longName + std::to_string(i));
  for (int i = 0; i < 3; ++i) verdict.differ.Add("differ" + std::to_string(i));
  verdict.notUnderstood = 7;
  verdict.refused = {{longName, ChecksumFileProblem::TooLarge}};
  const ShownBox box = AnswerNextBox([&] { ShowCheckVerdictBox(verdict); });
  ASSERT_TRUE(box.seen);
  EXPECT_DOUBLE_EQ(box.scale, std::atof(scale));
  EXPECT_NEAR(box.available.width() * box.scale, 1280, 2);  // in device pixels
  EXPECT_TRUE(box.textFits);
  // Every line on one line of the box: no name wraps.
  EXPECT_LE(box.labelHeight, (box.text.count('\n') + 2) * box.lineSpacing);
  EXPECT_LE(box.size.width(), box.available.width());
  EXPECT_LE(box.size.height(), box.available.height());
  EXPECT_TRUE(box.text.contains(QString::fromUtf8("……另有 ")));
  // Each name on its one line: cut in the middle, its end still there.
  EXPECT_TRUE(box.text.contains(QString::fromUtf8("…")));
  EXPECT_TRUE(box.text.contains("payload.iso0")) << box.text.toStdString();
}

}  // namespace
