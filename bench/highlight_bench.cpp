// The highlighter over 10,000-line Rust, Python and TypeScript files and over 1 MB of this
// repository's own C++, beside node's vscode-textmate on the same files and grammars (run
// here, both printed), and the recolouring pass with its allocations counted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "agent/ui/markdown_view/highlight.h"
#include "cpp_corpus.h"
#include "drav/core/textmate.h"
#include "median_time.h"
#include "support/test_dirs.h"
#include "target_line.h"

namespace {

// Times the highlighter under the benchmark library first, then main runs it against
// vscode-textmate in a node child process and prints whether each goal was met. Both sides of a
// comparison get the same text: ours from memory, the comparator's from a file written just
// before. The replaced operator new at the end feeds the counter here, which the recolouring
// benchmark reads before and after each pass.
std::atomic<long> g_allocations{0};

// Copies the sample line by line, newlines included, and starts again at its top when it runs out,
// until 10,000 lines are written. A sample of 300 lines would be used 33 times in full and then
// for its first 100 lines.
std::string ten_thousand_lines(const char* ext) {
  std::ifstream in(std::string(DRAV_SOURCE_DIR) + "/tests/fixtures/textmate/sample." + ext);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string sample = ss.str();
  std::string out;
  int lines = 0;
  std::size_t pos = 0;
  while (lines < 10000) {
    const std::size_t nl = sample.find('\n', pos);
    out.append(sample, pos, nl - pos + 1);
    ++lines;
    pos = nl + 1 >= sample.size() ? 0 : nl + 1;
  }
  return out;
}

// The temporary stream is destroyed at the end of its statement, so the text is flushed and closed
// before the path goes to another process. The bench directory must exist already, as ofstream
// creates none, and a second call with the same stem and extension overwrites the file.
std::string file_for(const char* stem, const char* ext, const std::string& text) {
  const std::string path = std::string(DRAV_BINARY_DIR) + "/bench/" + stem + "." + ext;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// The grammar name serves both the lookup here and the comparator's command line; the extension
// picks the sample and names the written file.
struct Lang {
  const char* grammar;
  const char* ext;
};
// The benchmark's DenseRange(0, 2) indexes this table, so a new row needs a wider range there.
constexpr Lang kLangs[] = {{"rust", "rs"}, {"python", "py"}, {"typescript", "ts"}};

void BM_Highlight10kLines(benchmark::State& state) {
  const Lang& lang = kLangs[state.range(0)];
  const std::string text = ten_thousand_lines(lang.ext);
  const auto* g = drav::core::textmate::builtin_grammars().find(lang.grammar);
  auto theme = drav::core::textmate::builtin_theme("base16-mocha.dark");
  (void)drav::core::textmate::highlight_text(*g, *theme, text);  // first use compiles the patterns
  for (auto _ : state) benchmark::DoNotOptimize(drav::core::textmate::highlight_text(*g, *theme, text));
  state.SetLabel(lang.grammar);
  // The library multiplies this by the iterations and divides by the time: 10,000 lines at 50 ms a
  // pass reads as 200,000 per second.
  state.counters["lines_per_s"] = benchmark::Counter(10000, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Highlight10kLines)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_Highlight1MbCpp(benchmark::State& state) {
  const std::string text = one_megabyte_of_cpp();
  const auto* g = drav::core::textmate::builtin_grammars().find("cpp");
  auto theme = drav::core::textmate::builtin_theme("base16-ocean.dark");
  (void)drav::core::textmate::highlight_text(*g, *theme, text.substr(0, 20000));
  for (auto _ : state) benchmark::DoNotOptimize(drav::core::textmate::highlight_text(*g, *theme, text));
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_Highlight1MbCpp)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same megabyte line by line on the machine's cores, as the printable page colours a block.
void BM_Highlight1MbCppThreads(benchmark::State& state) {
  const std::string text = one_megabyte_of_cpp();
  std::vector<std::string_view> lines;
  // Splits into views without the newline, which point into text and so need it to stay alive and
  // unchanged. A last line with no newline ends at the text's size, and a final newline adds no
  // empty line: "a\nb" and "a\nb\n" both give two lines.
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t nl = text.find('\n', pos);
    const std::size_t end = nl == std::string::npos ? text.size() : nl;
    lines.push_back(std::string_view(text).substr(pos, end - pos));
    pos = end + 1;
  }
  const auto* g = drav::core::textmate::builtin_grammars().find("cpp");
  auto theme = drav::core::textmate::builtin_theme("base16-ocean.dark");
  (void)drav::core::textmate::highlight_text(*g, *theme, text.substr(0, 20000));
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of one thread.
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  for (auto _ : state) benchmark::DoNotOptimize(drav::core::textmate::tokenize_lines(*g, *theme, lines, threads));
  state.counters["threads"] = threads;
}
// Wall time is what counts here, because the main thread's CPU time would leave out work done on
// other threads.
BENCHMARK(BM_Highlight1MbCppThreads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Runs per side for the goals beside vscode-textmate.
constexpr int kRuns = 5;

// The median of `runs` of vscode-textmate's own timing under node ("GRAMMAR FILE"), in
// seconds; none when node or the comparator did not run.
std::optional<double> comparator_seconds(const std::string& args, int runs) {
  const std::string cmd = std::string("node ") + DRAV_SOURCE_DIR + "/tests/peers/tm_speed.mjs " + args;
  std::vector<double> secs;
  for (int i = 0; i < runs; ++i) {
    FILE* p = popen(cmd.c_str(), "r");
    double lines = 0, s = 0;
    // A run counts only if the pipe opened and gave two numbers with a positive time; one bad run
    // drops the whole result. The pipe is closed before that return, so no child is left behind.
    const bool read = p && std::fscanf(p, "%lf %lf", &lines, &s) == 2 && s > 0;
    if (p) pclose(p);
    if (!read) return std::nullopt;
    secs.push_back(s);
  }
  std::sort(secs.begin(), secs.end());
  // With five runs this is the third smallest; with an even count it is the upper of the middle
  // two. At least one run is needed, or there is nothing to index.
  return secs[secs.size() / 2];
}

// Highlights once, untimed, to build a job with one coloured section per run, then times
// recolor_code_job alone on that same job.
void BM_RecolourPass(benchmark::State& state) {
  const std::string text = ten_thousand_lines("rs");
  const auto* g = drav::core::textmate::builtin_grammars().find("rust");
  auto theme = drav::core::textmate::builtin_theme("Solarized (light)");
  const auto h = drav::core::textmate::highlight_text(*g, *theme, text);
  drav::ui::LayoutJob job;
  job.text = text;
  for (const auto& r : h.runs) {
    drav::ui::TextFormat f;
    f.color = drav::ui::rgb(r.color.r, r.color.g, r.color.b);
    job.sections.push_back({r.begin, r.end, f});
  }
  long allocations = 0;
  for (auto _ : state) {
    // The counter covers the whole process, so only the difference across the call belongs to the
    // pass.
    const long before = g_allocations.load();
    drav::agent::recolor_code_job(job);
    allocations += g_allocations.load() - before;
  }
  state.counters["runs"] = static_cast<double>(job.sections.size());
  // A total over the iterations, not a figure per pass: 2 allocations in each of 1,000 passes show
  // as 2,000.
  state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(BM_RecolourPass)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {
// Counts the request before trying it. malloc(0) may return null, which would look like exhausted
// memory, so an empty request asks for one byte. Relaxed order is enough, since the count guards
// no other data.
[[gnu::noinline]] void* counted(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

// These replace the global operators for the whole program. Memory comes from malloc, so every
// delete form below must end in free. The overloads for over-aligned types are not replaced, and
// such allocations go uncounted.
void* operator new(std::size_t n) { return counted(n); }
void* operator new[](std::size_t n) { return counted(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

// Missed goals are only printed; the exit code is 0 either way.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The comparator: vscode-textmate under node on the same files. Each side's figure is the
  // median of several runs, so a busy moment on either side does not decide the goal.
  std::printf("-- lines per second, ours beside vscode-textmate (node), medians of %d runs --\n", kRuns);
  for (const auto& lang : kLangs) {
    const std::string text = ten_thousand_lines(lang.ext);
    const std::string path = file_for("highlight_10k", lang.ext, text);
    const auto* g = drav::core::textmate::builtin_grammars().find(lang.grammar);
    auto theme = drav::core::textmate::builtin_theme("base16-mocha.dark");
    (void)drav::core::textmate::highlight_text(*g, *theme, text);
    // The runs take turns, so both sides meet the same moments of the machine's load.
    std::vector<double> ours_s, theirs_s;
    for (int i = 0; i < kRuns; ++i) {
      // median_ms reports milliseconds; dividing by 1000 gives seconds, the comparator's unit.
      ours_s.push_back(drav::bench::median_ms([&] { (void)drav::core::textmate::highlight_text(*g, *theme, text); }, 1) / 1000);
      const std::optional<double> one = comparator_seconds(std::string(lang.grammar) + " " + path, 1);
      if (!one) break;
      theirs_s.push_back(*one);
    }
    const double ours = 10000 / drav::bench::median(ours_s);
    const std::string goal = std::string(lang.grammar) + " highlighting >= 1.5x vscode-textmate's lines per second";
    // A failed comparator run leaves the loop early, so fewer than kRuns times means no figure at
    // all, not a median of the few that worked.
    const std::optional<double> secs =
        theirs_s.size() == std::size_t(kRuns) ? std::optional<double>(drav::bench::median(theirs_s)) : std::nullopt;
    if (!secs) {
      std::printf("%-10s ours %.0f lines/s; comparator failed\n", lang.grammar, ours);
      drav::bench::report_target(goal, false, "vscode-textmate under node did not run");
      continue;
    }
    const double theirs = 10000 / *secs;
    std::printf("%-10s ours %.0f lines/s, vscode-textmate %.0f lines/s, ratio %.2f\n", lang.grammar, ours, theirs,
                ours / theirs);
    char figures[96];
    std::snprintf(figures, sizeof figures, "%.0f beside %.0f lines/s, %.2fx", ours, theirs, ours / theirs);
    // Higher is better here: 300,000 beside 200,000 lines/s is exactly 1.5x and meets the goal.
    drav::bench::report_target(goal, ours >= 1.5 * theirs, figures);
  }
  // The target: 1 MB of C++ in at most twice vscode-textmate's time on the same grammar.
  {
    const std::string text = one_megabyte_of_cpp();
    const std::string path = file_for("highlight_1mb", "cpp", text);
    const auto* g = drav::core::textmate::builtin_grammars().find("cpp");
    auto theme = drav::core::textmate::builtin_theme("base16-ocean.dark");
    (void)drav::core::textmate::highlight_text(*g, *theme, text.substr(0, 20000));
    const auto t0 = std::chrono::steady_clock::now();
    (void)drav::core::textmate::highlight_text(*g, *theme, text);
    const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const std::optional<double> secs = comparator_seconds("cpp " + path, 1);
    if (!secs) {
      std::printf("1 MB of C++ (%zu bytes): ours %.2f s; comparator failed: missed\n", text.size(), ours);
    } else {
      // This ratio is of times, so lower is better: 3 s beside 2 s prints 1.50x and is met, 5 s
      // beside 2 s is missed.
      std::printf("1 MB of C++ (%zu bytes): ours %.2f s, vscode-textmate %.2f s, %.2fx its time (target <= 2x): %s\n",
                  text.size(), ours, *secs, ours / *secs, ours <= 2 * *secs ? "met" : "missed");
    }
  }
  return 0;
}
