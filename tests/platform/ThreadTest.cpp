#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "Exceptions.h"
#include "FakeUiThread.h"
#include "Thread.h"

namespace {

class CountingThread : public TThread {
 public:
  CountingThread(bool suspended, bool freeOnTerminate, size_t stack = kDefaultStackSize)
      : TThread(suspended, nullptr, stack) {
    FreeOnTerminate = freeOnTerminate;
  }
  std::atomic<int> runs{0};

 protected:
  void Execute() override { ++runs; }
};

TEST(Thread, SuspendedThreadRunsOnlyOnceWoken) {
  auto thread = TThread::Create<CountingThread>(true, false);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(thread->runs, 0);
  thread->Wake();
  thread->WaitFor();
  EXPECT_EQ(thread->runs, 1);
  EXPECT_TRUE(thread->Finished());
}

TEST(Thread, FreeOnTerminateFreesTheObjectWhenTheBodyReturns) {
  std::weak_ptr<CountingThread> handle = TThread::Create<CountingThread>(false, true);
  EXPECT_TRUE(WaitUntil([&] { return handle.expired(); }));
}

TEST(Thread, ARefusedThreadThrowsEThread) {
  EXPECT_THROW(TThread::Create<CountingThread>(false, true, size_t{1} << 62), EThread);
}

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

}  // namespace
