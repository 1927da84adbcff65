#include "workers/MD5File.h"

#include <optional>
#include <string>

#include "digest/DigestText.h"
#include "digest/Xmd5.h"
#include "platform/core/Exceptions.h"

TMD5File::TMD5File(std::shared_ptr<PendingFileList> pendingFiles,
                   std::shared_ptr<HandOver> handOver, MainWindowOperations* window,
                   std::shared_ptr<CheckRuns> checks, ReadAheadProcess* readAhead)
    : TThread(/*createSuspended=*/true, std::move(handOver), kStackSize),
      pendingFiles_(std::move(pendingFiles)),
      checks_(std::move(checks)),
      window_(window),
      readAhead_(readAhead) {
  FreeOnTerminate = true;
}

void TMD5File::Execute() {
  XMD5 md5;
  HexDigestBuffer hexDigest;
  while (!Terminated()) {
    const size_t count = pendingFiles_->Count();
    if (count < 1) {
      Synchronize([&] { window_->SetStatusText(""); });
      // A drop between the test above and this sleep left a wake pending: it is not lost.
      WaitForWake();
      continue;
    }
    ProcessFront(count, md5, hexDigest);
  }
}

void TMD5File::ProcessFront(size_t count, XMD5& md5, char* hexDigest) {
  // Texts are made here, not in the pieces: the UI thread's share of each file is what the
  // worker waits for.
  const std::string waiting = WaitingCountText(FilesWaiting(count));
  Synchronize([&] { window_->SetStatusText(waiting); });
  const std::string path = pendingFiles_->Front();
  if (readAhead_ && readAhead_->Starting(path)) {
    readAhead_->Tell(0, pendingFiles_->Behind(ReadAheadProcess::kFilesAhead));
  }
  Synchronize([&] { window_->SetFileNameText(path); });
  FileOutcome outcome = FileOutcome::Digested;
  try {
    md5.DigestFile(path.c_str(), hexDigest, *this);
    const std::string line = ResultLine(hexDigest, path);
    Synchronize([&] { window_->AppendResultLine(line); });
  } catch (const EFOpenError&) {
    // Not a readable regular file: no line, and the queue goes on.
    outcome = FileOutcome::NotOpened;
  } catch (const Exception&) {
    outcome = FileOutcome::ReadFailed;  // part-way: no line either
  }
  Synchronize([&] { window_->SetFileNameText(""); });
  pendingFiles_->DeleteFront();
  TellChecks(path, outcome, outcome == FileOutcome::Digested ? hexDigest : nullptr);
}

void TMD5File::TellChecks(const std::string& path, FileOutcome outcome, const char* hexDigest) {
  const uint64_t number = frontNumber_++;
  if (!checks_) return;
  if (std::optional<CheckVerdict> verdict = checks_->Record(number, path, outcome, hexDigest)) {
    Synchronize([&] { window_->ShowCheckVerdict(*verdict); });
  }
}

void TMD5File::SetProgressMax(int32_t maximum) {
  // A file of two chunks or more: only there does the read-ahead gain from hearing each step.
  tellSteps_ = readAhead_ && maximum > 1;
  Synchronize([&] { window_->SetProgressMax(maximum); });
}

void TMD5File::SetProgressPosition(int32_t position) {
  stepsDone_ = 0;
  Synchronize([&] { window_->SetProgressPosition(position); });
}

void TMD5File::StepProgress(int32_t delta) {
  // A step is a chunk read: the read-ahead keeps its reads that far ahead of it, and hears of
  // files dropped meanwhile.
  ++stepsDone_;
  if (tellSteps_) {
    readAhead_->Tell(stepsDone_ * FileChunkSize,
                     pendingFiles_->Behind(ReadAheadProcess::kFilesAhead));
  }
  Synchronize([&] { window_->StepProgress(delta); });
}
