// DigestFile's chunk reading, with and without the read-ahead thread: the same reads, the same
// order, all on the calling thread, and nothing read before the previous chunk has arrived.
// Built into worker_tests, so it also runs under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "digest/ChunkReading.h"
#include "digest/Xmd5.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"

namespace {

// Delivers the given read lengths in turn (each read fills its bytes with the read's number),
// then nothing, or a read error where `failAt` says; logs every read's start and end, from
// whichever thread reads.
class ScriptedStream : public TStream {
 public:
  explicit ScriptedStream(std::vector<size_t> lengths, size_t failAt = SIZE_MAX,
                          std::chrono::milliseconds readTime = {})
      : lengths_(std::move(lengths)), failAt_(failAt), readTime_(readTime) {}

  int64_t Size() const override { return 3 * FileChunkSize; }
  size_t Read(void* buffer, size_t count) override {
    const size_t n = reads_++;
    if (std::this_thread::get_id() != caller_) Log("read on another thread");
    Log("read " + std::to_string(n + 1));
    std::this_thread::sleep_for(readTime_);
    if (n == failAt_) {
      Log("end " + std::to_string(n + 1));
      throw EReadError("Input/output error");
    }
    const size_t length = n < lengths_.size() ? std::min(lengths_[n], count) : 0;
    std::memset(buffer, static_cast<int>(n + 1), length);
    Log("end " + std::to_string(n + 1));
    return length;
  }

  void Log(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.push_back(event);
  }
  std::vector<std::string> TakeLog() {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
  }

 private:
  const std::vector<size_t> lengths_;
  const size_t failAt_;
  const std::chrono::milliseconds readTime_;
  const std::thread::id caller_ = std::this_thread::get_id();
  size_t reads_ = 0;
  std::mutex mutex_;
  std::vector<std::string> log_;
};

size_t IndexOf(const std::vector<std::string>& log, const std::string& event) {
  const auto at = std::find(log.begin(), log.end(), event);
  EXPECT_NE(at, log.end()) << event;
  return static_cast<size_t>(at - log.begin());
}

class ChunkReadingBothWays : public testing::TestWithParam<ChunkReading> {};

TEST_P(ChunkReadingBothWays, EveryChunkInOrderAndEachReadOnlyAfterThePreviousChunkArrived) {
  const std::thread::id caller = std::this_thread::get_id();
  ScriptedStream stream({FileChunkSize, FileChunkSize, 5, 7});
  std::vector<std::string> absorbed;
  int arrivals = 0;
  ForEachChunk(
      stream, GetParam(),
      [&] {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        stream.Log("arrived " + std::to_string(++arrivals));
      },
      [&](const uint8_t* data, size_t length) {
        absorbed.push_back(std::to_string(data[0]) + ":" + std::to_string(length) + ":" +
                           (data[length - 1] == data[0] ? "same" : "torn"));
      });
  EXPECT_EQ(absorbed,
            (std::vector<std::string>{"1:1024000:same", "2:1024000:same", "3:5:same", "4:7:same"}));
  const auto log = stream.TakeLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), "read on another thread"), 0);
  // Four chunks and the read that delivered nothing; none after it.
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](auto& e) { return e.rfind("read", 0) == 0; }),
            5);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_LT(IndexOf(log, "end " + std::to_string(i)),
              IndexOf(log, "arrived " + std::to_string(i)));
    EXPECT_LT(IndexOf(log, "arrived " + std::to_string(i)),
              IndexOf(log, "read " + std::to_string(i + 1)));
  }
}

TEST_P(ChunkReadingBothWays, AReadErrorLeavesOnlyAfterEveryEarlierChunkWasAbsorbed) {
  ScriptedStream stream({FileChunkSize, FileChunkSize, FileChunkSize}, /*failAt=*/2);
  std::vector<size_t> absorbed;
  int arrivals = 0;
  EXPECT_THROW(ForEachChunk(
                   stream, GetParam(), [&] { ++arrivals; },
                   [&](const uint8_t*, size_t length) { absorbed.push_back(length); }),
               EReadError);
  EXPECT_EQ(absorbed, (std::vector<size_t>{FileChunkSize, FileChunkSize}));
  EXPECT_EQ(arrivals, 2);
}

TEST_P(ChunkReadingBothWays, WhatAbsorbingThrowsReachesTheCallerAndNoReadOutlivesTheCall) {
  // The slow reads make it likely that the second one is still running when the first chunk's
  // digest fails; either way the failure must come out, and no read may outlive the call.
  ScriptedStream stream({FileChunkSize, FileChunkSize, FileChunkSize}, SIZE_MAX,
                        std::chrono::milliseconds(20));
  EXPECT_THROW(ForEachChunk(
                   stream, GetParam(), [] {},
                   [](const uint8_t*, size_t) { throw std::runtime_error("stopped"); }),
               std::runtime_error);
  const auto log = stream.TakeLog();
  const auto started =
      std::count_if(log.begin(), log.end(), [](auto& e) { return e.rfind("read", 0) == 0; });
  const auto ended =
      std::count_if(log.begin(), log.end(), [](auto& e) { return e.rfind("end", 0) == 0; });
  EXPECT_EQ(started, ended);
  EXPECT_LE(started, 2);
}

TEST_P(ChunkReadingBothWays, AnEmptyStreamIsReadOnceAndGivesNoChunk) {
  ScriptedStream stream({});
  int calls = 0;
  ForEachChunk(
      stream, GetParam(), [&] { ++calls; }, [&](const uint8_t*, size_t) { ++calls; });
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(stream.TakeLog(), (std::vector<std::string>{"read 1", "end 1"}));
}

INSTANTIATE_TEST_SUITE_P(ChunkReading, ChunkReadingBothWays,
                         testing::Values(ChunkReading::Sequential, ChunkReading::ReadAhead),
                         [](const auto& info) {
                           return info.param == ChunkReading::ReadAhead ? "ReadAhead"
                                                                        : "Sequential";
                         });

}  // namespace
