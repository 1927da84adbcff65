#include "frmMain.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

#include "Application.h"
#include "DropFiles.h"
#include "Exceptions.h"
#include "FormStyle.h"
#include "QtNarrow.h"
#include "UiThreadPump.h"
#include "WindowFrame.h"
#include "frmMD5Cmp.h"

TFormMain* FormMain = nullptr;

namespace {

// The workers change the status text, the path field and the progress bar for every file and
// every chunk. Painting each change (QProgressBar and QStatusBar even paint inside the call)
// would cost more than digesting a small file, and slows the digest of a large one; the eye
// sees no more than one paint in this many milliseconds anyway.
constexpr int kControlRepaintDelayMs = 25;

// Lines wait at most this long before they are laid out in the results list: far below what
// an eye notices, and it lets 100,000 lines go in a few hundred insertions instead of one each.
constexpr int kResultFlushDelayMs = 15;

template <class Slot>
QTimer* SingleShotTimer(TFormMain* form, int milliseconds, Slot slot) {
  auto* timer = new QTimer(form);
  timer->setSingleShot(true);
  timer->setInterval(milliseconds);
  QObject::connect(timer, &QTimer::timeout, form, slot);
  return timer;
}

}  // namespace

TFormMain::TFormMain(QWidget* owner) : TForm(owner) {
  setupUi(this);
  ApplyFixedToolWindowStyle(this, Qt::WindowMinimizeButtonHint);
  // The status bar keeps the system's font, not the window's.
  stBarMain->setFont(QGuiApplication::font());
  QPalette fileNamePalette = edtMD5FileName->palette();
  fileNamePalette.setColor(QPalette::Base, fileNamePalette.color(QPalette::Button));
  edtMD5FileName->setPalette(fileNamePalette);

  pm1 = new QMenu(this);
  pm1->addAction(mniMD5CMP);
  pm1->addAction(mniCopy);
  connect(pm1, &QMenu::aboutToShow, this, &TFormMain::pm1Popup);

  flushTimer_ = SingleShotTimer(this, kResultFlushDelayMs, &TFormMain::FlushResultLines);
  repaintTimer_ = SingleShotTimer(this, kControlRepaintDelayMs, &TFormMain::RepaintChangedControls);

  DragAcceptFiles(this, true);
  lstPendingFiles = std::make_shared<PendingFileList>();
  uiThread_ = std::make_shared<HandOver>();
  new UiThreadPump(uiThread_, this);
  thdMD5File = TThread::Create<TMD5File>(lstPendingFiles, uiThread_, this);
}

TFormMain::~TFormMain() {
  FormDestroy();
}

void TFormMain::FormDestroy() {
  // First of all: from here on no worker's hand-over runs, so no worker touches a control.
  uiThread_->Close();
  lstPendingFiles->Discard();
  if (auto worker = thdMD5File.lock()) worker->Terminate();
  if (auto worker = thdMD5Str.lock(); worker && !worker->Finished()) worker->Terminate();
  if (Application) Application->Terminate();
}

void TFormMain::showEvent(QShowEvent* event) {
  if (!shownBefore_) {
    shownBefore_ = true;
    if (QScreen* screen = this->screen()) {
      // Centred by its frame, which the window manager tells before the window first appears.
      QRect frame = FrameGeometry(this);
      frame.moveCenter(screen->availableGeometry().center());
      MoveFrameTo(this, frame.topLeft());
    }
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
  // The worker is woken whatever happens below, once the paths appended so far are in.
  struct WakeWorker {
    std::weak_ptr<TMD5File> worker;
    ~WakeWorker() {
      if (auto thread = worker.lock()) thread->Wake();
    }
  } wake{thdMD5File};
  Guarded([&] {
    const unsigned count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    for (unsigned i = 0; i < count; ++i) {
      // A buffer the size of the whole path: a fixed one would cut long paths and queue a
      // different file, or none.
      std::string path(DragQueryFileA(drop, i, nullptr, 0) + 1, '\0');
      path.resize(DragQueryFileA(drop, i, path.data(), static_cast<unsigned>(path.size())));
      lstPendingFiles->Append({std::move(path)});
    }
    DragFinish(std::exchange(drop, nullptr));
    const size_t queued = lstPendingFiles->Count();
    SetStatusText(WaitingCountText(queued == 0 ? 0 : queued - 1));
  });
  if (drop) DragFinish(drop);
}

void TFormMain::btnMD5StrComputeClick() {
  Guarded([&] { thdMD5Str = TThread::Create<TMD5Str>(uiThread_, this); });
}

QString TFormMain::SelectedResultText() {
  FlushResultLines();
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
  FormMD5Cmp->show();
  FormMD5Cmp->raise();
  FormMD5Cmp->activateWindow();
}

void TFormMain::SetStatusText(const std::string& text) {
  ChangeQuietly(stBarMain, [&] {
    if (text.empty()) {
      stBarMain->clearMessage();
    } else {
      stBarMain->showMessage(FromNarrow(text));
    }
  });
}

void TFormMain::SetFileNameText(const std::string& text) {
  ChangeQuietly(edtMD5FileName, [&] { edtMD5FileName->setText(FromNarrow(text)); });
}

template <class Change>
void TFormMain::ChangeQuietly(QWidget* control, Change change) {
  control->setUpdatesEnabled(false);
  change();
  if (!repaintTimer_->isActive()) repaintTimer_->start();
}

void TFormMain::RepaintChangedControls() {
  for (QWidget* control : {static_cast<QWidget*>(stBarMain), static_cast<QWidget*>(pbMD5Process),
                           static_cast<QWidget*>(edtMD5FileName)}) {
    if (!control->updatesEnabled()) control->setUpdatesEnabled(true);  // and paints it
  }
}

void TFormMain::AppendResultLine(const std::string& line) {
  pendingLines_.append(FromNarrow(line));
  if (!flushTimer_->isActive()) flushTimer_->start();
}

void TFormMain::FlushResultLines() {
  if (pendingLines_.isEmpty()) return;
  // Each line and a line break at the end, the caret after them: this cancels any selection
  // and scrolls the new lines into view.
  QTextCursor cursor(mmoMD5->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(pendingLines_.join(QLatin1Char('\n')) + QLatin1Char('\n'));
  mmoMD5->setTextCursor(cursor);
  mmoMD5->ensureCursorVisible();
  shownLines_ += pendingLines_.size();
  pendingLines_.clear();
  flushTimer_->stop();
}

std::string TFormMain::InputText() {
  return ToNarrow(edtMD5String->text());
}

void TFormMain::SetProgressMax(int32_t maximum) {
  ChangeQuietly(pbMD5Process, [&] { pbMD5Process->setMaximum(maximum); });
}

void TFormMain::SetProgressPosition(int32_t position) {
  ChangeQuietly(pbMD5Process, [&] { pbMD5Process->setValue(position); });
}

void TFormMain::StepProgress(int32_t delta) {
  const int64_t position = int64_t{pbMD5Process->value()} + delta;
  ChangeQuietly(pbMD5Process, [&] {
    pbMD5Process->setValue(static_cast<int>(std::min<int64_t>(position, pbMD5Process->maximum())));
  });
}
