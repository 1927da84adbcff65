// What DigestFile needs of a progress bar, so the engine knows nothing of windows. The main
// window's operations for the workers extend it (workers/MainWindowOperations.h).
#pragma once

#include <cstdint>

class ProgressTarget {
 public:
  virtual void SetProgressMax(int32_t maximum) = 0;
  virtual void SetProgressPosition(int32_t position) = 0;
  // Advances the position; the bar clamps it to its maximum.
  virtual void StepProgress(int32_t delta) = 0;

 protected:
  ~ProgressTarget() = default;
};
