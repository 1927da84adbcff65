// Records every progress operation as text ("max 1", "pos 0", "step 1"), in the order they ran,
// and can run a hook on each step, so a test can act between two reads. Over ProgressTarget for
// DigestFile alone (RecordingProgress<>); over the main window's operations RecordingWindow adds
// the rest of them, recorded in the same list.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "digest/ProgressTarget.h"

template <class Target = ProgressTarget>
class RecordingProgress : public Target {
 public:
  std::function<void(int step)>
      onStep;  // runs inside StepProgress (for a window, on the UI thread)

  void SetProgressMax(int32_t maximum) override { Record("max " + std::to_string(maximum)); }
  void SetProgressPosition(int32_t position) override { Record("pos " + std::to_string(position)); }
  void StepProgress(int32_t delta) override {
    Record("step " + std::to_string(delta));
    if (onStep) onStep(++steps_);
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

 protected:
  void Record(std::string op) {
    std::lock_guard lock(mutex_);
    operations_.push_back(std::move(op));
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> operations_;
  int steps_ = 0;
};
