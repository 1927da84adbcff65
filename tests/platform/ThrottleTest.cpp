#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "Throttle.h"

namespace {

using std::chrono::milliseconds;

struct Counted {
  Throttle throttle{milliseconds(30), nullptr};
  int runs = 0;
  Counted() {
    QObject::connect(&throttle, &Throttle::Triggered, [this] { ++runs; });
  }
};

void ProcessEventsFor(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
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
  while (timer.elapsed() < 300) {
    c.throttle.Request();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  // 300 ms of requests at a 30 ms interval: about ten runs, never one per request.
  EXPECT_GE(c.runs, 5);
  EXPECT_LE(c.runs, 12);
}

}  // namespace
