// Driving the windows as a user would, through Qt's own event routing.
#pragma once

#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <string>
#include <vector>

#include "ui/frmMD5Cmp.h"
#include "ui/frmMain.h"

// Processes events until `done` holds or `ms` pass; returns whether it held.
inline bool ProcessUntil(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// A text/uri-list naming `paths` byte for byte, as a file manager writes it.
inline QByteArray UriListOf(const std::vector<std::string>& paths) {
  QByteArray list;
  for (const auto& path : paths) {
    list += "file://";
    list += QByteArray::fromStdString(path).toPercentEncoding("/");
    list += "\r\n";
  }
  return list;
}

// Drags `uriList` onto `window` at `at` (window coordinates) and drops it there, as the window
// system delivers a drop: to the QWindow, which routes it to the child widget under the point.
// Returns whether the drop was accepted.
inline bool DropOnto(QWidget* window, QMimeData& data, QPoint at) {
  QWindow* target = window->windowHandle();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
  if (!move.isAccepted()) return false;
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

inline bool DropOnto(QWidget* window, const QByteArray& uriList, QPoint at) {
  QMimeData data;
  data.setData("text/uri-list", uriList);
  return DropOnto(window, data, at);
}

// The lines of the results list (the text ends with a line break after the last line).
inline QStringList ResultLines() {
  FormMain->FlushPendingChanges();
  QStringList lines = FormMain->mmoMD5->toPlainText().split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

struct SeenBox {
  QString caption, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Runs `action`, which is expected to open a modal message box; records the box and clicks OK.
inline SeenBox AnswerBox(const std::function<void()>& action) {
  SeenBox seen;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      seen = {box->windowTitle(), box->text(), box->icon()};
      box->button(QMessageBox::Ok)->click();
    }
  });
  poll.start();
  action();
  return seen;
}

// Both windows, made as start-up makes them, and destroyed as the application does at exit.
class WindowsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    FormMain = new TFormMain();
    FormMD5Cmp = new TFormMD5Cmp();
    FormMain->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    delete FormMD5Cmp;
    delete FormMain;
    FormMD5Cmp = nullptr;
    FormMain = nullptr;
  }
  bool WaitForLines(int count) {
    return ProcessUntil([&] {
      return ResultLines().size() >= count && FormMain->stBarMain->currentMessage().isEmpty();
    });
  }
};

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}
