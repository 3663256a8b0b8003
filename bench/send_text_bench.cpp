// 1 MiB sent to a program through the pane's paste path (ESC removal, the writer thread) beside
// a plain write(2) loop on a pty running the same reader. Only the transfer is timed, from the
// first byte sent until the reader says it has them all; starting and ending the program differ
// between the two (a session runs the user's shell) and are left out.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "drav/platform/pty.h"
#include "drav/shell/login_env.h"
#include "drav/shell/pty_session.h"
#include "pane/dictation.h"

namespace {

// One mebibyte, 1,048,576 bytes. The payload's length and the reader's count both come from this
// constant; if they differed, head would wait for bytes that never arrive or stop early.
constexpr std::size_t kBytes = 1u << 20;
// Raw mode without echo is set before READY is printed, so the payload is neither echoed back nor
// held by the terminal's line editing, which matters for a text with no newline in it. DONE
// follows only after head has taken kBytes bytes.
const std::string kReader = "stty raw -echo; echo READY; head -c " + std::to_string(kBytes) + " >/dev/null; echo DONE";

// The phrase has 55 characters, so the loop stops after 19,066 copies (1,048,630 bytes) and resize
// cuts the last 54. The text holds no ESC: a byte removed on the way would leave head waiting.
std::string payload() {
  std::string s;
  s.reserve(kBytes);
  while (s.size() < kBytes) s += "the quick brown fox jumps over the lazy dog 0123456789 ";
  s.resize(kBytes);
  return s;
}

void BM_PlainWriteLoop(benchmark::State& state) {
  const std::string text = payload();
  for (auto _ : state) {
    drav::platform::PtyCommand cmd{"/bin/sh", {"-c", kReader}, std::nullopt, {}};
    auto proc = drav::platform::spawn_pty(cmd, 50, 200);
    if (!proc) {
      state.SkipWithError(proc.error().message.c_str());
      return;
    }
    std::string seen;
    char buf[4096];
    // Output is gathered in seen because one read may end in the middle of the word. On Linux a
    // master whose other side has closed fails with EIO, which the n <= 0 test turns into the end
    // of the loop.
    while (seen.find("READY") == std::string::npos) {
      ssize_t n = ::read(proc->master.get(), buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      seen.append(buf, static_cast<std::size_t>(n));
    }
    const auto start = std::chrono::steady_clock::now();
    std::size_t off = 0;
    // A write to the pty may take only part of what is offered, so off advances by the count
    // returned.
    while (off < text.size()) {
      ssize_t n = ::write(proc->master.get(), text.data() + off, text.size() - off);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      off += static_cast<std::size_t>(n);
    }
    // Nothing read before this point can hold DONE, since the reader prints it only after the last
    // byte has reached it.
    seen.clear();
    while (seen.find("DONE") == std::string::npos) {
      ssize_t n = ::read(proc->master.get(), buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      seen.append(buf, static_cast<std::size_t>(n));
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // The clock has already been read. This drains what is left until the program closes its side,
    // and waitpid then reaps it so the 20 iterations leave no zombies behind.
    for (;;) {
      ssize_t n = ::read(proc->master.get(), buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
    }
    waitpid(proc->pid, nullptr, 0);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_PlainWriteLoop)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();

void BM_SendTextToSession(benchmark::State& state) {
  drav::shell::set_login_env_capture_step([] { return std::optional<drav::shell::EnvMap>(); });
  const std::string text = payload();
  for (auto _ : state) {
    auto session = drav::shell::spawn_session(kReader, "/", 200, 50);
    if (!session) {
      state.SkipWithError(session.error().message.c_str());
      return;
    }
    std::string seen;
    while (seen.find("READY") == std::string::npos) {
      auto ev = session->events.recv();
      if (!ev) break;
      if (auto* out = std::get_if<drav::shell::PtyOutput>(&*ev)) seen += out->text;
      else break;
    }
    const auto start = std::chrono::steady_clock::now();
    // Timing runs until DONE is seen, not until this call returns, so it covers the writing
    // whichever thread does it.
    drav::pane::send_text_to_session(*session, text);
    seen.clear();
    while (seen.find("DONE") == std::string::npos) {
      auto ev = session->events.recv();
      if (!ev) break;
      if (auto* out = std::get_if<drav::shell::PtyOutput>(&*ev)) seen += out->text;
      else break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // Output events are consumed until another kind of event or the end of the channel, outside
    // the measured time.
    for (;;) {
      auto ev = session->events.recv();
      if (!ev || !std::get_if<drav::shell::PtyOutput>(&*ev)) break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_SendTextToSession)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
