// The round trip of one hand-over while work keeps coming (a small file's control changes): a
// worker hands over trivial pieces one after another to a UI thread that runs them. The real
// program pays this seven times per file. Arguments: the queue (0 lock-free MpscQueue, 1 the
// mutex-guarded SwapList) and the UI thread's spin for the next piece in microseconds.
// BM_HandOverRoundTripOnOneCpu: the same with both threads held to one CPU, as when other work
// takes the machine's other cores; there the UI thread (the tests' stand-in) sleeps between
// passes, as in its event loop.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <thread>

#include "FakeUiThread.h"
#include "HandOver.h"

namespace {

void BM_HandOverRoundTrip(benchmark::State& state) {
  HandOverTuning tuning;
  tuning.queue =
      state.range(0) == 0 ? HandOverTuning::Queue::kLockFree : HandOverTuning::Queue::kSwapList;
  tuning.uiSpin = std::chrono::microseconds(state.range(1));
  HandOver handOver(tuning);
  std::atomic<bool> poked{false}, stop{false};
  handOver.SetNotifier([&] { poked.store(true, std::memory_order_release); });
  std::thread ui([&] {
    while (!stop.load(std::memory_order_acquire)) {
      if (poked.exchange(false, std::memory_order_acq_rel)) handOver.RunPending();
    }
  });
  int sum = 0;
  for (auto _ : state) handOver.Run([&] { ++sum; });
  benchmark::DoNotOptimize(sum);
  handOver.Close();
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

}  // namespace

BENCHMARK(BM_HandOverRoundTrip)
    ->ArgNames({"swaplist", "uispin_us"})
    ->ArgsProduct({{0, 1}, {50}})
    ->Args({0, 0})
    ->UseRealTime()
    ->MinTime(0.5);

BENCHMARK(BM_HandOverRoundTripOnOneCpu)->UseRealTime()->MinTime(0.5);

BENCHMARK_MAIN();
