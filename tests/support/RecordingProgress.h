// A progress target that records every operation as text ("max 1", "pos 0", "step 1") and can
// run a hook on each step, so a test can act between two reads.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "digest/ProgressTarget.h"

class RecordingProgress : public ProgressTarget {
 public:
  std::vector<std::string> operations;
  std::function<void(int step)> onStep;

  void SetMax(int32_t maximum) override { operations.push_back("max " + std::to_string(maximum)); }
  void SetPosition(int32_t position) override {
    operations.push_back("pos " + std::to_string(position));
  }
  void StepBy(int32_t delta) override {
    operations.push_back("step " + std::to_string(delta));
    if (onStep) onStep(++steps_);
  }

 private:
  int steps_ = 0;
};
