#include <gtest/gtest.h>

#include "ArrivalRhythm.h"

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

}  // namespace
