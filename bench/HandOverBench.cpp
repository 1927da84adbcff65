// The round trip of one hand-over while work keeps coming (a small file's control changes): a
// worker hands over trivial pieces one after another to a UI thread that runs them. The real
// program pays this seven times per file. Argument: the UI thread's spin for the next piece in
// microseconds.
// BM_HandOverRoundTripOnOneCpu: the same with both threads held to one CPU, as when other work
// takes the machine's other cores; there the UI thread (the tests' stand-in) sleeps between
// passes, as in its event loop.
// BM_HandOverAfterTheWorkerSlept: a file's seven control changes after the worker has slept,
// as it does while the window paints: the UI thread, which sleeps between passes as in its event
// loop, is away for 200 us before it takes the first piece, so the worker goes to sleep on it;
// the other six follow one after another. Argument: whether the UI thread then waits for the
// worker it woke to run again (woken=wait) or gives up after its usual spin (woken=ignore). The
// time is the seven pieces', the 200 us included: what it takes beyond them is the wake-ups.
// BM_CacheLinePingPong: the floor under any hand-over on the machine at hand, two threads each
// waiting for the other's store to a flag of its own, so two cache-line transfers between CPUs.
// On a VM it moves with where the host puts the two CPUs: one EPYC VM gave 130-160 ns in some
// minutes and 480-580 ns in others, and the round trip above followed it (0.3 against 1.2 us).
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/handover/HandOver.h"
#include "support/FakeUiThread.h"

namespace {

void BM_HandOverRoundTrip(benchmark::State& state) {
  HandOverTuning tuning;
  tuning.uiSpin = std::chrono::microseconds(state.range(0));
  HandOver handOver(tuning);
  std::atomic<bool> poked{false}, stop{false};
  handOver.SetNotifier([&] { poked.store(true, std::memory_order_release); });
  std::thread ui([&] {
    while (!stop.load(std::memory_order_acquire)) {
      if (poked.exchange(false, std::memory_order_acq_rel)) handOver.RunPending();
    }
    handOver.Close();  // on this thread: it is the UI thread's call
  });
  int sum = 0;
  for (auto _ : state) handOver.Run([&] { ++sum; });
  benchmark::DoNotOptimize(sum);
  stop = true;
  ui.join();
}

void HoldToCpu(pthread_t thread, int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  pthread_setaffinity_np(thread, sizeof set, &set);
}

void BM_HandOverRoundTripOnOneCpu(benchmark::State& state) {
  cpu_set_t before;
  pthread_getaffinity_np(pthread_self(), sizeof before, &before);
  const int cpu = sched_getcpu();
  HoldToCpu(pthread_self(), cpu);
  {
    FakeUiThread ui;
    ui.handOver()->Run([cpu] { HoldToCpu(pthread_self(), cpu); });  // runs on the UI thread
    int sum = 0;
    for (auto _ : state) ui.handOver()->Run([&] { ++sum; });
    benchmark::DoNotOptimize(sum);
  }
  pthread_setaffinity_np(pthread_self(), sizeof before, &before);
}

void BusyWaitFor(std::chrono::microseconds time) {
  for (const auto end = std::chrono::steady_clock::now() + time;
       std::chrono::steady_clock::now() < end;) {
  }
}

void BM_HandOverAfterTheWorkerSlept(benchmark::State& state) {
  // Four times the worker's 50 us spin, so that it is surely asleep when its piece is taken.
  constexpr std::chrono::microseconds kAway(200);
  HandOverTuning tuning;
  tuning.waitForWoken = state.range(0) != 0;
  std::atomic<bool> away{false};
  FakeUiThread ui(tuning, [&] {
    if (away.exchange(false)) BusyWaitFor(kAway);
  });
  int sum = 0;
  for (auto _ : state) {
    // Until the UI thread has left its last pass, a piece would find it still spinning.
    BusyWaitFor(2 * tuning.uiSpin);
    away = true;
    const auto start = std::chrono::steady_clock::now();
    for (int piece = 0; piece < 7; ++piece) ui.handOver()->Run([&] { ++sum; });
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  benchmark::DoNotOptimize(sum);
}

void BM_CacheLinePingPong(benchmark::State& state) {
  struct alignas(64) Flag {
    std::atomic<int64_t> value{0};
  };
  Flag ping, pong;
  std::atomic<bool> stop{false};
  std::thread partner([&] {
    for (int64_t seen = 0; !stop.load(std::memory_order_relaxed);) {
      const int64_t value = ping.value.load(std::memory_order_acquire);
      if (value == seen) continue;
      seen = value;
      pong.value.store(value, std::memory_order_release);
    }
  });
  int64_t round = 0;
  for (auto _ : state) {
    ping.value.store(++round, std::memory_order_release);
    while (pong.value.load(std::memory_order_acquire) != round) {
    }
  }
  stop = true;
  partner.join();
}

}  // namespace

BENCHMARK(BM_CacheLinePingPong)->UseRealTime()->MinTime(0.5);

BENCHMARK(BM_HandOverRoundTrip)->ArgName("uispin_us")->Arg(50)->Arg(0)->UseRealTime()->MinTime(0.5);

BENCHMARK(BM_HandOverRoundTripOnOneCpu)->UseRealTime()->MinTime(0.5);

BENCHMARK(BM_HandOverAfterTheWorkerSlept)
    ->ArgName("woken_wait")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.5);

BENCHMARK_MAIN();
