// The framework's application object over QApplication: the title, the forms it owns, the
// message loop, message boxes and the standard exception box. An exception that escapes an
// event handler is caught here and shown; the program keeps running.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <memory>
#include <string>
#include <vector>

class Exception;
class QWidget;

class TApplication : public QApplication {
 public:
  enum class Icon { Information, Warning, Error };

  TApplication(int& argc, char** argv);
  ~TApplication() override;

  // Narrow text, like every string of the program.
  void SetTitle(const std::string& title);
  const std::string& Title() const { return title_; }

  // Creates a form owned by the application; the first one created is the main form.
  template <class Form>
  void CreateForm(Form*& reference) {
    reference = new Form();
    forms_.push_back(reference);
    if (forms_.size() == 1) WatchMainForm(reference);
  }
  QWidget* MainForm() const { return forms_.empty() ? nullptr : forms_.front(); }

  // Shows the main form and runs the message loop until the application terminates.
  void Run();
  void Terminate();
  // Destroys the forms, the main form last, as the application does at exit.
  void DestroyForms();

  // A box modal to all of the application's windows, with an OK button.
  void MessageBox(const std::string& text, const std::string& caption, Icon icon);
  // The standard exception box: the message (with "." added where needed), titled with the
  // application's title and the error icon.
  void ShowException(const std::exception& error);
  static std::string ExceptionBoxText(const std::string& message);

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  void WatchMainForm(QWidget* form);

  std::string title_;
  std::vector<QWidget*> forms_;
};

// The one application object, like the framework's global.
extern TApplication* Application;
