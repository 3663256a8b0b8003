// `seq 1 5000000` (about 39 MB) from run_pane_command to the finished block, with poll_pane
// called on a simulated 60 Hz frame loop, beside the same command through a bare forkpty
// read loop (the pty floor) and through `script -qfc ... /dev/null`. Also poll_pane over 64
// idle panes per frame.
#include <benchmark/benchmark.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "drav/shell/login_env.h"
#include "pane/pane.h"
#include "pane/run_command.h"
#include "pane/runloop.h"

namespace {

using Clock = std::chrono::steady_clock;
// Times one large command from launch to completion along three routes: a pane polled at a fixed
// frame rate, a plain pty read loop, and the script utility. The pane run also relates its time to
// the plain loop and collects the duration of each poll, so both throughput and frame cost are
// visible. These three report wall time they measure themselves, as the work happens largely in
// child processes. A separate benchmark sweeps idle panes without any pacing.
constexpr const char* kCommand = "seq 1 5000000";
constexpr auto kFrame = std::chrono::microseconds(16'667);

// The pane road loop polls on its own clock, so repaint requests can be dropped. The fixed
// character width makes the column count repeatable.
struct BenchUi : drav::pane::PaneUi {
  float terminal_char_width() const override { return 9.0f; }
  void request_repaint() override {}
  void request_repaint_after(std::chrono::milliseconds) override {}
};

// Sorts its own copy, so the caller's samples keep their order. The index is truncated and then
// clamped: 200 samples give index 198 for q = 0.99, and q = 1.0 gives 200, clamped to 199, the
// maximum.
double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

// The pty floor: the shell runs the command on a pty and the parent only reads.
double bare_forkpty_seconds() {
  const auto start = Clock::now();
  int master = -1;
  // 50 rows by 444 columns.
  winsize ws{50, 444, 0, 0};
  pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) return -1;
  // In the child the pty is already standard input, output and error. _exit is reached only if
  // execl fails, and it skips the parent's exit handlers and buffered output.
  if (pid == 0) {
    ::execl("/bin/sh", "sh", "-c", kCommand, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // On Linux, reading the master fails with EIO once the last process holding the slave has
    // closed it, so an error here is the normal end of output just as 0 is.
    if (n <= 0) break;
  }
  ::close(master);
  ::waitpid(pid, nullptr, 0);
  // Taken after waitpid, so the figure covers process start, all the output and the child's exit.
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double bare_seconds_cached() {
  // Measured on the first call only; later calls reuse that one figure as the baseline.
  static const double s = bare_forkpty_seconds();
  return s;
}

void BM_PaneRoad(benchmark::State& state) {
  // Replaces the login environment capture with a step that returns nothing, which keeps the
  // user's shell setup out of the timing.
  drav::shell::set_login_env_capture_step([] { return std::optional<drav::shell::EnvMap>(); });
  ::setenv("SHELL", "/bin/sh", 1);
  BenchUi ui;
  std::vector<double> polls_us;
  double last_poll_us = 0;  // the frame that finishes the block
  double total_s = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    drav::pane::Pane pane = drav::pane::new_pane(1);
    // 4000 divided by the 9.0 character width gives 444 whole columns, the same width the bare
    // loop gives its pty.
    pane.output_width = 4000;
    drav::pane::PaneFrame frame{ui};
    const auto start = Clock::now();
    drav::pane::run_pane_command(pane, kCommand, kCommand, ui);
    // Deadlines advance from the start time rather than from the end of each poll. After a poll
    // longer than 16.7 ms, sleep_until returns at once until the loop has caught up.
    auto next = start;
    while (pane.session) {
      const auto t0 = Clock::now();
      drav::pane::poll_pane(frame, pane);
      last_poll_us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
      polls_us.push_back(last_poll_us);
      next += kFrame;
      std::this_thread::sleep_until(next);
    }
    // Includes the sleep after the finishing poll, so a run can read up to one frame longer than
    // the work took.
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    total_s += s;
    state.SetIterationTime(s);
    // An exit code that was never set also differs from 0, so an unfinished block is rejected here
    // too.
    if (pane.blocks.empty() || pane.blocks.back().exit_code != 0) {
      state.SkipWithError("the command did not finish with exit 0");
      return;
    }
    bytes += pane.blocks.back().output.size();
  }
  const double per_run = total_s / static_cast<double>(state.iterations());
  state.counters["end_to_end_s"] = per_run;
  state.counters["bare_forkpty_s"] = bare_seconds_cached();
  state.counters["ratio_vs_bare"] = per_run / bare_seconds_cached();
  state.counters["poll_p50_us"] = percentile(polls_us, 0.50);
  state.counters["poll_p99_us"] = percentile(polls_us, 0.99);
  state.counters["poll_max_us"] = percentile(polls_us, 1.0);
  state.counters["poll_last_us"] = last_poll_us;
  state.counters["block_bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PaneRoad)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void BM_BareForkptyReadLoop(benchmark::State& state) {
  for (auto _ : state) {
    const double s = bare_forkpty_seconds();
    if (s < 0) {
      state.SkipWithError("forkpty failed");
      return;
    }
    state.SetIterationTime(s);
  }
}
BENCHMARK(BM_BareForkptyReadLoop)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void BM_ScriptCommand(benchmark::State& state) {
  if (std::system("command -v script >/dev/null 2>&1") != 0) {
    state.SkipWithError("script (util-linux) is not installed");
    return;
  }
  for (auto _ : state) {
    const auto start = Clock::now();
    // The -e flag makes script return the command's own exit status, so rc also catches a failing
    // seq.
    const int rc = std::system("script -qfc 'seq 1 5000000' /dev/null > /dev/null </dev/null");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (rc != 0) {
      state.SkipWithError("script failed");
      return;
    }
  }
}
BENCHMARK(BM_ScriptCommand)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// 64 panes with nothing running, polled once per frame: the cost of an idle tab.
void BM_IdlePanes64(benchmark::State& state) {
  BenchUi ui;
  std::vector<drav::pane::Pane> panes;
  for (std::uint64_t i = 0; i < 64; ++i) panes.push_back(drav::pane::new_pane(i + 1));
  drav::pane::PaneFrame frame{ui};
  for (auto& p : panes) drav::pane::poll_pane(frame, p);  // the first probes start here
  std::vector<double> frames_us;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    // One sample is a sweep over all 64 panes, so the cost per pane is the figure divided by 64.
    for (auto& p : panes) drav::pane::poll_pane(frame, p);
    frames_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  state.counters["frame_p50_us"] = percentile(frames_us, 0.50);
  state.counters["frame_p99_us"] = percentile(frames_us, 0.99);
}
BENCHMARK(BM_IdlePanes64)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
