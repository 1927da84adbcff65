#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QTest>
#include <QTextCursor>
#include <filesystem>

#include "digest/Xmd5.h"
#include "platform/core/Exceptions.h"
#include "platform/narrowtext/NarrowText.h"
#include "platform/qt/QtNarrow.h"
#include "tests/support/ReferenceMd5.h"
#include "tests/support/TempDir.h"
#include "tests/ui/GuiHelpers.h"

namespace {

using MainWindow = WindowsFixture;

QString Line(const std::string& content, const std::string& subject) {
  return QString::fromStdString(ReferenceMd5Hex(content)) + "   " + FromNarrow(subject);
}

TEST_F(MainWindow, StartsEmptyAndShowsOnlyItself) {
  EXPECT_TRUE(FormMain->isVisible());
  EXPECT_FALSE(FormMD5Cmp->isVisible());
  EXPECT_EQ(FormMain->windowTitle().left(26), "Sumvane! 2.0 Build 070208 ");
  EXPECT_EQ(FormMain->size(), QSize(585, 318));
  EXPECT_EQ(FormMain->minimumSize(), FormMain->maximumSize());
  const Qt::WindowFlags flags = FormMain->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(FormMain->font().family(), QString::fromUtf8("宋体"));
  EXPECT_EQ(FormMain->font().pixelSize(), 12);
  EXPECT_TRUE(FormMain->mmoMD5->toPlainText().isEmpty());
  EXPECT_TRUE(FormMain->mmoMD5->isReadOnly());
  EXPECT_TRUE(FormMain->edtMD5FileName->text().isEmpty());
  EXPECT_TRUE(FormMain->edtMD5String->text().isEmpty());
  EXPECT_TRUE(FormMain->stBarMain->currentMessage().isEmpty());
  EXPECT_EQ(FormMain->pbMD5Process->value(), 0);
  EXPECT_EQ(FormMain->focusWidget(), FormMain->mmoMD5);
  EXPECT_EQ(FormMain->mmoMD5->geometry(), QRect(8, 160, 569, 137));
  EXPECT_EQ(FormMain->btnMD5StrCompute->text(), QString::fromUtf8("计算"));
}

// A screen reader announces the results list by what it holds, not by the window's title.
TEST_F(MainWindow, TheResultsListIsNamedForWhatItHolds) {
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(FormMain->mmoMD5);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->text(QAccessible::Name), QString::fromUtf8("MD5计算结果"));
  EXPECT_NE(list->text(QAccessible::Name), FormMain->windowTitle());
}

TEST_F(MainWindow, DroppedFilesAreDigestedInDropOrder) {
  TempDir dir;
  const std::string a = dir.Write("a.txt", "alpha"), b = dir.Write("b.bin", ""),
                    c = dir.Write("c", PatternBytes(FileChunkSize + 1));
  // Over the text field: the drop goes to the queue, not into the field as text.
  const QPoint overTextField = FormMain->edtMD5String->mapTo(FormMain, QPoint(10, 10));
  ASSERT_TRUE(DropOnto(FormMain, UriListOf({a, b, c, a}), overTextField));
  EXPECT_EQ(FormMain->stBarMain->currentMessage(), QString::fromUtf8("待处理文件数：3"));
  ASSERT_TRUE(WaitForLines(4));
  EXPECT_EQ(ResultLines(),
            (QStringList{Line("alpha", a), Line("", b), Line(PatternBytes(FileChunkSize + 1), c),
                         Line("alpha", a)}));
  EXPECT_TRUE(FormMain->edtMD5FileName->text().isEmpty());
  EXPECT_TRUE(FormMain->edtMD5String->text().isEmpty());
  EXPECT_EQ(FormMain->pbMD5Process->value(), FormMain->pbMD5Process->maximum());
}

// A file's progress as DigestFile reports it: a maximum of whole chunks, then one step per chunk
// read, so a last part chunk steps past the maximum. When the window's update comes only after
// the last step (updates are coalesced), the bar must still end full: QProgressBar ignores a
// value past its maximum.
TEST_F(MainWindow, ProgressStepsPastTheMaximumLeaveTheBarFull) {
  struct Case {
    const char* file;
    int32_t maximum, steps;
  };
  for (const Case& c : {Case{"one and a half chunks", 1, 2}, Case{"two and a half chunks", 2, 3},
                        Case{"half a chunk", 1, 1}}) {
    FormMain->SetProgressMax(c.maximum);
    FormMain->SetProgressPosition(0);
    for (int32_t step = 0; step < c.steps; ++step) FormMain->StepProgress(1);
    FormMain->FlushPendingChanges();
    EXPECT_EQ(FormMain->pbMD5Process->maximum(), c.maximum) << c.file;
    EXPECT_EQ(FormMain->pbMD5Process->value(), c.maximum) << c.file;
  }
}

