// The main window's operations, recorded as text in the order they ran ("status ...", "path ...",
// "line ...", "max 1", "pos 0", "step 1"), with hooks to act from inside an operation.
#pragma once

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "workers/MainWindowOperations.h"

class RecordingWindow : public MainWindowOperations {
 public:
  std::function<void(int step)> onStep;  // runs on the UI thread inside StepProgress
  std::function<void()> afterInputRead;  // runs on the UI thread after InputText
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
      std::lock_guard lock(mutex_);
      text = input_;
    }
    if (afterInputRead) afterInputRead();
    return text;
  }
  void SetProgressMax(int32_t maximum) override { Record("max " + std::to_string(maximum)); }
  void SetProgressPosition(int32_t position) override { Record("pos " + std::to_string(position)); }
  void StepProgress(int32_t delta) override {
    Record("step " + std::to_string(delta));
    if (onStep) onStep(++steps_);
  }

  void SetInput(const std::string& text) {
    std::lock_guard lock(mutex_);
    input_ = text;
  }
  std::vector<std::string> Operations() const {
    std::lock_guard lock(mutex_);
    return operations_;
  }
  // The recorded operations that start with `prefix`.
  std::vector<std::string> Only(const std::string& prefix) const {
    std::vector<std::string> matching;
    for (const auto& op : Operations())
      if (op.rfind(prefix, 0) == 0) matching.push_back(op);
    return matching;
  }

 private:
  void Record(std::string op) {
    std::lock_guard lock(mutex_);
    operations_.push_back(std::move(op));
  }

  mutable std::mutex mutex_;
  std::vector<std::string> operations_;
  std::string input_;
  int steps_ = 0;
};
