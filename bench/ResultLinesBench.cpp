// The main window's cost for each result line, on the UI thread, where the file worker waits for
// it: lines handed to the real window (AppendResultLine), put into the results list in batches
// of the argument's size (FlushPendingChanges) and painted (the event loop's turn), 20,000 lines
// in each case. This is why the window puts what arrives within its update interval into the
// list in one insertion: on an AMD EPYC (Zen 5) VM, 2026-12, offscreen, three runs, a line cost
// 374-412 us one at a time, 45-56 us in batches of 10, 7.6-10.7 us in batches of 100 and
// 2.1-4.0 us in batches of 1000.
// Tried and lost in the real program: inserting the lines one at a time while the UI thread
// waited for the next hand-over, inside one edit block per pass (2.7 us a line, 1.3 more when the
// block closed, by a separate measurement): 10,000 files took 1.66-1.85x md5sum's time against
// 1.59-1.61x without it, however long the UI thread first waited idle (0, 3 or 8 us) before a
// line (bench/real_program_bench.py --only many --quick, two runs of 5 interleaved rounds).
// Tried again on an AMD EPYC (Zen 3) VM, 2026-12-17, 10,000 files, interleaved rounds: one line
// inserted right after each path is shown (the worker then opens the file, 8-9 us there) into
// an edit block closed at the pass's end, 3.13x against 2.14x md5sum's time (8 rounds; the
// closing cost 4 us a line); closed at the window's update instead, 1.77x against 1.81x (10
// rounds), within the noise. Offscreen, a line costs 4.2-4.6 us however it goes in (one
// insertion of all, an edit block, insertBlock, the document's signals held): it is the
// document's own cost. Deferring the status bar's and the progress bar's repaints (both paint
// inside the call) into the window's one paint left an update at 5-7 ms either way.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "platform/qt/Application.h"
#include "ui/frmMD5Cmp.h"
#include "ui/frmMain.h"

namespace {

void BM_ResultLines(benchmark::State& state) {
  const int batch = static_cast<int>(state.range(0));
  FormMain = new TFormMain();
  FormMD5Cmp = new TFormMD5Cmp();
  FormMain->show();
  QApplication::processEvents();
  const std::string line = "0123456789ABCDEF0123456789ABCDEF   /tmp/sumvane-bench-files/";
  int lines = 0;
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) FormMain->AppendResultLine(line + std::to_string(lines++));
    FormMain->FlushPendingChanges();
    QApplication::processEvents();
  }
  state.SetItemsProcessed(lines);
  delete FormMD5Cmp;
  delete FormMain;
  FormMD5Cmp = nullptr;
  FormMain = nullptr;
}

}  // namespace

// 20,000 lines in each case.
BENCHMARK(BM_ResultLines)->Arg(1)->Iterations(20000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResultLines)->Arg(10)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResultLines)->Arg(100)->Iterations(200)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResultLines)->Arg(1000)->Iterations(20)->UseRealTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  new TApplication(argc, argv);  // kept to the end, like the program's
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::fflush(nullptr);
  std::_Exit(0);  // the windows' file workers may still sleep; nothing waits for them
}