TEST_F(MainWindow, FileNamedInAnotherEncodingIsStillDigested) {
  TempDir dir;
  const std::string gbkName = dir.Write("\xD6\xD0\xCE\xC4.txt", "gbk");
  ASSERT_TRUE(DropOnto(FormMain, UriListOf({gbkName}), QPoint(300, 200)));
  ASSERT_TRUE(WaitForLines(1));
  EXPECT_EQ(ResultLines(), QStringList{Line("gbk", gbkName)});
}

TEST_F(MainWindow, DragsWithoutLocalFilesAreNotTaken) {
  EXPECT_FALSE(DropOnto(FormMain, "https://example.org/file\r\n", QPoint(300, 200)));
  QApplication::processEvents();
  EXPECT_TRUE(FormMain->stBarMain->currentMessage().isEmpty());
}

// A drag source's data, counted each time the window fetches it (from a real source, each
// fetch is a transfer of the whole list between the processes).
class CountingMimeData : public QMimeData {
 public:
  explicit CountingMimeData(QByteArray uriList) : uriList_(std::move(uriList)) {}
  QStringList formats() const override { return {"text/uri-list", "text/plain"}; }
  int fetches = 0;

 protected:
  QVariant retrieveData(const QString& format, QMetaType) const override {
    ++const_cast<CountingMimeData*>(this)->fetches;
    return format == "text/uri-list" ? QVariant(uriList_) : QVariant();
  }

 private:
  QByteArray uriList_;
};

TEST_F(MainWindow, ADropsListIsFetchedOnceAtTheDropAndNotWhileDragging) {
  TempDir dir;
  const std::string a = dir.Write("a.txt", "alpha");
  CountingMimeData data(UriListOf({a}));
  QWindow* target = FormMain->windowHandle();
  // Across the results list and the text field, as a drag crosses the window.
  const QPoint overList(300, 200), overText = FormMain->edtMD5String->mapTo(FormMain, QPoint(5, 5));
  QDragEnterEvent enter(overList, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  EXPECT_TRUE(enter.isAccepted());
  for (const QPoint& at : {overList, overText, overList}) {
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    EXPECT_TRUE(move.isAccepted());
  }
  EXPECT_EQ(data.fetches, 0);
  QDropEvent drop(QPointF(overList), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(data.fetches, 1);
  ASSERT_TRUE(WaitForLines(1));
  EXPECT_EQ(ResultLines(), QStringList{Line("alpha", a)});
  EXPECT_TRUE(FormMain->edtMD5String->text().isEmpty());
}

// The command line's files go the drop's way: the same count at once, the same lines in their
// order, nothing for a folder or a missing file.
TEST_F(MainWindow, QueuedFilesAreDigestedAsADropsAre) {
  TempDir dir;
  const std::string a = dir.Write("a.txt", "alpha"), b = dir.Write("b b", "");
  const std::string folder = dir.path().string(), missing = folder + "/missing";
  FormMain->QueueFiles({b, folder, a, missing, b});
  EXPECT_EQ(FormMain->stBarMain->currentMessage(), QString::fromUtf8("待处理文件数：4"));
  ASSERT_TRUE(WaitForLines(3));
  EXPECT_EQ(ResultLines(), (QStringList{Line("", b), Line("alpha", a), Line("", b)}));
  EXPECT_TRUE(FormMain->edtMD5FileName->text().isEmpty());
}

TEST_F(MainWindow, ComputeDigestsTheTypedTextAsNarrowBytes) {
  const std::vector<std::string> texts = {"", "  blanks  ", "测试"};
  for (const auto& utf8 : texts) {
    FormMain->edtMD5String->setText(QString::fromStdString(utf8));
    const int before = ResultLines().size();
    QTest::mouseClick(FormMain->btnMD5StrCompute, Qt::LeftButton);
    // The worker reads the field itself: wait for it before typing the next text.
    ASSERT_TRUE(ProcessUntil([&] { return ResultLines().size() == before + 1; }));
  }
  // The text worker digests the bytes of the locale's charset: two per Chinese character
  // under GBK, three under UTF-8.
  QStringList expected;
  for (const auto& utf8 : texts) expected << Line(narrow::FromUtf8(utf8), narrow::FromUtf8(utf8));
  EXPECT_EQ(ResultLines(), expected);
  if (narrow::Codeset() == "GBK") {
    EXPECT_TRUE(ResultLines()[2].startsWith("FF13F7F55F7154F6984D9A26D8A317F9   "));
  } else if (narrow::Codeset() == "UTF-8") {
    EXPECT_TRUE(ResultLines()[2].startsWith("DB06C78D1E24CF708A14CE81C9B617EC   "));
  }
  EXPECT_EQ(ResultLines()[0], "D41D8CD98F00B204E9800998ECF8427E   ");
}

TEST_F(MainWindow, EnterInTheTextFieldStartsNothing) {
  FormMain->edtMD5String->setText("abc");
  FormMain->edtMD5String->setFocus();
  QTest::keyClick(FormMain->edtMD5String, Qt::Key_Return);
  EXPECT_FALSE(ProcessUntil([] { return !ResultLines().isEmpty(); }, 200));
}

TEST_F(MainWindow, CopyPutsExactlyTheSelectionOnTheClipboard) {
  FormMain->AppendResultLine("FIRST   one");
  FormMain->AppendResultLine("SECOND   two");
  FormMain->FlushPendingChanges();
  QTextCursor cursor(FormMain->mmoMD5->document());
  cursor.setPosition(6);
  cursor.setPosition(20, QTextCursor::KeepAnchor);  // across the line break
  FormMain->mmoMD5->setTextCursor(cursor);
  FormMain->mniCopyClick();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "  one\nSECOND  ");
}

TEST_F(MainWindow, ContextMenuEnablesCopyOnlyWithASelection) {
  FormMain->AppendResultLine("LINE   x");
  FormMain->FlushPendingChanges();
  for (bool select : {false, true}) {
    QTextCursor cursor(FormMain->mmoMD5->document());
    if (select) cursor.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
    FormMain->mmoMD5->setTextCursor(cursor);
    QWidget* viewport = FormMain->mmoMD5->viewport();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20),
                            viewport->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(viewport, &event);
    ASSERT_TRUE(ProcessUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    EXPECT_EQ(QApplication::activePopupWidget(), FormMain->pm1);
    EXPECT_EQ(FormMain->pm1->actions(), (QList<QAction*>{FormMain->mniMD5CMP, FormMain->mniCopy}));
    EXPECT_EQ(FormMain->mniCopy->isEnabled(), select);
    EXPECT_TRUE(FormMain->mniMD5CMP->isEnabled());
    FormMain->pm1->close();
  }
}

TEST_F(MainWindow, AppendingALineCancelsASelection) {
  FormMain->AppendResultLine("A   1");
  FormMain->FlushPendingChanges();
  QTextCursor cursor(FormMain->mmoMD5->document());
  cursor.select(QTextCursor::LineUnderCursor);
  FormMain->mmoMD5->setTextCursor(cursor);
  ASSERT_FALSE(FormMain->SelectedResultText().isEmpty());
  FormMain->AppendResultLine("B   2");
  EXPECT_TRUE(FormMain->SelectedResultText().isEmpty());
  EXPECT_EQ(FormMain->mmoMD5->textCursor().position(),
            FormMain->mmoMD5->document()->characterCount() - 1);
}

}  // namespace

