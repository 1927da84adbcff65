#include "platform/qt/Application.h"

#include <QCloseEvent>
#include <QWidget>
#include <clocale>

#include "platform/core/Exceptions.h"
#include "platform/qt/QtNarrow.h"

TApplication* Application = nullptr;

namespace {

// Ends the message loop when the main form is closed, whatever other window is open.
class MainFormCloseWatcher : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close) {
      QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // Narrow text follows the user's locale (Qt sets it too, but not the C library's view of it
  // in every case).
  std::setlocale(LC_ALL, "");
  setQuitOnLastWindowClosed(false);
  Application = this;
}

TApplication::~TApplication() {
  DestroyForms();
  if (Application == this) Application = nullptr;
}

void TApplication::SetTitle(const std::string& title) {
  // Kept here only: given to Qt as the application's (display) name, it would be appended to
  // every window caption.
  title_ = title;
}

void TApplication::WatchMainForm(QWidget* form) {
  form->installEventFilter(new MainFormCloseWatcher(form));
}

void TApplication::Run() {
  if (QWidget* main = MainForm()) main->show();
  exec();
}

void TApplication::Terminate() {
  quit();
}

void TApplication::DestroyForms() {
  while (!forms_.empty()) {
    QWidget* form = forms_.back();
    forms_.pop_back();
    delete form;
  }
}

void TApplication::MessageBox(const std::string& text, const std::string& caption, Icon icon) {
  QMessageBox box(icon == Icon::Information ? QMessageBox::Information
                  : icon == Icon::Warning   ? QMessageBox::Warning
                                            : QMessageBox::Critical,
                  FromNarrow(caption), FromNarrow(text), QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  // Names in a text are shown as they are, never read as markup.
  box.setTextFormat(Qt::PlainText);
  // Keep the box above the program's stay-on-top windows.
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.exec();
}

std::string TApplication::ExceptionBoxText(const std::string& message) {
  // A "." goes after a last character that sorts after "." byte by byte: after a letter, a
  // digit or a double-byte character (all of whose bytes are above "."), not after "." or "!".
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

void TApplication::ShowException(const std::exception& error) {
  MessageBox(ExceptionBoxText(error.what()), title_, Icon::Error);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowException(error);
  } catch (...) {
    ShowException(Exception(""));
  }
  return false;
}
