// The whole path a user feels, in the real main window (headless): drop to result line for a
// warmed 1 GiB file and for 100,000 small files, each beside DigestFile alone and md5sum in the
// same run; the UI thread's event-loop latency while a large file is digested; and peak memory
// while a 5 GiB file is digested. Prints ratios; run it from the build folder:
//   bench/whole_path_bench [--quick | --large-only]
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Application.h"
#include "BenchSupport.h"
#include "DropFiles.h"
#include "Xmd5.h"
#include "frmMD5Cmp.h"
#include "frmMain.h"

namespace {

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Seconds(const QElapsedTimer& timer) {
  return timer.nsecsElapsed() / 1e9;
}

// Drops `paths` as the drop layer delivers them and processes events until every line is in.
double DropAndWait(const std::vector<std::string>& paths) {
  const int before = FormMain->ResultLineCount();
  QElapsedTimer timer;
  timer.start();
  TMessage message;
  message.Msg = WM_DROPFILES;
  message.Drop = MakeDropHandle(paths);
  FormMain->Dispatch(message);
  while (FormMain->ResultLineCount() < before + static_cast<int>(paths.size())) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return Seconds(timer);
}

double DigestFileAlone(const std::string& path) {
  XMD5 md5;
  NoProgress progress;
  HexDigestBuffer hex;
  QElapsedTimer timer;
  timer.start();
  md5.DigestFile(path.c_str(), hex, progress);
  return Seconds(timer);
}

double TimeCommand(const std::string& command) {
  QElapsedTimer timer;
  timer.start();
  if (RunQuietly(command) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
  return Seconds(timer);
}

long StatusField(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  }
  return -1;
}

void LargeFile(int runs) {
  const std::string file = WarmBenchFile("sumvane-bench-1GiB", size_t{1} << 30);
  std::vector<double> drop, alone, md5sum;
  for (int run = 0; run < runs; ++run) {  // interleaved, so drift hits all three alike
    md5sum.push_back(TimeCommand("md5sum " + file));
    alone.push_back(DigestFileAlone(file));
    drop.push_back(DropAndWait({file}));
  }
  const double d = Median(drop), a = Median(alone), m = Median(md5sum);
  std::printf("1 GiB file: drop to line %.3f s, DigestFile alone %.3f s, md5sum %.3f s\n", d, a, m);
  std::printf(
      "  throughput drop/DigestFile = %.3fx (goal >= 0.97), drop/md5sum = %.3fx (goal >= 1.20)\n",
      a / d, m / d);
}

void EventLoopLatency() {
  const std::string file = WarmBenchFile("sumvane-bench-1GiB", size_t{1} << 30);
  std::vector<double> lateness;
  QElapsedTimer clock;
  clock.start();
  qint64 last = clock.nsecsElapsed();
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  probe.setInterval(1);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    lateness.push_back((now - last) / 1e6 - 1.0);
    last = now;
  });
  probe.start();
  DropAndWait({file});
  probe.stop();
  std::sort(lateness.begin(), lateness.end());
  const double p99 = lateness[lateness.size() * 99 / 100];
  std::printf(
      "event loop while digesting 1 GiB: %zu probes, p99 lateness %.2f ms, max %.2f ms (goal p99 "
      "<= 16 ms)\n",
      lateness.size(), p99, lateness.back());
}

void ManySmallFiles(size_t count) {
  const char* tmp = std::getenv("TMPDIR");
  const std::filesystem::path dir = std::filesystem::path(tmp ? tmp : "/tmp") /
                                    ("sumvane-bench-" + std::to_string(count) + "-files");
  std::vector<std::string> paths;
  std::filesystem::create_directories(dir);
  const std::string block(4096, 'x');
  for (size_t i = 0; i < count; ++i) {
    const std::string path = (dir / std::to_string(i)).string();
    if (!std::filesystem::exists(path)) {
      std::ofstream(path, std::ios::binary) << block << i;
    }
    paths.push_back(path);
  }
  const std::string list = (dir.string() + ".list");
  {
    std::ofstream out(list);
    for (const auto& p : paths) out << p << '\n';
  }
  TimeCommand("cat " + list + " | xargs md5sum");  // warm the cache
  const double m = TimeCommand("cat " + list + " | xargs md5sum");
  const double d = DropAndWait(paths);
  std::printf(
      "%zu files of 4 KiB: drop to last line %.3f s, md5sum %.3f s: %.2fx md5sum's time (goal <= "
      "3)\n",
      count, d, m, d / m);
  std::printf("  memory after the lines: VmRSS %ld KiB\n", StatusField("VmRSS:"));
}

void HugeFileMemory() {
  const char* tmp = std::getenv("TMPDIR");
  const std::string path = std::string(tmp ? tmp : "/tmp") + "/sumvane-bench-5GiB-sparse";
  {
    std::ofstream out(path, std::ios::binary);
    out.seekp((std::streamoff{5} << 30) - 1);
    out.put('\n');
  }
  DropAndWait({WarmBenchFile("sumvane-bench-small", 4096)});  // every code path touched once
  const long idle = StatusField("VmRSS:");
  std::ofstream("/proc/self/clear_refs") << "5";  // restart the peak count from here
  DropAndWait({path});
  const long peak = StatusField("VmHWM:");
  std::printf(
      "5 GiB file: idle RSS %ld KiB, peak while digesting %ld KiB: +%ld KiB (goal <= 4096)\n", idle,
      peak, peak - idle);
  std::filesystem::remove(path);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string option = argc > 1 ? argv[1] : "";
  const bool quick = option == "--quick", largeOnly = option == "--large-only";
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  new TApplication(qtArgc, argv);
  Application->CreateForm(FormMain);
  Application->CreateForm(FormMD5Cmp);
  FormMain->show();
  QApplication::processEvents();

  LargeFile(quick ? 3 : 9);
  if (largeOnly) {
    std::fflush(stdout);
    std::_Exit(0);
  }
  EventLoopLatency();
  ManySmallFiles(quick ? 10000 : 100000);
  HugeFileMemory();
  std::fflush(stdout);
  std::_Exit(0);
}
