// 64 MiB printed by `cat` into a terminal session whose output is taken as the window takes
// it, beside a raw read loop on a pty running the same `cat`. Both are mostly the kernel's pty
// path, whose speed swings by half from one run to the next here, so the two take turns, many
// times, and their medians are compared. The session's end is seen at the next frame, up to a
// refresh late: at 64 MiB that is about a hundredth of a turn, not a sixteenth as at 16 MiB.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "drav/platform/pty.h"
#include "drav/platform/wake_fd.h"
#include "drav/shell/login_env.h"
#include "drav/shell/pty_session.h"
#include "recording_reporter.h"
#include "target_line.h"

namespace {

constexpr std::size_t kBytes = 64u << 20;
constexpr std::chrono::microseconds kRefresh{16'667};

const std::filesystem::path& payload() {
  static const std::filesystem::path file = [] {
    auto p = std::filesystem::temp_directory_path() / ("drav-pty-bench-" + std::to_string(::getpid()) + ".txt");
    std::ofstream out(p, std::ios::binary);
    std::string line;
    std::size_t written = 0;
    for (unsigned i = 0; written < kBytes; ++i) {
      line = "line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog \x1b[32mok\x1b[0m\n";
      out << line;
      written += line.size();
    }
    return p;
  }();
  return file;
}

void BM_RawPtyReadLoop(benchmark::State& state) {
  std::size_t total = 0;
  for (auto _ : state) {
    drav::platform::PtyCommand cmd{"cat", {payload().string()}, std::nullopt, {}};
    auto proc = drav::platform::spawn_pty(cmd, 50, 200);
    if (!proc) {
      state.SkipWithError(proc.error().message.c_str());
      return;
    }
    char buf[4096];
    for (;;) {
      ssize_t n = ::read(proc->master.get(), buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      total += static_cast<std::size_t>(n);
    }
    waitpid(proc->pid, nullptr, 0);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(total));
}
BENCHMARK(BM_RawPtyReadLoop)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(11)->UseRealTime();

// The window's own way of taking output: the session wakes it at most once until it drains;
// a frame that output asked for starts a refresh (60 Hz) after the last such frame at the
// soonest, and then takes everything waiting without blocking.
std::atomic<bool> g_posted{false};
std::optional<drav::platform::WakeFd> g_wake_fd;

void wake_consumer() {
  if (g_posted.exchange(true)) return;
  g_wake_fd->raise();
}

// Takes every event waiting; false once the session has ended.
bool take_waiting(drav::shell::PtySession& session, std::size_t& total) {
  for (;;) {
    auto ev = session.events.try_recv();
    if (!ev) return ev.error() != drav::core::TryRecvError::Disconnected;
    auto* out = std::get_if<drav::shell::PtyOutput>(&*ev);
    if (!out) return false;
    total += out->text.size();
  }
}

void BM_PtySessionDrained(benchmark::State& state) {
  drav::shell::set_login_env_capture_step([] { return std::optional<drav::shell::EnvMap>(); });
  if (!g_wake_fd) {
    auto fd = drav::platform::WakeFd::open();
    if (!fd) {
      state.SkipWithError(fd.error().message.c_str());
      return;
    }
    g_wake_fd.emplace(std::move(*fd));
  }
  drav::shell::set_session_wake(&wake_consumer);
  std::size_t total = 0;
  for (auto _ : state) {
    auto session = drav::shell::spawn_session("cat '" + payload().string() + "'", "/", 200, 50);
    if (!session) {
      state.SkipWithError(session.error().message.c_str());
      return;
    }
    auto frame_began = std::chrono::steady_clock::now();
    for (;;) {
      g_posted.store(false);
      if (!take_waiting(*session, total)) break;
      pollfd p{g_wake_fd->fd(), POLLIN, 0};
      ::poll(&p, 1, 100);
      std::this_thread::sleep_until(frame_began + kRefresh);
      frame_began = std::chrono::steady_clock::now();
      (void)g_wake_fd->drain();
    }
  }
  drav::shell::set_session_wake(nullptr);
  state.SetBytesProcessed(static_cast<std::int64_t>(total));
}
BENCHMARK(BM_PtySessionDrained)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(11)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  auto args = drav::bench::interleaved_args(argc, argv);
  int n = argc + 1;
  benchmark::Initialize(&n, args.data());
  drav::bench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::error_code ec;
  std::filesystem::remove(payload(), ec);
  const auto raw = reporter.ms("BM_RawPtyReadLoop");
  const auto session = reporter.ms("BM_PtySessionDrained");
  if (raw && session) {
    // Both move the same file through a pty: the ratio of the median times is the throughput ratio.
    const double ratio = *raw / *session;
    char figures[96];
    std::snprintf(figures, sizeof figures, "%.2f of a raw pty read loop (%.0f ms against %.0f ms)", ratio, *session, *raw);
    drav::bench::report_target("pty session reads at least 0.95 of a raw pty", ratio >= 0.95, figures);
  }
  return 0;
}
