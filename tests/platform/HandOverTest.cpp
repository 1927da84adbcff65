#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "FakeUiThread.h"
#include "HandOver.h"

namespace {

using Clock = HandOver::Clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(HandOver, RunsWorkInOrderOnTheUiThreadAndPassesExceptionsBack) {
  FakeUiThread ui;
  std::vector<int> order;
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(ui.handOver()->Run([&, i] { order.push_back(i); }));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_THROW(ui.handOver()->Run([] { throw std::logic_error("x"); }), std::logic_error);
}

TEST(HandOver, NothingRunsOnceClosedAndWaitersAreReleased) {
  auto handOver = std::make_shared<HandOver>();  // no UI loop: work stays queued
  std::atomic<bool> ran{false};
  std::atomic<int> result{-1};
  std::thread worker([&] { result = handOver->Run([&] { ran = true; }); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  handOver->Close();
  worker.join();
  handOver->RunPending();
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(handOver->Run([&] { ran = true; }));
}

// Workers that hand over pieces one after another until the hand-over refuses them, while this
// thread plays the UI thread: it runs passes until `before` pieces have run, then closes.
struct RacingWorkers {
  explicit RacingWorkers(HandOver& handOver, int workers) {
    handOver.SetNotifier([this] {
      if (closeReturned.load()) ++lateNotifications;
      poked.store(true);
    });
    for (int w = 0; w < workers; ++w) {
      threads.emplace_back([this, &handOver] {
        while (handOver.Run([this] {
          ++ran;
          if (closeReturned.load()) ++ranAfterClose;
        })) {
          ++answeredTrue;
        }
      });
    }
  }
  void RunUntilThenClose(HandOver& handOver, int before) {
    while (ran.load() < before) {
      if (poked.exchange(false)) handOver.RunPending();
    }
    handOver.Close();
    closeReturned = true;
    handOver.RunPending();  // the UI thread's loop may still come round once
  }
  void Join() {
    for (auto& thread : threads) thread.join();
  }

  std::atomic<bool> poked{false}, closeReturned{false};
  std::atomic<int> ran{0}, answeredTrue{0}, ranAfterClose{0}, lateNotifications{0};
  std::vector<std::thread> threads;
};

TEST(HandOver, CloseRacingSeveralRunsLeavesNoneWaitingAndEachAnsweredAsItWent) {
  for (const auto queue : {HandOverTuning::Queue::kLockFree, HandOverTuning::Queue::kSwapList}) {
    for (int round = 0; round < 40; ++round) {
      HandOverTuning tuning;
      tuning.queue = queue;
      HandOver handOver(tuning);
      RacingWorkers workers(handOver, 4);
      workers.RunUntilThenClose(handOver, 1 + round % 8 * 7);  // closes at a different point
      workers.Join();  // would hang if a worker were left waiting
      EXPECT_EQ(workers.ranAfterClose, 0) << "round " << round;
      // Run returned true exactly for the pieces that ran.
      EXPECT_EQ(workers.ran, workers.answeredTrue) << "round " << round;
    }
  }
}

TEST(HandOver, NoNotificationOnceCloseHasReturned) {
  for (int round = 0; round < 40; ++round) {
    HandOver handOver;
    RacingWorkers workers(handOver, 4);
    workers.RunUntilThenClose(handOver, 1 + round % 8 * 7);
    // Workers arriving only now are refused without a notification too.
    RacingWorkers late(handOver, 2);
    late.closeReturned = true;
    workers.Join();
    late.Join();
    EXPECT_EQ(workers.lateNotifications + late.lateNotifications, 0) << "round " << round;
    EXPECT_EQ(late.ran, 0);
  }
}

TEST(HandOver, RunPendingReturnsAfterItsSliceWhileWorkersKeepFeedingIt) {
  HandOverTuning tuning;
  tuning.uiSpin = std::chrono::seconds(30);  // so that only the slice can end the pass
  HandOver handOver(tuning);
  handOver.SetNotifier([] {});
  std::atomic<bool> stop{false};
  std::atomic<int> ran{0};
  std::vector<std::thread> feeders;
  for (int f = 0; f < 2; ++f) {
    feeders.emplace_back([&] {
      while (!stop.load() && handOver.Run([&] { ++ran; })) {
      }
    });
  }
  std::atomic<int> passes{0};
  std::thread ui([&] {
    for (int pass = 0; pass < 3; ++pass) {
      handOver.RunPending();
      ++passes;
    }
    stop = true;
    handOver.Close();
  });
  // The workers never stop feeding before the three passes are over, so each returned only
  // because its slice had ended.
  const bool returned = WaitUntil([&] { return passes.load() == 3; }, std::chrono::seconds(60));
  stop = true;  // had a pass not returned, it can now: the queue runs dry
  ui.join();
  for (auto& feeder : feeders) feeder.join();
  EXPECT_TRUE(returned);
  EXPECT_GT(ran, 0);
}

TEST(HandOver, UiCallsFromASecondThreadAbortWhereChecked) {
  if (!HandOver::kChecksUiThread) GTEST_SKIP() << "not checked in this build";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        HandOver handOver;
        handOver.RunPending();
        std::thread([&] { handOver.Close(); }).join();
      },
      "UI thread alone");
}

// The UI side of a hand-over driven as the program's pump drives it, with a worker handing over
// a piece every 2 ms: pieces run in order, the UI thread is sent ahead of them, and once the
// worker stops it gives up waiting for it and is no longer sent ahead. A stalled machine makes
// the pace uneven for a while: the worker goes on until the UI thread has been sent ahead a few
// times (or for at most 20 s).
TEST(HandOver, TheUiThreadMeetsASteadyWorkerAheadAndGivesUpWhenItStops) {
  HandOver handOver;
  std::atomic<bool> notified{false};
  handOver.SetNotifier([&] { notified = true; });
  constexpr int kMostPieces = 10000;
  std::vector<int> order;
  std::atomic<bool> enough{false}, done{false};
  std::thread worker([&] {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kMostPieces && !enough; ++i) {
      std::this_thread::sleep_until(start + (i + 1) * milliseconds(2));  // no drift to add up
      handOver.Run([&, i] { order.push_back(i); });
    }
    done = true;
  });
  int aheadCalls = 0;
  while (!done) {
    if (const auto at = handOver.NextWakeUp()) {
      std::this_thread::sleep_until(*at);
      handOver.RunPendingAhead();
      if (++aheadCalls == 5) enough = true;
    } else if (notified.exchange(false)) {
      handOver.RunPending();
    } else {
      std::this_thread::sleep_for(microseconds(50));
    }
  }
  worker.join();
  handOver.RunPending();  // a piece notified after the last look
  std::vector<int> expected(order.size());
  for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<int>(i);
  EXPECT_EQ(order, expected);
  EXPECT_GE(aheadCalls, 5);

