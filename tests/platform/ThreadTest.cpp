#include <gtest/gtest.h>

#include <atomic>

#include "platform/core/Exceptions.h"
#include "platform/core/Thread.h"
#include "support/FakeUiThread.h"
#include "tests/support/WaitUntil.h"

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

}  // namespace
