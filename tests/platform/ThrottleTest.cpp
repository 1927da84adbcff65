#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "platform/qt/Throttle.h"

namespace {

using std::chrono::milliseconds;

struct Counted {
  Throttle throttle{milliseconds(30), nullptr};
  int runs = 0;
  Counted() {
    QObject::connect(&throttle, &Throttle::Triggered, [this] { ++runs; });
  }
};

// Turns the event loop for at least `ms`, and once more after that, so that every timer due by
// then has fired however late this thread got to run.
void ProcessEventsFor(int ms) {
  QElapsedTimer timer;
  timer.start();
  for (bool last = false; !last;) {
    last = timer.elapsed() >= ms;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
}

TEST(Throttle, TheFirstRequestRunsAtOnceAndTheRestOnceAtTheIntervalsEnd) {
  Counted c;
  c.throttle.Request();
  EXPECT_EQ(c.runs, 1);
  for (int i = 0; i < 100; ++i) c.throttle.Request();
  EXPECT_EQ(c.runs, 1);
  EXPECT_TRUE(c.throttle.Pending());
  ProcessEventsFor(45);
  EXPECT_EQ(c.runs, 2);
  EXPECT_FALSE(c.throttle.Pending());
  ProcessEventsFor(45);  // nothing was asked for meanwhile
  EXPECT_EQ(c.runs, 2);
  c.throttle.Request();  // after a quiet interval: at once again
  EXPECT_EQ(c.runs, 3);
}

TEST(Throttle, FlushRunsAWaitingRequestNowAndOnlyThen) {
  Counted c;
  c.throttle.Flush();
  EXPECT_EQ(c.runs, 0);
  c.throttle.Request();
  c.throttle.Request();
  c.throttle.Flush();
  EXPECT_EQ(c.runs, 2);
  ProcessEventsFor(45);
  EXPECT_EQ(c.runs, 2);
}

TEST(Throttle, ASteadyStreamRunsOncePerInterval) {
  Counted c;
  QElapsedTimer timer;
  timer.start();
  int requests = 0;
  while (c.runs < 5 && timer.elapsed() < 20000) {
    c.throttle.Request();
    ++requests;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  ASSERT_EQ(c.runs, 5);
  // The first run at once, each later one an interval after the one before (a coarse timer may
  // fire up to 5% early): a stalled machine only spreads them further.
  EXPECT_GE(timer.elapsed(), 4 * 30 * 95 / 100);
  EXPECT_GT(requests, 5 * 10);  // many requests for each run
}

}  // namespace
