// When the next piece of work is due, for pieces that come in a steady rhythm (a large file's
// progress steps, one per chunk), and how early the UI thread must set out to be there first.
// Plain bookkeeping, fed with times; the hand-over owns one, which only the UI thread touches.
#pragma once

#include <array>
#include <chrono>
#include <optional>

#include "HandOverTuning.h"

class ArrivalRhythm {
 public:
  using Clock = std::chrono::steady_clock;

  // Every piece as it arrives. Pieces that follow each other closely form one burst (a small
  // file's seven control changes); the rhythm is that of the bursts.
  void Arrived(Clock::time_point at);
  // When the next burst should start: only while the last three bursts came at a steady pace.
  std::optional<Clock::time_point> NextBurst() const;
  Clock::duration Interval() const { return bursts_[2] - bursts_[1]; }

  // How long before a burst is due the UI thread is woken: about its own wake-up, and the jitter
  // of the bursts.
  Clock::duration Lead() const { return lead_; }
  // After such a wake-up: the UI thread was ready `earlyBy` before the burst came (negative if
  // the burst was waiting for it). Moves the lead so that the UI thread is nearly always first.
  void WokeUp(Clock::duration earlyBy);

 private:
  Clock::time_point lastArrival_{};
  std::array<Clock::time_point, 3> bursts_{};  // the last three burst starts, oldest first
  int burstsSeen_ = 0;
  Clock::duration lead_ = handover_tuning::kFirstLead;
};
