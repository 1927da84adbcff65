// Every tuned figure of the hand-over (HandOver), in one place, each with what it rests on. The
// program uses the defaults below, compiled in. hand_over_bench and the tests hand other values
// to a HandOver of their own, so each figure can be measured again on the machine at hand; for
// the real program, build it with a value changed and set it beside this one with
// bench/real_program_bench.py --against. What was tried and not kept is in bench/HandOverTried.md.
#pragma once

#include <chrono>

namespace handover_tuning {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// Measured on an AMD EPYC (Zen 5), 2 vCPUs, shared with other work, 2026-12: figures in one run
// each, interleaved, as ratios to md5sum over the same 100,000 files of 4 KiB
// (bench/real_program_bench.py --only many), or as a 1 GiB drop's time (--only lateness).
//
// The queue. MpscQueue against SwapList (a mutex-guarded list swapped out once per pass, since
// removed: bench/HandOverTried.md): hand_over_bench's round trip 0.50 us against 14.9 us (medians
// of 5 interleaved runs); the real program 1.32x against 1.51x md5sum's time, at 1.75 and 1.76
// cores. Again on 2026-12-17, Zen 5 with 8 vCPUs shared with other builds, under chrt -f 20,
// medians of 10 interleaved runs: 1.53 us against 2.17 us at a load of 17, 1.44 us against
// 1.93 us at a load of 9 (beside a ping-pong of 0.84 and 0.78 us). The lock-free queue stays.
//
// How long the UI thread spins for the next piece (uispin), and a worker for its answer (spin),
// before sleeping. The UI thread's spin pays: at 10 us the program took 1.83x md5sum's time
// where at 50 us it took 1.32x (the same run), and with none 4.05x against 1.48x (10,000 files).
// A worker's 10 us against 50 us made no difference beyond the noise (1.56x against 1.69x, runs
// of 1.26-1.60 and 1.51-3.00), nor in CPU (1.74 cores both): it spins on while the UI thread is
// busy anyway. Lingering longer after waking a sleeping worker (300 us, once a mechanism of its
// own) made none either: 1.57x against 1.69x, and 1.696 s against 1.701 s for 1 GiB; removed.
constexpr microseconds kSpin(50);
// The longest RunPending keeps the UI thread before letting its event loop run: half a frame at
// 60 Hz, so input and painting are never held up for long. 2 ms in its place changed neither
// the lateness (p99 2.67 ms against 2.16 ms while 1 GiB was digested) nor the many files' pace
// (1.54x against 1.69x, within the noise): half a frame stays.
constexpr milliseconds kSlice(8);

// Not a figure, but measured the same way: a spin yields where the thread it waits for last ran
// on its own CPU (as when other work leaves the two one CPU), not only on a single-core machine.
// hand_over_bench's round trip with both threads on one CPU: 8.3 us against 1.29 ms before
// (115 us against 8.3 under chrt -f 20), and 1.2-1.3 us both on two. The real program held to
// one CPU: 10,000 small files in 3.17x md5sum's time against 37.2x, a 1 GiB drop in 1.81 s
// against 2.02 s; on two CPUs 1.55x against 1.51x (within the noise).

// Not a figure either: after waking a worker that slept on its answer, the UI thread waits for
// it to run again before it gives up on the next piece (woken=wait). Measured on an AMD EPYC
// (Zen 3, family 25) VM, 2 vCPUs, 2026-12-17, where a futex wake-up took 5-35 us and at times
// 35-100 us: without it, once a wake-up outlasted the 50 us spin the two sides went on waking
// each other, each hand-over costing two wake-ups (one drop of 10,000 small files: 321 worker
// sleeps and 304 given-up spins, 4.2x md5sum's time, against 34-94 sleeps in other drops).
// hand_over_bench's BM_HandOverAfterTheWorkerSlept, seven pieces after a 200 us absence, medians
// of 7 interleaved runs: 264 us with it, 385 us without. The real program, 10,000 files of 4 KiB:
// 15 interleaved rounds of a build with trace points (switched off) gave 1.85x md5sum's time
// (worst round 2.18x) against 1.94x (worst 3.17x), at 1.59 cores against 1.51; this build, 10
// rounds at a quieter hour, 1.78x against 1.83x, at 1.61 cores against 1.56; 100,000 files,
// 3 rounds against the build before it, 1.52x against 1.55x, at 1.70 cores against 1.67. A 1 GiB
// drop: 2.02 s against 2.03 s (9 rounds), 1.28 cores both; event-loop lateness p99 3.7 ms
// against 5.1 ms.

}  // namespace handover_tuning

// The figures and mechanisms a HandOver uses; the defaults are the program's.
struct HandOverTuning {
  // How long a worker spins for its answer, and the UI thread for the next piece.
  std::chrono::microseconds spin = handover_tuning::kSpin;
  std::chrono::microseconds uiSpin = handover_tuning::kSpin;
  std::chrono::microseconds slice = handover_tuning::kSlice;
  // Whether the UI thread waits for a worker it woke to run again before it gives up on the
  // next piece (HandOver::WaitForNextPiece).
  bool waitForWoken = true;
};
