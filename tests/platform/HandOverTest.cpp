#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/handover/HandOver.h"
#include "support/FakeUiThread.h"
#include "tests/support/WaitUntil.h"

namespace {

using std::chrono::microseconds;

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
  for (int round = 0; round < 40; ++round) {
    HandOver handOver;
    RacingWorkers workers(handOver, 4);
    workers.RunUntilThenClose(handOver, 1 + round % 8 * 7);  // closes at a different point
    workers.Join();  // would hang if a worker were left waiting
    EXPECT_EQ(workers.ranAfterClose, 0) << "round " << round;
    // Run returned true exactly for the pieces that ran.
    EXPECT_EQ(workers.ran, workers.answeredTrue) << "round " << round;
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

// With no slice and no spin, the UI thread leaves its pass right after each piece, so the next
// piece keeps arriving while it leaves, seen busy by the worker, which then does not notify: the
// pass's last look has to notify for it, or the worker sleeps for ever. A lost wake-up shows as
// a stall, reported as one rather than waited out.
TEST(HandOver, APieceArrivingAsThePassEndsIsNotLeftWaiting) {
  constexpr int kRuns = 20000;
  constexpr auto kStall = std::chrono::seconds(5);  // no piece run for this long: lost
  HandOverTuning tuning;
  tuning.slice = microseconds(0);
  tuning.uiSpin = microseconds(0);
  FakeUiThread ui(tuning);
  std::atomic<int> ran{0};
  std::thread worker([&] {
    for (int i = 0; i < kRuns && ui.handOver()->Run([&] { ++ran; }); ++i) {
    }
  });
  bool stalled = false;
  for (int seen = -1; !stalled && ran.load() < kRuns;) {
    seen = ran.load();
    stalled = !WaitUntil([&] { return ran.load() != seen; }, kStall);
  }
  ui.Close();  // answers a piece left waiting, so the worker returns
  worker.join();
  EXPECT_FALSE(stalled) << "a piece waited " << kStall.count() << " s unanswered after "
                        << ran.load() << " of " << kRuns << " had run: a lost wake-up";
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

}  // namespace