namespace {

// An event handler that fails, as any handler of the program might.
class FailingHandler : public QObject {
 public:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::User) throw Exception("Disk full");
    return QObject::event(event);
  }
};

TEST_F(MainWindow, AFailureInAnEventHandlerIsShownAndTheProgramGoesOn) {
  FailingHandler handler;
  const SeenBox box = AnswerBox([&] {
    QApplication::postEvent(&handler, new QEvent(QEvent::User));
    ProcessUntil([] { return false; }, 300);
  });
  EXPECT_EQ(box.caption, "Sumvane!");
  EXPECT_EQ(box.text, "Disk full.");
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  EXPECT_TRUE(FormMain->isVisible());
}

}  // namespace

namespace {

TEST_F(MainWindow, TypingAndTheContextMenuWorkWhileALargeFileIsDigested) {
  TempDir dir;
  // Sparse, 4 GiB: seconds of digesting, made at once. The test ends while it is still going.
  const std::string big = (dir.path() / "big").string();
  std::filesystem::resize_file(dir.Write("big", ""), std::uintmax_t{4} << 30);
  ASSERT_TRUE(DropOnto(FormMain, UriListOf({big}), QPoint(300, 200)));
  ASSERT_TRUE(ProcessUntil([] { return !FormMain->edtMD5FileName->text().isEmpty(); }));

  FormMain->edtMD5String->setFocus();
  QTest::keyClicks(FormMain->edtMD5String, "typed meanwhile");
  EXPECT_EQ(FormMain->edtMD5String->text(), "typed meanwhile");
  QWidget* viewport = FormMain->mmoMD5->viewport();
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20),
                          viewport->mapToGlobal(QPoint(20, 20)));
  QApplication::sendEvent(viewport, &event);
  EXPECT_TRUE(ProcessUntil([] { return QApplication::activePopupWidget() == FormMain->pm1; }));
  FormMain->pm1->close();
  EXPECT_TRUE(ResultLines().isEmpty()) << "the digest should still be running";
  EXPECT_FALSE(FormMain->edtMD5FileName->text().isEmpty());
}

}  // namespace
