// The main window: drop target, compute button, results list and its context menu. It provides
// the workers' window operations and owns the pending-file list.
#pragma once

#include <QMenu>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/qt/Form.h"
#include "platform/qt/Throttle.h"
#include "ui_frmMain.h"
#include "workers/CheckRuns.h"
#include "workers/MD5File.h"
#include "workers/MD5Str.h"
#include "workers/MainWindowOperations.h"
#include "workers/PendingFileList.h"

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
  // Shows the verdict box once the worker's hand-over is done with: the worker does not wait
  // for the user.
  void ShowCheckVerdict(const CheckVerdict& verdict) override;

  // Queues the files that the checksum files `files` list, as one drop, and checks each against
  // its listed digest: its verdict line on standard output as it is done, the verdict box after
  // the last.
  void QueueCheck(const std::vector<ReadChecksumFileResult>& files);
  void SetProgressMax(int32_t maximum) override;
  void SetProgressPosition(int32_t position) override;
  void StepProgress(int32_t delta) override;

  // What a drop does with its paths, also for those named on the command line: appends them to
  // the pending-file list in their order, shows the waiting count and wakes the file worker.
  void QueueFiles(std::vector<std::string> paths);

  // The selected part of the results list, line breaks as "\n".
  QString SelectedResultText();
  // Shows now what the workers changed since the window was last updated: the latest status
  // text, path and progress, and the lines appended (see kWindowUpdateInterval).
  void FlushPendingChanges();
  int ResultLineCount() const { return shownLines_ + static_cast<int>(pendingLines_.size()); }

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
  void PutPendingChanges();
  void PutControlChanges();
  void PutResultLines();

  std::shared_ptr<HandOver> handOver_;
  std::shared_ptr<CheckRuns> checks_ = std::make_shared<CheckRuns>();
  bool shownBefore_ = false;

  // What the workers set last, waiting for the controls' next throttled update.
  std::optional<std::string> pendingStatus_;
  std::optional<std::string> pendingFileName_;
  int32_t progressMax_ = 100;
  int32_t progressPosition_ = 0;
  bool progressChanged_ = false;
  std::vector<std::string> pendingLines_;
  int shownLines_ = 0;
  Throttle* windowUpdates_;
};

extern TFormMain* FormMain;
