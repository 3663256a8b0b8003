// Console bytes into the terminal grid, in 4 KiB slices with the lock taken per slice as
// the session's reader does, beside libvterm's screen layer (UTF-8 on, the same size and
// slices). Payloads of 64 MiB (DRAV_VT_BENCH_MIB for a smaller run under callgrind):
// 0 plain ASCII lines, 1 SGR-heavy text, 2 cursor-addressed redraws from the recorded htop
// and vim captures. The ratios ours / libvterm are printed at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "drav/shell/terminal.h"
#include "terminal_payloads.h"

#if DRAV_HAVE_VTERM
#include <vterm.h>
#include "support/test_dirs.h"
#endif

namespace {

constexpr std::size_t kSlice = 4096;
const std::size_t kPayload = [] {
  const char* mib = std::getenv("DRAV_VT_BENCH_MIB");
  const long n = mib ? std::atol(mib) : 64;
  return static_cast<std::size_t>(n > 0 ? n : 64) << 20;
}();

std::string read_capture(const char* name) {
  std::ifstream in(std::string(DRAV_SOURCE_DIR) + "/tests/fixtures/vt/" + name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Full-screen programs redrawing: the htop and vim captures, one after the other, again
// and again (each starts by taking over the screen).
std::string cursor_redraws() {
  const std::string unit = read_capture("htop.bin") + read_capture("vim_split.bin");
  std::string out;
  if (unit.empty()) return out;
  while (out.size() < kPayload) out += unit;
  out.resize(kPayload);
  return out;
}

// ---- benchmarks --------------------------------------------------------------------

const char* const kPayloadNames[] = {"plain lines", "SGR-heavy text", "cursor redraws"};

const std::string& payload(int kind) {
  static const std::string kPayloads[] = {drav::bench::plain_lines(kPayload), drav::bench::sgr_per_word(kPayload),
                                          cursor_redraws()};
  return kPayloads[kind];
}

// MB/s of the last run of each engine on each payload, for the ratios.
std::map<std::pair<std::string, int>, double>& rates() {
  static std::map<std::pair<std::string, int>, double> r;
  return r;
}

template <class Feed>
void run_engine(benchmark::State& state, const char* engine, Feed&& make_and_feed) {
  const int kind = static_cast<int>(state.range(0));
  const std::string& bytes = payload(kind);
  if (bytes.empty()) {
    state.SkipWithError("the recorded captures are missing");
    return;
  }
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    make_and_feed(bytes);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double total = static_cast<double>(state.iterations()) * static_cast<double>(bytes.size());
  rates()[{engine, kind}] = total / seconds / 1e6;
  state.SetBytesProcessed(static_cast<std::int64_t>(total));
  state.SetLabel(kPayloadNames[kind]);
}

void BM_DravGrid(benchmark::State& state) {
  std::mutex lock;
  run_engine(state, "drav", [&](const std::string& bytes) {
    drav::shell::Terminal term = drav::shell::terminal_new(80, 24);
    for (std::size_t i = 0; i < bytes.size(); i += kSlice) {
      std::lock_guard guard(lock);
      auto replies = drav::shell::terminal_feed(term, std::string_view(bytes).substr(i, kSlice));
      benchmark::DoNotOptimize(replies);
    }
    benchmark::DoNotOptimize(term.grid.generation);
  });
}

#if DRAV_HAVE_VTERM
void BM_Libvterm(benchmark::State& state) {
  std::mutex lock;
  run_engine(state, "libvterm", [&](const std::string& bytes) {
    VTerm* vt = vterm_new(24, 80);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    char drain[256];
    for (std::size_t i = 0; i < bytes.size(); i += kSlice) {
      std::lock_guard guard(lock);
      const std::size_t n = std::min(kSlice, bytes.size() - i);
      vterm_input_write(vt, bytes.data() + i, n);
      while (vterm_output_read(vt, drain, sizeof drain) > 0) {
      }
    }
    vterm_free(vt);
  });
}
BENCHMARK(BM_Libvterm)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

BENCHMARK(BM_DravGrid)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (int kind = 0; kind < 3; ++kind) {
    auto ours = rates().find({"drav", kind});
    auto theirs = rates().find({"libvterm", kind});
    if (ours == rates().end()) continue;
    std::printf("%-16s drav %8.1f MB/s", kPayloadNames[kind], ours->second);
    if (theirs != rates().end())
      std::printf("   libvterm %7.1f MB/s   ratio %.2f", theirs->second, ours->second / theirs->second);
    std::printf("\n");
  }
  return 0;
}
