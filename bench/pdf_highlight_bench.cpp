// A report of one 2,000-line C++ block to PDF through headless Chromium, beside the same lines
// in a block without a language (printed uncoloured), both through create_pdf; the page build
// of the coloured report alone; and a report of 1 MB of this repository's C++ to PDF, through
// the browser and through the built-in maker, each beside the same lines uncoloured.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>

#include "agent/relay_client/pdf/pdf.h"
#include "agent/relay_client/pdf/pdf_html.h"
#include "cpp_corpus.h"

namespace {

namespace relay = drav::relay;

// Dense, varied C++: keywords, types, strings, numbers, comments and operators on most lines.
std::string code_lines() {
  // Each shape holds exactly one %d and ends in a newline. A new shape must do the same, because
  // the loop below passes a single int, and the modulus 8 must follow the number of shapes.
  static const char* kShapes[] = {
      "  for (std::size_t i = 0; i < items.size(); ++i) total += items[i].weight * %d;\n",
      "  if (auto it = table.find(\"key_%d\"); it != table.end()) return it->second;  // cached\n",
      "  const double ratio = static_cast<double>(count) / %d.5 + offset_;\n",
      "  std::vector<std::string> names{\"alpha\", \"beta\", \"gamma_%d\"};\n",
      "template <typename T> inline T clamp_%d(T v, T lo, T hi) { return v < lo ? lo : v > hi ? hi : v; }\n",
      "  /* step %d */ while (!queue.empty() && budget-- > 0) queue.pop_front();\n",
      "struct Node%d { int id = 0; bool open = false; Node* next = nullptr; };\n",
      "  throw std::runtime_error(\"bad state \" + std::to_string(%d));\n",
  };
  std::string code;
  // snprintf cuts off anything longer than 255 characters, which would also lose the newline; the
  // shapes are well below that.
  char line[256];
  for (int i = 0; i < 2000; ++i) {
    // The index cycles through the shapes, 250 times each over 2,000 lines, while the number
    // inserted makes the lines differ from one another.
    std::snprintf(line, sizeof line, kShapes[i % 8], i);
    code += line;
  }
  return code;
}

// An empty fence gives a block with no language, so the coloured and uncoloured reports differ
// only in that word. The listing ends in a newline, which puts the closing fence on a line of its
// own.
std::string report(std::string_view fence) {
  return "# Report\n\nThe listing:\n\n```" + std::string(fence) + "\n" + code_lines() + "```\n";
}

relay::PdfToolHooks chrome_only() {
  relay::PdfToolHooks hooks = relay::default_pdf_tool_hooks();
  // Looked for once: the first search takes seconds, which no report should be charged.
  static const relay::PdfConverters found = relay::find_pdf_converters();
  // The lambda needs no capture because found is static, and each report gets a copy of the same
  // search result.
  hooks.discover = [] { return found; };
  // Naming the backend keeps the figure tied to the browser instead of leaving the choice to the
  // converter.
  hooks.forced_backend = [] { return std::optional<std::string>("chrome"); };
  return hooks;
}

relay::PdfToolHooks builtin_only() {
  relay::PdfToolHooks hooks = relay::default_pdf_tool_hooks();
  // Returns an empty set of converters without searching, so the built-in maker's time carries no
  // discovery cost.
  hooks.discover = [] { return relay::PdfConverters{}; };
  hooks.forced_backend = [] { return std::optional<std::string>("builtin"); };
  return hooks;
}

// The default hooks are built at each call that omits them, before the timed loop starts, so the
// one slow converter search stays outside the measurement. The same holds for the report text,
// which callers pass in ready made.
void print_report(benchmark::State& state, const std::string& md, const relay::PdfToolHooks& hooks = chrome_only()) {
  // The process id keeps two benchmark runs at the same time from writing to one file. Iterations
  // within a run reuse the path.
  const std::filesystem::path out =
      std::filesystem::temp_directory_path() / ("pdf_highlight_bench_" + std::to_string(::getpid()) + ".pdf");
  std::atomic<bool> cancel{false};
  for (auto _ : state) {
    auto made = relay::create_pdf_with(md, "Report", "/nonexistent", out, cancel, hooks);
    if (!made) {
      state.SkipWithError(made.error().message.c_str());
      // Leaves the loop instead of returning, so the output file is still removed below.
      break;
    }
  }
  // With an error code, remove reports a missing file instead of throwing, which matters when no
  // PDF was made.
  std::error_code ignored;
  std::filesystem::remove(out, ignored);
}

void BM_HighlightedCodeToPdf(benchmark::State& state) { print_report(state, report("cpp")); }
BENCHMARK(BM_HighlightedCodeToPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Comparator_UncolouredCodeToPdf(benchmark::State& state) { print_report(state, report("")); }
BENCHMARK(BM_Comparator_UncolouredCodeToPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Runs only the step from Markdown to HTML, on the same text as the coloured PDF benchmark, which
// shows how much of that total is spent before any converter starts.
void BM_PageBuildOfHighlightedCode(benchmark::State& state) {
  const std::string md = report("cpp");
  for (auto _ : state) benchmark::DoNotOptimize(relay::markdown_to_html(md, "Report", "/nonexistent"));
}
BENCHMARK(BM_PageBuildOfHighlightedCode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Has the same layout as report, with the larger corpus as the listing.
std::string megabyte_report(std::string_view fence) {
  return "# Report\n\nThe sources:\n\n```" + std::string(fence) + "\n" + one_megabyte_of_cpp() + "```\n";
}

void BM_MegabyteOfCodeToPdf(benchmark::State& state) { print_report(state, megabyte_report("cpp")); }
BENCHMARK(BM_MegabyteOfCodeToPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The same megabyte through the built-in maker, for machines without a browser.
void BM_BuiltInMegabyteOfCodeToPdf(benchmark::State& state) {
  print_report(state, megabyte_report("cpp"), builtin_only());
}
BENCHMARK(BM_BuiltInMegabyteOfCodeToPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Its floor: the built-in maker on the same lines uncoloured.
void BM_Comparator_BuiltInUncolouredMegabyteToPdf(benchmark::State& state) {
  print_report(state, megabyte_report(""), builtin_only());
}
BENCHMARK(BM_Comparator_BuiltInUncolouredMegabyteToPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The megabyte's page build alone (highlighting included), without the browser.
void BM_PageBuildOfMegabyte(benchmark::State& state) {
  const std::string md = megabyte_report("cpp");
  for (auto _ : state) benchmark::DoNotOptimize(relay::markdown_to_html(md, "Report", "/nonexistent"));
}
BENCHMARK(BM_PageBuildOfMegabyte)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The floor under the megabyte's target: the browser's own time on the same lines uncoloured.
void BM_Comparator_UncolouredMegabyteToPdf(benchmark::State& state) { print_report(state, megabyte_report("")); }
BENCHMARK(BM_Comparator_UncolouredMegabyteToPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Prints the normal console table and also remembers the times that the targets concern.
// ReportRuns collects them as results arrive, and Finalize compares them once all benchmarks are
// done, since a ratio needs two separate results.
class Targets : public benchmark::ConsoleReporter {
 public:
  // Colour codes are used only on a terminal, so redirected output stays plain text.
  Targets() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      // Set before failed runs are filtered out, so a benchmark that ran but was skipped with an
      // error is reported as missed instead of being left out.
      if (r.benchmark_name().starts_with("BM_MegabyteOfCodeToPdf")) megabyte_ran_ = true;
      if (r.benchmark_name().starts_with("BM_BuiltInMegabyteOfCodeToPdf")) builtin_ran_ = true;
      // Lets through only measured runs: aggregates such as a mean over repetitions would
      // overwrite the time, and a failed run has no meaningful one.
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      const std::string name = r.benchmark_name();
      // Compared by prefix because the library appends settings such as the iteration count to the
      // name. The adjusted time is in the unit of the benchmark, milliseconds for all of these,
      // which is what the targets below assume.
      if (name.starts_with("BM_HighlightedCodeToPdf")) coloured_ = r.GetAdjustedRealTime();
      if (name.starts_with("BM_Comparator_UncolouredCodeToPdf")) plain_ = r.GetAdjustedRealTime();
      if (name.starts_with("BM_MegabyteOfCodeToPdf")) megabyte_ = r.GetAdjustedRealTime();
      if (name.starts_with("BM_Comparator_UncolouredMegabyteToPdf")) plain_megabyte_ = r.GetAdjustedRealTime();
      if (name.starts_with("BM_BuiltInMegabyteOfCodeToPdf")) builtin_megabyte_ = r.GetAdjustedRealTime();
      if (name.starts_with("BM_Comparator_BuiltInUncolouredMegabyteToPdf")) builtin_plain_ = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // A time still at 0 means no successful run was recorded, and this test also keeps the ratio
    // below from dividing by zero.
    if (coloured_ <= 0 || plain_ <= 0) {
      std::printf("2,000 highlighted lines to PDF: no headless Chromium printed the pages: missed\n");
    } else {
      // Both limits must hold: 2400 ms against 1100 ms uncoloured is under 3000 ms but 2.18 times
      // the plain figure, so it counts as missed.
      const bool ok = coloured_ <= 3000 && coloured_ <= 2 * plain_;
      std::printf(
          "2,000 highlighted lines to PDF %.0f ms (target <= 3000 ms), uncoloured %.0f ms: %.2fx (target <= 2x): %s\n",
          coloured_, plain_, coloured_ / plain_, ok ? "met" : "missed");
    }
    // The uncoloured figure is printed for comparison only; the verdict depends on the 5000 ms
    // limit and on a time having been recorded.
    if (builtin_ran_)
      std::printf("1 MB of highlighted C++ to PDF by the built-in maker %.0f ms (target <= 5000 ms), uncoloured %.0f ms: %s\n",
                  builtin_megabyte_, builtin_plain_, builtin_megabyte_ > 0 && builtin_megabyte_ <= 5000 ? "met" : "missed");
    // Says nothing about the browser's megabyte when a filter left that benchmark out.
    if (!megabyte_ran_) return;
    if (megabyte_ > 0)
      std::printf("1 MB of highlighted C++ to PDF %.0f ms (target <= 5000 ms), uncoloured %.0f ms: %s\n", megabyte_,
                  plain_megabyte_, megabyte_ <= 5000 ? "met" : "missed");
    else
      std::printf("1 MB of highlighted C++ to PDF: no PDF was made (target <= 5000 ms): missed\n");
  }

 private:
  // Times in milliseconds, where 0 stands for no successful run.
  double coloured_ = 0, plain_ = 0, megabyte_ = 0, plain_megabyte_ = 0, builtin_megabyte_ = 0, builtin_plain_ = 0;
  bool megabyte_ran_ = false, builtin_ran_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize removes the flags it knows, so whatever remains is a mistyped or unknown argument
  // and ends the program before any benchmark starts.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Targets reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // The verdicts are only printed: a missed target does not change the exit status.
  return 0;
}
