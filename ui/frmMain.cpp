#include "ui/frmMain.h"

#include <pthread.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QShowEvent>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>

#include "digest/DigestText.h"
#include "platform/core/Exceptions.h"
#include "platform/desktop/WindowFrame.h"
#include "platform/qt/Application.h"
#include "platform/qt/DropFiles.h"
#include "platform/qt/QtNarrow.h"
#include "platform/qt/UiThreadPump.h"
#include "platform/readahead/ReadAheadProcess.h"
#include "ui/CheckVerdictBox.h"
#include "ui/FormStyle.h"
#include "ui/frmMD5Cmp.h"

TFormMain* FormMain = nullptr;

namespace {

// The workers change the status text, the path field and the progress bar for every file and
// every chunk, and add a line for every file, each change a hand-over the worker waits for.
// Setting a control lays out its text or paints it (QProgressBar and QStatusBar even paint
// inside the call), and painting the window costs more than digesting a small file; so a change
// is only noted, and the window shows the latest values and the new lines at most once in this
// many milliseconds (25 times a second, as often as an eye follows a progress bar). The first
// change after a quiet spell shows at once, so a lone result line never waits.
constexpr std::chrono::milliseconds kWindowUpdateInterval(40);

// On the file worker's thread: one line at a time, so that a script reading the output sees
// each verdict as it is known. A reader that has gone (`sumvane --check F | head -1`) must not
// end the program: with SIGPIPE blocked on this thread, the write fails instead, and no more
// lines are written.
void WriteStandardOutput(const std::string& line) {
  static std::atomic<bool> readerGone{false};
  thread_local const int pipeSignalBlocked = [] {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    return pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  }();
  static_cast<void>(pipeSignalBlocked);
  if (readerGone.load()) return;
  if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fflush(stdout) != 0) {
    readerGone.store(true);
  }
}

}  // namespace

TFormMain::TFormMain(QWidget* owner) : TForm(owner) {
  setupUi(this);
  ApplyFixedToolWindowStyle(this, Qt::WindowMinimizeButtonHint);
  // Centred on the primary monitor when shown; made there, at that monitor's scale.
  StartOnPrimaryScreen(this);
  // The status bar keeps the system's font, not the window's.
  stBarMain->setFont(QGuiApplication::font());
  QPalette fileNamePalette = edtMD5FileName->palette();
  fileNamePalette.setColor(QPalette::Base, fileNamePalette.color(QPalette::Button));
  edtMD5FileName->setPalette(fileNamePalette);

  pm1 = new QMenu(this);
  pm1->addAction(mniMD5CMP);
  pm1->addAction(mniCopy);
  connect(pm1, &QMenu::aboutToShow, this, &TFormMain::pm1Popup);
  connect(mmoMD5, &QWidget::customContextMenuRequested, this, &TFormMain::mmoMD5ContextMenu);
  connect(mniMD5CMP, &QAction::triggered, this, &TFormMain::mniMD5CMPClick);
  connect(mniCopy, &QAction::triggered, this, &TFormMain::mniCopyClick);
  connect(btnMD5StrCompute, &QPushButton::clicked, this, &TFormMain::btnMD5StrComputeClick);

  windowUpdates_ = new Throttle(kWindowUpdateInterval, this);
  connect(windowUpdates_, &Throttle::Triggered, this, &TFormMain::PutPendingChanges);

  DragAcceptFiles(this, true);
  lstPendingFiles = std::make_shared<PendingFileList>();
  handOver_ = std::make_shared<HandOver>();
  new UiThreadPump(handOver_, this);
  thdMD5File = TThread::Create<TMD5File>(lstPendingFiles, handOver_, this, checks_,
                                         ReadAheadProcess::Started());
}

TFormMain::~TFormMain() {
  FormDestroy();
}

void TFormMain::FormDestroy() {
  // First of all: from here on no worker's hand-over runs, so no worker touches a control.
  handOver_->Close();
  lstPendingFiles->Discard();
  if (auto worker = thdMD5File.lock()) worker->Terminate();
  if (auto worker = thdMD5Str.lock(); worker && !worker->Finished()) worker->Terminate();
  if (Application) Application->Terminate();
}

void TFormMain::showEvent(QShowEvent* event) {
  if (!shownBefore_) {
    shownBefore_ = true;
    // Centred by its frame on the whole primary monitor, as the framework's screen-centre
    // position does, not on the work area that panels leave.
    CentreFrameOnScreen(this);
    mmoMD5->setFocus();
  }
  TForm::showEvent(event);
}

template <class Steps>
void TFormMain::Guarded(Steps steps) {
  try {
    steps();
  } catch (const Exception& error) {
    Application->ShowException(error);
  } catch (...) {
    Application->MessageBox(narrow::FromUtf8("有错误发生！"), narrow::FromUtf8("提示"),
                            TApplication::Icon::Error);
  }
}

void TFormMain::Dispatch(TMessage& message) {
  if (message.Msg == WM_DROPFILES) {
    WMDropFiles(message);
  } else {
    TForm::Dispatch(message);
  }
}

