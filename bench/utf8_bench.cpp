// The session reader's UTF-8 step: decode_utf8_lossy_chunk over 4 KiB reads, beside a
// plain copy of the same bytes. 0: ASCII lines, 1: mixed valid UTF-8.
#include <benchmark/benchmark.h>

#include <string>

#include "drav/shell/output_pipeline.h"
#include "terminal_payloads.h"

namespace {

constexpr std::size_t kSlice = 4096;
constexpr std::size_t kPayload = 8u << 20;

const std::string& utf8_payload(int kind) {
  static const std::string kAscii = drav::bench::plain_lines(kPayload);
  static const std::string kMixed = [] {
    // A line is 35 bytes and 4,096 = 117 × 35 + 1, so each cut falls one byte further into a line.
    // The fourth lands between the two bytes of é, so characters do get split across slices.
    std::string out;
    while (out.size() < kPayload) out += "caf\xc3\xa9 \xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80 plain ascii text\n";
    return out;
  }();
  // Both texts are built on the first call, whichever kind is asked for, and that happens before
  // any timed loop.
  return kind == 0 ? kAscii : kMixed;
}

void BM_DecodeLossy(benchmark::State& state) {
  const std::string& bytes = utf8_payload(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Passed to every call of one pass, so bytes of a character cut at a slice's end can be held
    // over to the next; a new pass starts with it empty.
    std::string carry;
    std::size_t total = 0;
    for (std::size_t i = 0; i < bytes.size(); i += kSlice)
      total += drav::shell::decode_utf8_lossy_chunk(carry, std::string_view(bytes).substr(i, kSlice)).size();
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_CopySlices(benchmark::State& state) {
  const std::string& bytes = utf8_payload(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::size_t total = 0;
    for (std::size_t i = 0; i < bytes.size(); i += kSlice) {
      // A new string for each slice, so the baseline pays for allocation as well as for the copy.
      std::string copy(std::string_view(bytes).substr(i, kSlice));
      total += copy.size();
      benchmark::DoNotOptimize(copy.data());
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK(BM_DecodeLossy)->Arg(0)->Arg(1);
BENCHMARK(BM_CopySlices)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
