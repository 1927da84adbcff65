#include "MD5File.h"

#include <string>

#include "Exceptions.h"
#include "NarrowText.h"
#include "Xmd5.h"

namespace {

// DigestFile's progress operations, each handed to the UI thread.
class HandedOverProgress final : public ProgressTarget {
 public:
  using Synchronizer = std::function<void(const std::function<void()>&)>;
  HandedOverProgress(Synchronizer synchronize, MainWindowOperations* window)
      : synchronize_(std::move(synchronize)), window_(window) {}

  void SetMax(int32_t maximum) override {
    synchronize_([&] { window_->SetProgressMax(maximum); });
  }
  void SetPosition(int32_t position) override {
    synchronize_([&] { window_->SetProgressPosition(position); });
  }
  void StepBy(int32_t delta) override {
    synchronize_([&] { window_->StepProgress(delta); });
  }

 private:
  Synchronizer synchronize_;
  MainWindowOperations* window_;
};

}  // namespace

TMD5File::TMD5File(std::shared_ptr<PendingFileList> pendingFiles,
                   std::shared_ptr<HandOver> uiThread, MainWindowOperations* window)
    : TThread(/*createSuspended=*/true, std::move(uiThread), kStackSize),
      pendingFiles_(std::move(pendingFiles)),
      window_(window) {
  FreeOnTerminate = true;
}

void TMD5File::Execute() {
  XMD5 md5;
  HexDigestBuffer hexDigest;
  while (!Terminated()) {
    if (pendingFiles_->Count() < 1) {
      Synchronize([&] { window_->SetStatusText(""); });
      // A drop between the test above and this sleep left a wake pending: it is not lost.
      WaitForWake();
      continue;
    }
    ProcessFront(md5, hexDigest);
  }
}

void TMD5File::ProcessFront(XMD5& md5, char* hexDigest) {
  const size_t count = pendingFiles_->Count();
  Synchronize([&] { window_->SetStatusText(WaitingCountText(count - 1)); });
  const std::string path = pendingFiles_->Front();
  Synchronize([&] { window_->SetFileNameText(path); });
  HandedOverProgress progress([this](const std::function<void()>& work) { Synchronize(work); },
                              window_);
  try {
    md5.DigestFile(path.c_str(), hexDigest, progress);
    Synchronize([&] { window_->AppendResultLine(ResultLine(hexDigest, path)); });
  } catch (const Exception&) {
    // Not a readable regular file, or a read failed part-way: no line, and the queue goes on.
  }
  Synchronize([&] { window_->SetFileNameText(""); });
  pendingFiles_->DeleteFront();
}

std::string WaitingCountText(size_t waiting) {
  static const std::string prefix = narrow::FromUtf8("待处理文件数：");
  return prefix + std::to_string(waiting);
}
