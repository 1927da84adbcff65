// The round trip of one hand-over while work keeps coming (a small file's control changes): a
// worker hands over trivial pieces one after another to a UI thread that runs them. The real
// program pays this seven times per file.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "HandOver.h"

namespace {

void BM_HandOverRoundTrip(benchmark::State& state) {
  HandOver handOver;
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

}  // namespace

BENCHMARK(BM_HandOverRoundTrip)->UseRealTime()->MinTime(0.5);

BENCHMARK_MAIN();
