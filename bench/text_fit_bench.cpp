// The three text cuts (end, start, middle) on 200 card titles of 10 to 2,000 characters in
// mixed scripts with the real font atlas. BM_ThreeCuts times the font cuts the cards call
// (glyphs asked for on the result) and counts their heap allocations; BM_ThreeCutsMeasured
// runs the same searches with a measure that lays out every candidate (stopping at the cut's
// width) and counts layouts per call against log2(n) + 2; BM_LinearCut is the comparator that
// drops one character at a time.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "agent/ui/helpers/text_fit.h"
#include "drav/core/utf8.h"
#include "drav/ui/text_measure.h"
#include "support/counted_new.h"
#include "support/ui_harness.h"

namespace {

using namespace drav::agent;

const drav::ui::FontId kFont = drav::ui::proportional_font(13);
constexpr float kWidth = 260;

// Gives the same 200 titles in every run, because the generator has a fixed seed.
std::vector<std::string> card_titles() {
  const std::vector<std::string> words = {"build", "configure", "Überprüfung", "résumé", "конфигурация", "проверка",
                                          "構成", "ファイル", "テスト", "εργασία", "λάθος", "مرحبا", "🙂", "fix",
                                          "the", "flaky", "runner", "/usr/src/app/main.cpp"};
  std::mt19937 rng(7);
  std::vector<std::string> out;
  for (int i = 0; i < 200; ++i) {
    // Lengths rise in steps of 10: i = 0 gives 10, i = 1 gives 20 and i = 199 gives 2,000.
    const std::size_t target = 10 + std::size_t(i) * 1990 / 199;
    std::string t;
    // Counts characters and not bytes, which differ here: "Überprüfung" has 11 characters in 13
    // bytes of UTF-8. The last word may overshoot the target, so the title is cut back to it
    // afterwards.
    while (drav::core::char_count(t) < target) {
      t += words[rng() % words.size()];
      t += ' ';
    }
    out.emplace_back(drav::core::truncate_chars(t, target));
  }
  return out;
}

// The comparator: drop one character at a time until "…" and the rest fit.
std::string linear_cut(std::string_view text, float width, TextMeasure measure) {
  // Text that already fits costs one measure and comes back whole. Otherwise "abc" is tried as
  // "ab…", "a…" and "…", so a long title takes about one layout for each character dropped. If
  // even "…" is too wide it is returned all the same.
  if (measure(text) <= width) return std::string(text);
  std::size_t n = drav::core::char_count(text);
  while (n > 0) {
    --n;
    std::string c(drav::core::truncate_chars(text, n));
    c += "…";
    if (measure(c) <= width) return c;
  }
  return "…";
}

// Totals over all titles, cuts and iterations of one run; the averages are taken from them at the
// end.
struct Counts {
  long layouts = 0;
  long worst_over_bound = 0;  // calls that took more than log2(n) + 2 layouts
  long calls = 0;
};

// Runs body inside the UI harness, where text can be measured. The harness is made on first use,
// shared by the benchmarks and never deleted. The caller puts its whole `for (auto _ : state)`
// loop into one body, and that loop may start only once per run, so body must not be run again for
// the same state.
void run_in_frame(const std::function<void()>& body) {
  static drav::test::UiHarness* h = new drav::test::UiHarness();
  h->run(1, body);
}

void BM_ThreeCuts(benchmark::State& state) {
  drav::test::count_allocations(true);
  const auto titles = card_titles();
  long allocations = 0, calls = 0;
  run_in_frame([&] {
    for (auto _ : state) {
      for (const std::string& t : titles) {
        for (int which = 0; which < 3; ++which) {
          // The allocation counter is a running total, so each call is charged the difference
          // between two readings. The second reading comes before DoNotOptimize and the
          // bookkeeping, which keeps them out of the figure.
          const long before = drav::test::allocations();
          std::string r = which == 0   ? truncate_to_width(t, kFont, kWidth)
                          : which == 1 ? truncate_start_to_width(t, kFont, kWidth)
                                       : one_line_truncated(t, kFont, kWidth);
          allocations += drav::test::allocations() - before;
          benchmark::DoNotOptimize(r);
          ++calls;
        }
      }
    }
  });
  // A rate is iterations divided by seconds, and kInvert turns it into seconds per iteration.
  // 1,000 iterations in 0.5 s give 0.0005, which the console prints as 500u. One iteration is all
  // three cuts on all 200 titles, so 600 calls.
  state.counters["us_per_200_titles"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_call"] = double(allocations) / double(calls);
}
BENCHMARK(BM_ThreeCuts)->Unit(benchmark::kMicrosecond);

void BM_ThreeCutsMeasured(benchmark::State& state) {
  drav::test::count_allocations(true);
  const auto titles = card_titles();
  std::vector<double> bounds;
  // Worked out before the loop to keep log2 and the character count out of the timing. For 10
  // characters the bound is about 5.3, so 5 layouts pass and 6 do not; for 2,000 it is about
  // 12.97, so 12 pass and 13 do not.
  for (const std::string& t : titles) bounds.push_back(std::log2(double(drav::core::char_count(t))) + 2);
  Counts c;
  long allocations = 0;
  run_in_frame([&] {
    for (auto _ : state) {
      for (std::size_t k = 0; k < titles.size(); ++k) {
        const std::string& t = titles[k];
        const double bound = bounds[k];
        for (int which = 0; which < 3; ++which) {
          // Starts from zero for each call, because the bound applies to a single cut and not to
          // the average.
          long layouts = 0;
          auto measure = [&](std::string_view s) {
            // The last argument is false here and true for the finished result below, so the
            // candidates tried on the way do not ask for glyphs.
            return (++layouts, drav::ui::text_width_within(s, kFont, kWidth, false));
          };
          const long before = drav::test::allocations();
          std::string r = which == 0   ? truncate_to_width(t, kWidth, measure)
                          : which == 1 ? truncate_start_to_width(t, kWidth, measure)
                                       : one_line_truncated(t, kWidth, measure);
          // Called directly and not through measure, so it does not count as a layout. It stays
          // inside the allocation window because the font cuts in BM_ThreeCuts also ask for the
          // glyphs of their result.
          drav::ui::text_width_within(r, kFont, 0, true);  // the glyphs of what is shown
          allocations += drav::test::allocations() - before;
          benchmark::DoNotOptimize(r);
          c.layouts += layouts;
          c.calls += 1;
          if (double(layouts) > bound) ++c.worst_over_bound;
        }
      }
    }
  });
  state.counters["us_per_200_titles"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["layouts_per_call"] = double(c.layouts) / double(c.calls);
  state.counters["calls_over_log2n_plus_2"] = double(c.worst_over_bound);
  state.counters["allocs_per_call"] = double(allocations) / double(c.calls);
}
BENCHMARK(BM_ThreeCutsMeasured)->Unit(benchmark::kMicrosecond);

void BM_LinearCut(benchmark::State& state) {
  const auto titles = card_titles();
  long layouts = 0, calls = 0;
  run_in_frame([&] {
    for (auto _ : state) {
      for (const std::string& t : titles) {
        auto measure = [&](std::string_view s) {
          return (++layouts, drav::ui::text_width_within(s, kFont, kWidth, false));
        };
        // Only the cut at the end is done here, once per title, while layouts_per_call in
        // BM_ThreeCutsMeasured averages all three cuts.
        std::string r = linear_cut(t, kWidth, measure);
        benchmark::DoNotOptimize(r);
        ++calls;
      }
    }
  });
  state.counters["layouts_per_call"] = double(layouts) / double(calls);
}
BENCHMARK(BM_LinearCut)->Unit(benchmark::kMicrosecond);

// The cost of a short title that needs no cut, the case where the search should not have to run.
void BM_FittingText(benchmark::State& state) {
  drav::test::count_allocations(true);
  const std::string title = "Fix the flaky runner";
  long layouts = 0, calls = 0, allocations = 0;
  run_in_frame([&] {
    for (auto _ : state) {
      auto measure = [&](std::string_view s) {
        return (++layouts, drav::ui::text_width_within(s, kFont, kWidth, false));
      };
      const long before = drav::test::allocations();
      std::string r = one_line_truncated(title, kWidth, measure);
      allocations += drav::test::allocations() - before;
      benchmark::DoNotOptimize(r);
      ++calls;
    }
  });
  state.counters["layouts_per_call"] = double(layouts) / double(calls);
  state.counters["allocs_per_call"] = double(allocations) / double(calls);
}
BENCHMARK(BM_FittingText);

// The same short title through the overload that takes a font. No measure is passed in, so there
// are no layouts to count, only allocations.
void BM_FittingTextFont(benchmark::State& state) {
  drav::test::count_allocations(true);
  const std::string title = "Fix the flaky runner";
  long calls = 0, allocations = 0;
  run_in_frame([&] {
    for (auto _ : state) {
      const long before = drav::test::allocations();
      std::string r = one_line_truncated(title, kFont, kWidth);
      allocations += drav::test::allocations() - before;
      benchmark::DoNotOptimize(r);
      ++calls;
    }
  });
  state.counters["allocs_per_call"] = double(allocations) / double(calls);
}
BENCHMARK(BM_FittingTextFont);

}  // namespace

BENCHMARK_MAIN();
