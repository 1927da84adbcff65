// What DigestFile needs of a progress bar, so the engine knows nothing of windows.
#pragma once

#include <cstdint>

class ProgressTarget {
 public:
  virtual void SetMax(int32_t maximum) = 0;
  virtual void SetPosition(int32_t position) = 0;
  // Advances the position; the bar clamps it to its maximum.
  virtual void StepBy(int32_t delta) = 0;

 protected:
  ~ProgressTarget() = default;
};
