// Encoding a frame that holds a 1 MiB paste (with its ESC bytes removed and the bracketed
// wrapper added) beside a plain copy of the same bytes. Target: within 2× of the copy for a
// paste with few ESC bytes; the dense case shows the cost of many stretches.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "pane/interactive/terminal_input.h"

namespace {

// Source-like text; `esc_every` bytes apart an ESC sequence of pasted coloured output.
std::string paste_text(std::size_t esc_every) {
  std::string s;
  std::mt19937 rng(3);
  s.reserve((1u << 20) + 64);
  std::size_t next_esc = esc_every;
  while (s.size() < (1u << 20)) {
    if (s.size() >= next_esc) {
      s += "\x1b[1;31m";
      next_esc += esc_every;
    }
    const auto r = rng() % 64;
    s.push_back(r == 0 ? '\n' : r < 9 ? ' ' : char('a' + r % 26));
  }
  s.resize(1u << 20);
  return s;
}

void BM_EncodePasteFrame(benchmark::State& state) {
  using namespace drav::pane;
  const std::vector<InputEvent> events = {InputEvent::press(Key::V, {true, false, false}),
                                          InputEvent::paste(paste_text(std::size_t(state.range(0))))};
  for (auto _ : state) {
    std::string out = encode_terminal_input(events, {false, true});
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(events[1].text.size()));
}
// An ESC every 64 KiB (a paste holding a little coloured output), and every 80 bytes (a paste
// of coloured output, line after line).
BENCHMARK(BM_EncodePasteFrame)->Arg(64 << 10)->Arg(80)->Unit(benchmark::kMicrosecond);

void BM_PlainCopy(benchmark::State& state) {
  const std::string text = paste_text(64 << 10);
  for (auto _ : state) {
    std::string out(text);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(text.size()));
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
