// The file worker: one thread for the whole run that digests the dropped files one at a time, in
// drop order, and sleeps while the pending-file list is empty.
#pragma once

#include <memory>

#include "platform/core/Thread.h"
#include "platform/readahead/ReadAheadProcess.h"
#include "workers/CheckRuns.h"
#include "workers/MainWindowOperations.h"
#include "workers/PendingFileList.h"

// DigestFile reports its progress to the worker, which hands each report to the window.
class TMD5File : public TThread, private ProgressTarget {
 public:
  // Enough for DigestFile's chunk buffer, which lives on this thread's stack.
  static constexpr size_t kStackSize = 1048576;

  // Created suspended, with FreeOnTerminate; the first Wake starts it.
  // Each entry's end is told to `checks`, where given. `readAhead`, where given, is told what
  // the list holds behind each file and how far each digest has come.
  TMD5File(std::shared_ptr<PendingFileList> pendingFiles, std::shared_ptr<HandOver> handOver,
           MainWindowOperations* window, std::shared_ptr<CheckRuns> checks = nullptr,
           ReadAheadProcess* readAhead = nullptr);

 protected:
  void Execute() override;

 private:
  // The front entry, with `count` entries in the list: status, path field, digest, result
  // line, path field cleared, entry removed.
  void ProcessFront(size_t count, class XMD5& md5, char* hexDigest);
  // DigestFile's progress, each operation run on the UI thread and waited for.
  void SetProgressMax(int32_t maximum) override;
  void SetProgressPosition(int32_t position) override;
  void StepProgress(int32_t delta) override;

  // The entry's end, for the check that queued it, if any.
  void TellChecks(const std::string& path, FileOutcome outcome, const char* hexDigest);

  const std::shared_ptr<PendingFileList> pendingFiles_;
  const std::shared_ptr<CheckRuns> checks_;
  uint64_t frontNumber_ = 0;  // the list's front entry's number (PendingFileList::Appended)
  MainWindowOperations* const window_;  // used only in work handed to the UI thread
  ReadAheadProcess* const readAhead_;
  uint64_t stepsDone_ = 0;  // of the front file's digest
  bool tellSteps_ = false;  // whether the read-ahead hears of them
};
