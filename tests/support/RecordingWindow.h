// The main window's operations, recorded as text in the order they ran ("status ...", "path ...",
// "line ...", and the progress bar's "max 1", "pos 0", "step 1" of RecordingProgress), with hooks
// to act from inside an operation.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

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
  // Recorded as "verdict MATCHED/LISTED"; the verdicts themselves are kept (Verdicts).
  void ShowCheckVerdict(const CheckVerdict& verdict) override {
    {
      std::lock_guard lock(verdictsMutex_);
      verdicts_.push_back(verdict);
    }
    Record("verdict " + std::to_string(verdict.matched) + "/" + std::to_string(verdict.listed));
  }
  std::vector<CheckVerdict> Verdicts() {
    std::lock_guard lock(verdictsMutex_);
    return verdicts_;
  }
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
  std::mutex verdictsMutex_;
  std::vector<CheckVerdict> verdicts_;
};
