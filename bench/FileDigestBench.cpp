// DigestFile of a warmed 1 GiB file beside md5sum of the same file, in one run; and the same
// digest with the chunks read one after another, to show what the read-ahead pays.
#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "ChunkReading.h"
#include "FileStream.h"
#include "Xmd5.h"

namespace {

constexpr size_t kFileSize = size_t{1} << 30;

const std::string& File() {
  static const std::string path = WarmBenchFile("sumvane-bench-1GiB", kFileSize);
  return path;
}

void BM_DigestFile(benchmark::State& state) {
  XMD5 md5;
  NoProgress progress;
  HexDigestBuffer hex;
  for (auto _ : state) {
    md5.DigestFile(File().c_str(), hex, progress);
    benchmark::DoNotOptimize(hex);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kFileSize);
}

// DigestFile's reading without the helper thread: each chunk read, then digested.
void BM_DigestFileSequential(benchmark::State& state) {
  XMD5 md5;
  for (auto _ : state) {
    md5.Init();
    TFileStream stream(File().c_str());
    ForEachChunk(
        stream, ChunkReading::Sequential, [] {},
        [&](const uint8_t* data, size_t length) {
          md5.Update(data, static_cast<uint32_t>(length));
        });
    md5.Final();
    benchmark::DoNotOptimize(md5.state);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kFileSize);
}

void BM_Md5sum(benchmark::State& state) {
  const std::string command = "md5sum " + File();
  for (auto _ : state) {
    if (RunQuietly(command) != 0) state.SkipWithError("md5sum failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kFileSize);
}

}  // namespace

BENCHMARK(BM_Md5sum)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DigestFile)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DigestFileSequential)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

BENCHMARK_MAIN();
