// Where a small file's time goes without a window: md5sum over 10,000 files of 4 KiB, DigestFile
// alone over the same files, and the file worker itself (TMD5File), each of its control changes
// handed over to a stand-in UI thread and waited for, with a window that does nothing. The
// worker's time less DigestFile's is what its seven hand-overs a file cost; the real program's
// time less the worker's (bench/real_program_bench.py --only many) is the window's share.
// The files are the real-program benchmark's own, made once under $TMPDIR. Run it with
// --benchmark_enable_random_interleaving=true, so that the VM's drift hits all three alike.
#include <benchmark/benchmark.h>

#include <atomic>
#include <fstream>
#include <memory>

#include "bench/BenchSupport.h"
#include "digest/Xmd5.h"
#include "support/FakeUiThread.h"
#include "workers/MD5File.h"

namespace {

constexpr int kFileCount = 10000;

std::string Folder() {
  return BenchTempPath("sumvane-bench-" + std::to_string(kFileCount) + "-files");
}

// The files as real_program_bench.py makes them (4 KiB of "x" and the file's number), and a
// NUL-separated list of them for md5sum.
const std::vector<std::string>& Paths() {
  static const std::vector<std::string> paths = [] {
    const std::string folder = Folder();
    mkdir(folder.c_str(), 0755);
    std::vector<std::string> all;
    for (int i = 0; i < kFileCount; ++i) {
      all.push_back(folder + "/" + std::to_string(i));
      struct stat info;
      if (stat(all.back().c_str(), &info) != 0) {
        std::ofstream(all.back(), std::ios::binary) << std::string(4096, 'x') << i;
      }
    }
    std::ofstream list(folder + ".list", std::ios::binary);
    for (const std::string& path : all) list << path << '\0';
    return all;
  }();
  return paths;
}

void SetFilesProcessed(benchmark::State& state) {
  state.SetItemsProcessed(int64_t(state.iterations()) * kFileCount);
}

void BM_Md5sum(benchmark::State& state) {
  Paths();
  for (auto _ : state) {
    if (RunQuietly("xargs -0 md5sum < " + Folder() + ".list") != 0) {
      state.SkipWithError("md5sum failed");
    }
  }
  SetFilesProcessed(state);
}

void BM_DigestFileAlone(benchmark::State& state) {
  XMD5 md5;
  NoProgress progress;
  HexDigestBuffer hex;
  for (auto _ : state) {
    for (const std::string& path : Paths()) md5.DigestFile(path.c_str(), hex, progress);
  }
  SetFilesProcessed(state);
}

// The worker's window operations, run on the stand-in UI thread: nothing but a count of lines.
class CountingWindow final : public MainWindowOperations {
 public:
  void SetStatusText(const std::string&) override {}
  void SetFileNameText(const std::string&) override {}
  void AppendResultLine(const std::string&) override {
    lines.fetch_add(1, std::memory_order_release);
    lines.notify_one();
  }
  std::string InputText() override { return {}; }
  void SetProgressMax(int32_t) override {}
  void SetProgressPosition(int32_t) override {}
  void StepProgress(int32_t) override {}

  std::atomic<int> lines{0};
};

void BM_FileWorker(benchmark::State& state) {
  CountingWindow window;
  FakeUiThread ui;  // closed first: a worker still finishing then reaches no window
  for (auto _ : state) {
    window.lines = 0;
    auto pending = std::make_shared<PendingFileList>();
    pending->Append(Paths());
    auto worker = TThread::Create<TMD5File>(pending, ui.handOver(), &window);
    worker->Wake();
    for (int seen = 0; (seen = window.lines.load(std::memory_order_acquire)) < kFileCount;) {
      window.lines.wait(seen);
    }
    worker->Terminate();
    worker->Wake();
  }
  SetFilesProcessed(state);
}

}  // namespace

BENCHMARK(BM_DigestFileAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_Md5sum)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_FileWorker)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

BENCHMARK_MAIN();
