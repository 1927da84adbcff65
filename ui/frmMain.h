// The main window: drop target, compute button, results list and its context menu. It provides
// the workers' window operations and owns the pending-file list.
#pragma once

#include <QMenu>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <string>

#include "Form.h"
#include "MD5File.h"
#include "MD5Str.h"
#include "MainWindowOperations.h"
#include "PendingFileList.h"
#include "ui_frmMain.h"

class TFormMain : public TForm, public MainWindowOperations, public Ui::TFormMain {
  Q_OBJECT
 public:
  explicit TFormMain(QWidget* owner = nullptr);
  ~TFormMain() override;

  QMenu* pm1;
  std::weak_ptr<TMD5File> thdMD5File;
  std::weak_ptr<TMD5Str> thdMD5Str;  // the latest; it frees itself when done
  std::shared_ptr<PendingFileList> lstPendingFiles;

  // For the workers, on the UI thread (see MainWindowOperations).
  void SetStatusText(const std::string& text) override;
  void SetFileNameText(const std::string& text) override;
  void AppendResultLine(const std::string& line) override;
  std::string InputText() override;
  void SetProgressMax(int32_t maximum) override;
  void SetProgressPosition(int32_t position) override;
  void StepProgress(int32_t delta) override;

  // The selected part of the results list, line breaks as "\n".
  QString SelectedResultText();
  // Puts the lines appended so far into the results list (see AppendResultLine).
  void FlushResultLines();
  int ResultLineCount() const { return shownLines_ + pendingLines_.size(); }

  void Dispatch(TMessage& message) override;

 public slots:
  void btnMD5StrComputeClick();
  void pm1Popup();
  void mniCopyClick();
  void mniMD5CMPClick();
  void mmoMD5ContextMenu(const QPoint& position);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void WMDropFiles(TMessage& message);
  void FormDestroy();
  // Runs a handler's steps; a failure is shown in a box and the program goes on.
  template <class Steps>
  void Guarded(Steps steps);
  // Makes a change to a control that is painted with the next of the throttled repaints.
  template <class Change>
  void ChangeQuietly(QWidget* control, Change change);
  void RepaintChangedControls();

  std::shared_ptr<HandOver> uiThread_;
  bool shownBefore_ = false;
  QStringList pendingLines_;
  int shownLines_ = 0;
  QTimer* flushTimer_;
  QTimer* repaintTimer_;
};

extern TFormMain* FormMain;
