// Every tuned figure of the hand-over (HandOver) and of the arrival rhythm it keeps
// (ArrivalRhythm), in one place, each with what it rests on. The benchmarks switch the
// mechanisms on and off through HandOverTuning (hand_over_bench's arguments, the real-program
// benchmark's --hand-over), so each figure can be measured again on the machine at hand.
#pragma once

#include <chrono>

namespace handover_tuning {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// How long a worker spins for its answer, and the UI thread for the next piece, before sleeping.
// BASIS_SPIN
constexpr microseconds kSpin(50);
// The longest RunPending keeps the UI thread before letting its event loop run: half a frame at
// 60 Hz, so input and painting are never held up for long, and few enough turns of the event
// loop that each worker waiting meanwhile is not sent to sleep often.
// BASIS_SLICE
constexpr milliseconds kSlice(8);
// How long the UI thread lingers after waking a worker that slept: the worker's wake-up alone
// takes longer than kSpin on a VM, and its next piece follows right after it.
// BASIS_WAKE_LINGER
constexpr microseconds kWakeLinger(300);

// The arrival rhythm (a large file's progress steps, one per chunk).
// BASIS_RHYTHM
// A piece this long after the one before starts a new burst.
constexpr microseconds kBurstGap(150);
// Rhythms worth meeting: slower ones cost the worker little waiting in proportion, and faster
// ones keep the UI thread awake anyway.
constexpr microseconds kShortestInterval(300);
constexpr milliseconds kLongestInterval(30);
// How early the UI thread aims to be, the range the lead stays in, and where it starts.
constexpr microseconds kTargetEarly(30);
constexpr microseconds kShortestLead(20);
constexpr milliseconds kLongestLead(1);
constexpr microseconds kFirstLead(150);
// A burst this much later than foretold (or a quarter of the interval, if longer) is taken as the
// end of the rhythm: the file is done.
constexpr microseconds kShortestGiveUp(200);

}  // namespace handover_tuning

// Which mechanisms a HandOver uses; the defaults are the program's.
struct HandOverTuning {
  enum class Queue { kLockFree, kSwapList };
  Queue queue = Queue::kLockFree;
  // The UI thread sets out ahead of pieces that come in a steady rhythm.
  bool meetRhythm = true;
  // How long a worker spins for its answer, and the UI thread for the next piece.
  std::chrono::microseconds spin = handover_tuning::kSpin;
  std::chrono::microseconds uiSpin = handover_tuning::kSpin;
  std::chrono::microseconds wakeLinger = handover_tuning::kWakeLinger;
  std::chrono::microseconds slice = handover_tuning::kSlice;

  // The defaults, changed by SUMVANE_HAND_OVER where it is set, for the benchmarks: a comma
  // list of queue=lockfree|swaplist, rhythm=on|off, spin=US, uispin=US, linger=US, slice=US.
  // Throws std::invalid_argument on anything else.
  static HandOverTuning FromEnvironment();
  static HandOverTuning Parse(const char* text);
};