void TFormMain::WMDropFiles(TMessage& message) {
  HDROP drop = message.Drop;
  std::vector<std::string> paths;
  Guarded([&] {
    const unsigned count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    paths.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
      // A buffer the size of the whole path: a fixed one would cut long paths and queue a
      // different file, or none.
      std::string path(DragQueryFileA(drop, i, nullptr, 0) + 1, '\0');
      path.resize(DragQueryFileA(drop, i, path.data(), static_cast<unsigned>(path.size())));
      paths.push_back(std::move(path));
    }
    DragFinish(std::exchange(drop, nullptr));
  });
  if (drop) DragFinish(drop);
  // The paths read before any failure are queued all the same.
  if (!paths.empty()) QueueFiles(std::move(paths));
}

void TFormMain::QueueFiles(std::vector<std::string> paths) {
  // The worker is woken whatever happens below, once the paths appended so far are in.
  struct WakeWorker {
    std::weak_ptr<TMD5File> worker;
    ~WakeWorker() {
      if (auto thread = worker.lock()) thread->Wake();
    }
  } wake{thdMD5File};
  Guarded([&] {
    lstPendingFiles->Append(std::move(paths));
    SetStatusText(WaitingCountText(FilesWaiting(lstPendingFiles->Count())));
    FlushPendingChanges();  // the window's own answer to the drop shows at once
  });
}

void TFormMain::btnMD5StrComputeClick() {
  Guarded([&] { thdMD5Str = TThread::Create<TMD5Str>(handOver_, this); });
}

QString TFormMain::SelectedResultText() {
  FlushPendingChanges();
  QString text = mmoMD5->textCursor().selectedText();
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return text;
}

void TFormMain::mmoMD5ContextMenu(const QPoint& position) {
  pm1->popup(mmoMD5->viewport()->mapToGlobal(position));
}

void TFormMain::pm1Popup() {
  mniCopy->setEnabled(!SelectedResultText().isEmpty());
}

void TFormMain::mniCopyClick() {
  QGuiApplication::clipboard()->setText(SelectedResultText());
}

void TFormMain::mniMD5CMPClick() {
  FormMD5Cmp->edtMD51->setText(
      FromNarrow(std::string(narrow::Trim(ToNarrow(SelectedResultText())))));
  FormMD5Cmp->ShowBelow(this);
  FormMD5Cmp->raise();
  FormMD5Cmp->activateWindow();
}

void TFormMain::SetStatusText(const std::string& text) {
  pendingStatus_ = text;
  windowUpdates_->Request();
}

void TFormMain::SetFileNameText(const std::string& text) {
  pendingFileName_ = text;
  windowUpdates_->Request();
}

void TFormMain::SetProgressMax(int32_t maximum) {
  progressMax_ = maximum;
  progressPosition_ = std::min(progressPosition_, progressMax_);
  progressChanged_ = true;
  windowUpdates_->Request();
}

void TFormMain::SetProgressPosition(int32_t position) {
  progressPosition_ = std::min(position, progressMax_);
  progressChanged_ = true;
  windowUpdates_->Request();
}

void TFormMain::StepProgress(int32_t delta) {
  // The bar clamps its position to its maximum.
  progressPosition_ =
      static_cast<int32_t>(std::min<int64_t>(int64_t{progressPosition_} + delta, progressMax_));
  progressChanged_ = true;
  windowUpdates_->Request();
}

void TFormMain::FlushPendingChanges() {
  windowUpdates_->Flush();
}

void TFormMain::PutPendingChanges() {
  PutControlChanges();
  PutResultLines();
}

void TFormMain::PutControlChanges() {
  if (pendingStatus_) {
    if (pendingStatus_->empty()) {
      stBarMain->clearMessage();
    } else {
      stBarMain->showMessage(FromNarrow(*pendingStatus_));
    }
    pendingStatus_.reset();
  }
  if (pendingFileName_) {
    edtMD5FileName->setText(FromNarrow(*pendingFileName_));
    pendingFileName_.reset();
  }
  if (progressChanged_) {
    pbMD5Process->setMaximum(progressMax_);
    pbMD5Process->setValue(progressPosition_);
    progressChanged_ = false;
  }
}

void TFormMain::AppendResultLine(const std::string& line) {
  pendingLines_.push_back(line);
  windowUpdates_->Request();
}

void TFormMain::PutResultLines() {
  if (pendingLines_.empty()) return;
  // All waiting lines in one conversion and one insertion, each with a line break after it,
  // the caret after them: this cancels any selection and scrolls the new lines into view.
  std::string text;
  for (const std::string& line : pendingLines_) (text += line) += '\n';
  QTextCursor cursor(mmoMD5->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(FromNarrow(text));
  mmoMD5->setTextCursor(cursor);
  mmoMD5->ensureCursorVisible();
  shownLines_ += static_cast<int>(pendingLines_.size());
  pendingLines_.clear();
}

void TFormMain::QueueCheck(const std::vector<ReadChecksumFileResult>& files) {
  if (std::optional<CheckVerdict> verdict =
          checks_->Add(lstPendingFiles->Appended(), files, WriteStandardOutput)) {
    ShowCheckVerdict(*verdict);
    return;
  }
  QueueFiles(ListedPaths(files));
}

void TFormMain::ShowCheckVerdict(const CheckVerdict& verdict) {
  QMetaObject::invokeMethod(
      this,
      [this, verdict] {
        FlushPendingChanges();  // the last listed file's line shows behind the box
        ShowCheckVerdictBox(verdict);
      },
      Qt::QueuedConnection);
}

std::string TFormMain::InputText() {
  return ToNarrow(edtMD5String->text());
}