  // The rhythm has ended: a wake-up ahead, if one is still foretold, returns having run
  // nothing, and after it none is foretold: the UI thread gave up on the rhythm.
  const size_t ran = order.size();
  if (const auto at = handOver.NextWakeUp()) {
    std::this_thread::sleep_until(*at);
    handOver.RunPendingAhead();
  }
  EXPECT_FALSE(handOver.NextWakeUp());
  EXPECT_EQ(order.size(), ran);
}

TEST(HandOver, WithoutTheRhythmTheUiThreadIsNeverSentAhead) {
  HandOverTuning tuning;
  tuning.meetRhythm = false;
  HandOver handOver(tuning);
  std::atomic<bool> notified{false};
  handOver.SetNotifier([&] { notified = true; });
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < 10; ++i) {
      std::this_thread::sleep_for(milliseconds(2));
      handOver.Run([] {});
    }
    done = true;
  });
  while (!done) {
    EXPECT_FALSE(handOver.NextWakeUp());
    if (notified.exchange(false)) handOver.RunPending();
  }
  worker.join();
}

TEST(HandOverTuning, ReadsEachSwitchAndRefusesWhatItDoesNotKnow) {
  const HandOverTuning tuning =
      HandOverTuning::Parse("queue=swaplist,rhythm=off,spin=5,uispin=6,slice=800");
  EXPECT_EQ(tuning.queue, HandOverTuning::Queue::kSwapList);
  EXPECT_FALSE(tuning.meetRhythm);
  EXPECT_EQ(tuning.spin, microseconds(5));
  EXPECT_EQ(tuning.uiSpin, microseconds(6));
  EXPECT_EQ(tuning.slice, microseconds(800));
  EXPECT_EQ(HandOverTuning::Parse("").queue, HandOverTuning::Queue::kLockFree);
  for (const char* bad : {"queue=other", "rhythm", "spin=-1", "spin=5us", "linger=300"}) {
    EXPECT_THROW(HandOverTuning::Parse(bad), std::invalid_argument) << bad;
  }
}

}  // namespace
