// DigestFile of a 1 GiB file beside md5sum of the same file, in one run, and the same digest with
// the chunks read one after another, to show what the read-ahead pays: each with the file in the
// page cache (Arg 0), and cold (Arg 1: the page cache dropped before each run; needs root). The
// progress steps are handed to another thread and waited for, as the file worker's are.
#include <benchmark/benchmark.h>

#include <fstream>

#include "bench/BenchSupport.h"
#include "digest/FileDigestSteps.h"
#include "digest/Xmd5.h"
#include "support/FakeUiThread.h"

namespace {

constexpr size_t kFileSize = size_t{1} << 30;

const std::string& File() {
  static const std::string path = WarmBenchFile("sumvane-bench-1GiB", kFileSize);
  return path;
}

// A progress bar on another thread: each operation is handed over to a stand-in UI thread and
// waited for, the round trip the file worker makes for every chunk.
class HandedOverProgress final : public ProgressTarget {
 public:
  void SetProgressMax(int32_t) override { RoundTrip(); }
  void SetProgressPosition(int32_t) override { RoundTrip(); }
  void StepProgress(int32_t) override { RoundTrip(); }

 private:
  void RoundTrip() {
    ui_.handOver()->Run([] {});
  }
  FakeUiThread ui_;
};

// Runs `digest` once per iteration, after dropping the page cache if the case is the cold one.
template <class Digest>
void TimeRuns(benchmark::State& state, Digest digest) {
  const bool cold = state.range(0) != 0;
  const std::string& path = File();
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      sync();
      std::ofstream drop("/proc/sys/vm/drop_caches");
      drop << "3" << std::endl;
      if (!drop) state.SkipWithError("cannot drop the page cache (not root?)");
      state.ResumeTiming();
    }
    digest(path);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kFileSize);
  state.SetLabel(cold ? "cold" : "warm");
}

void BM_DigestFile(benchmark::State& state) {
  XMD5 md5;
  HandedOverProgress progress;
  HexDigestBuffer hex;
  TimeRuns(state, [&](const std::string& path) {
    md5.DigestFile(path.c_str(), hex, progress);
    benchmark::DoNotOptimize(hex);
  });
}

void BM_DigestFileSequential(benchmark::State& state) {
  XMD5 md5;
  HandedOverProgress progress;
  HexDigestBuffer hex;
  TimeRuns(state, [&](const std::string& path) {
    DigestFileReading(md5, path.c_str(), hex, progress, ChunkReading::Sequential);
    benchmark::DoNotOptimize(hex);
  });
}

void BM_Md5sum(benchmark::State& state) {
  TimeRuns(state, [&](const std::string& path) {
    if (RunQuietly("md5sum " + path) != 0) state.SkipWithError("md5sum failed");
  });
}

}  // namespace

BENCHMARK(BM_Md5sum)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DigestFile)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_DigestFileSequential)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

BENCHMARK_MAIN();
