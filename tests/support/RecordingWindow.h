// The main window's operations, recorded as text in the order they ran ("status ...", "path ...",
// "line ...", and the progress bar's "max 1", "pos 0", "step 1" of RecordingProgress), with hooks
// to act from inside an operation.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "tests/support/RecordingProgress.h"
#include "workers/MainWindowOperations.h"

class RecordingWindow : public RecordingProgress<MainWindowOperations> {
 public:
  std::function<void()> afterInputRead;                   // runs on the UI thread after InputText
  std::function<void(const std::string& text)> onStatus;  // on the UI thread in SetStatusText

  void SetStatusText(const std::string& text) override {
    Record("status " + text);
    if (onStatus) onStatus(text);
  }
  void SetFileNameText(const std::string& text) override { Record("path " + text); }
  void AppendResultLine(const std::string& line) override { Record("line " + line); }
  std::string InputText() override {
    std::string text;
    {
      std::lock_guard lock(inputMutex_);
      text = input_;
    }
    if (afterInputRead) afterInputRead();
    return text;
  }

  void SetInput(const std::string& text) {
    std::lock_guard lock(inputMutex_);
    input_ = text;
  }

 private:
  std::mutex inputMutex_;
  std::string input_;
};
