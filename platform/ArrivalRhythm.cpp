#include "ArrivalRhythm.h"

#include <algorithm>

#include "HandOverTuning.h"

using namespace handover_tuning;

void ArrivalRhythm::Arrived(Clock::time_point at) {
  if (burstsSeen_ == 0 || at - lastArrival_ > kBurstGap) {
    bursts_ = {bursts_[1], bursts_[2], at};
    burstsSeen_ = std::min(burstsSeen_ + 1, 3);
  }
  lastArrival_ = at;
}

std::optional<ArrivalRhythm::Clock::time_point> ArrivalRhythm::NextBurst() const {
  if (burstsSeen_ < 3) return std::nullopt;
  const auto last = bursts_[2] - bursts_[1], before = bursts_[1] - bursts_[0];
  if (last < kShortestInterval || last > kLongestInterval) return std::nullopt;
  const auto difference = last > before ? last - before : before - last;
  if (difference > last / 4) return std::nullopt;
  return bursts_[2] + last;
}

void ArrivalRhythm::WokeUp(Clock::duration earlyBy) {
  // Arrivals jitter by a good part of the wake-up itself, and a late UI thread costs the worker a
  // whole wake-up, an early one only a short spin: so the lead grows at once by what was missing
  // and gives back only a sixteenth of any excess each time.
  if (earlyBy < kTargetEarly) {
    lead_ += kTargetEarly - earlyBy;
  } else {
    lead_ -= (earlyBy - kTargetEarly) / 16;
  }
  lead_ = std::clamp<Clock::duration>(lead_, kShortestLead, kLongestLead);
}
