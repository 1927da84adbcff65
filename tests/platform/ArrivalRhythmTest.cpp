#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ArrivalRhythm.h"
#include "HandOver.h"

namespace {

using Clock = ArrivalRhythm::Clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// Feeds `bursts` bursts of `pieces` pieces, 2 us apart, the bursts `interval` apart.
ArrivalRhythm Fed(int bursts, int pieces, Clock::duration interval, Clock::time_point start) {
  ArrivalRhythm rhythm;
  for (int b = 0; b < bursts; ++b) {
    for (int p = 0; p < pieces; ++p) rhythm.Arrived(start + b * interval + p * microseconds(2));
  }
  return rhythm;
}

TEST(ArrivalRhythm, ASteadyPaceOfBurstsForetellsTheNext) {
  const Clock::time_point t0{};
  const struct {
    int bursts, pieces;
    Clock::duration interval;
    bool foretold;
  } cases[] = {
      {3, 1, milliseconds(1), true},     // a large file's progress steps
      {5, 7, milliseconds(2), true},     // bursts of several pieces
      {2, 1, milliseconds(1), false},    // too few to call it a pace
      {4, 1, microseconds(100), false},  // so close they are one burst
      {4, 1, milliseconds(50), false},   // too slow to be worth meeting
  };
  for (const auto& c : cases) {
    const ArrivalRhythm rhythm = Fed(c.bursts, c.pieces, c.interval, t0);
    const auto next = rhythm.NextBurst();
    EXPECT_EQ(next.has_value(), c.foretold) << c.bursts << " x " << c.pieces;
    if (next && c.foretold) {
      EXPECT_EQ(*next, t0 + c.bursts * c.interval);
    }
  }
}

TEST(ArrivalRhythm, AnUnevenPaceForetellsNothing) {
  ArrivalRhythm rhythm;
  const Clock::time_point t0{};
  for (auto at : {milliseconds(0), milliseconds(1), milliseconds(3)}) rhythm.Arrived(t0 + at);
  EXPECT_FALSE(rhythm.NextBurst());
  rhythm.Arrived(t0 + milliseconds(5));  // steady again: 2 ms, 2 ms
  EXPECT_EQ(rhythm.NextBurst(), t0 + milliseconds(7));
}

TEST(ArrivalRhythm, TheLeadGrowsAtOnceWhenTheUiThreadWasLateAndShrinksSlowlyWhenEarly) {
  ArrivalRhythm rhythm;
  const auto start = rhythm.Lead();
  rhythm.WokeUp(microseconds(30));  // just right
  EXPECT_EQ(rhythm.Lead(), start);
  rhythm.WokeUp(-microseconds(90));  // the piece waited 90 us: 90 + the 30 us margin more
  EXPECT_EQ(rhythm.Lead(), start + microseconds(120));
  rhythm.WokeUp(microseconds(190));  // 160 us more than the margin: a sixteenth of it back
  EXPECT_EQ(rhythm.Lead(), start + microseconds(110));
  for (int i = 0; i < 1000; ++i) rhythm.WokeUp(milliseconds(5));
  EXPECT_EQ(rhythm.Lead(), microseconds(20));  // never below
  for (int i = 0; i < 100; ++i) rhythm.WokeUp(-milliseconds(5));
  EXPECT_EQ(rhythm.Lead(), milliseconds(1));  // nor above
}

// The UI side of a hand-over driven as the program's pump drives it, with a worker handing over
// a piece every 2 ms: pieces run in order, the UI thread is sent ahead of them, and once the
// worker stops it gives up waiting within a fraction of the pace.
TEST(HandOver, TheUiThreadMeetsASteadyWorkerAheadAndGivesUpWhenItStops) {
  HandOver handOver;
  std::atomic<bool> notified{false};
  handOver.SetNotifier([&] { notified = true; });
  constexpr int kPieces = 30;
  std::vector<int> order;
  std::atomic<int> handedOver{0};
  const Clock::time_point start = Clock::now();
  std::thread worker([&] {
    for (int i = 0; i < kPieces; ++i) {
      std::this_thread::sleep_until(start + (i + 1) * milliseconds(2));  // no drift to add up
      handOver.Run([&, i] { order.push_back(i); });
      ++handedOver;
    }
  });
  int aheadCalls = 0;
  while (handedOver < kPieces) {
    if (const auto at = handOver.NextWakeUp()) {
      std::this_thread::sleep_until(*at);
      handOver.RunPendingAhead();
      ++aheadCalls;
    } else if (notified.exchange(false)) {
      handOver.RunPending();
    } else {
      std::this_thread::sleep_for(microseconds(50));
    }
  }
  worker.join();
  std::vector<int> expected(kPieces);
  for (int i = 0; i < kPieces; ++i) expected[i] = i;
  EXPECT_EQ(order, expected);
  EXPECT_GT(aheadCalls, 0);  // most of them on an idle machine; a busy one makes the pace uneven

  // The rhythm has ended: one more wake-up ahead waits a bounded time and runs nothing.
  if (const auto at = handOver.NextWakeUp()) {
    std::this_thread::sleep_until(*at);
    const auto start = Clock::now();
    handOver.RunPendingAhead();
    EXPECT_LT(Clock::now() - start, milliseconds(50));  // about half a millisecond when idle
  }
  EXPECT_EQ(order.size(), size_t{kPieces});
}

}  // namespace
