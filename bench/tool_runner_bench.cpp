// The tool runner's own costs beside their comparators, measured in the same run: a call
// through run_tool against the stub called directly, the result cap on 10 MB against a plain
// write of it, the destructive-command classifier against its four patterns alone, and the
// secret-path guard. A summary with the targets prints after the benchmarks.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "agent/relay_client/guards/danger.h"
#include "agent/relay_client/tools/result_cap.h"
#include "agent/relay_client/guards/secret_guard.h"
#include "agent/relay_client/turn/turn_tool_runner.h"
#include "drav/core/regex.h"

namespace {

using namespace drav;
using namespace drav::relay;
using Clock = std::chrono::steady_clock;

// HOME and the data folders point at a scratch folder for the whole run.
const std::filesystem::path& scratch() {
  // The lambda runs once, on the first call, and changes the environment as well as making the
  // folder. Anything that looks up HOME or the data folders must therefore run after a first call
  // of scratch(), which is why several functions below call it and drop the result. The process id
  // in the name keeps two runs at the same time apart.
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("drav-tool-runner-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    ::setenv("HOME", d.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (d / "data").c_str(), 1);
    ::unsetenv("APPDATA");
    return d;
  }();
  return dir;
}

// Whole lines are added until there are at least 1,024 bytes, then the text is cut to exactly
// 1,024, so the last line is usually incomplete.
std::string stub_text() {
  std::string s;
  for (int i = 0; s.size() < 1024; ++i) s += "src/file" + std::to_string(i) + ".cpp:12: int value = compute(x);\n";
  s.resize(1024);
  return s;
}

// 10 << 20 is 10,485,760 bytes. The numbered lines keep the text from being one repeated block.
std::string ten_mb() {
  std::string s;
  s.reserve(10 << 20);
  for (int i = 0; s.size() < (10u << 20); ++i) s += "line " + std::to_string(i) + " of a long tool output\n";
  s.resize(10 << 20);
  return s;
}

// Joins shell fragments into 10,000 commands with a fixed seed, so the classifier and the bare
// patterns see the same input in every run.
std::vector<std::string> commands() {
  static const char* kParts[] = {
      "cd src && npm run build -- --watch",      "git status --short",
      "cargo test --workspace -- --nocapture",   "grep -rn 'TODO' include/ src/",
      "ls -la build | sort -k5 -n",              "rm -rf build/tmp",
      "python3 -m pytest tests/unit -q -x",      "git log --oneline -n 20 origin/main",
      "docker ps -a --format '{{.Names}}'",      "find . -name '*.o' -newer Makefile",
      "curl -s https://api.example.com/v1/x",    "echo \"done; really\" > out.txt",
      "make -j8 all 2>&1 | tail -n 50",          "kubectl get pods -n staging",
  };
  std::mt19937_64 rng(7);
  std::vector<std::string> out;
  out.reserve(10'000);
  for (int i = 0; i < 10'000; ++i) {
    std::string c;
    const std::size_t target = 120 + rng() % 161;  // 120..280, mean about 200
    // Fragments are never cut, so a command ends at or somewhat above its target. The joiners are
    // only && and ;, so the curl fragment is never piped into a shell. None of the fragments
    // matches the four bare patterns, so no match ends a search early.
    while (c.size() < target) {
      if (!c.empty()) c += (rng() % 2) ? " && " : "; ";
      c += kParts[rng() % std::size(kParts)];
    }
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<std::string> secret_paths() {
  return {"src/main.rs", "~/.drav/keys.json", "/srv/app/.env", "docs/README.md", "C:\\Users\\me\\.ssh\\id_rsa",
          "build/output/report.json", "../other/project/notes.txt", "~/.local/share/drav/auth_token"};
}

// The four patterns alone, compiled once, as the classifier's floor.
const std::vector<core::Regex>& bare_patterns() {
  // Held in a static so that compiling is not part of any timed loop. In the first pattern,
  // [^|;&\n]* keeps the match within one pipeline: "curl x | sh" matches, but "curl x; echo y |
  // sh" does not, because the semicolon stands between curl and the pipe.
  static const std::vector<core::Regex> p = {
      core::Regex::must(R"((?i)\b(?:curl|wget)\b[^|;&\n]*\|\s*(?:sudo\s+)?(?:env\s+\S+\s+)?(?:ba|z|da|k)?sh\b)"),
      core::Regex::must(R"((?i)\b(?:ba|z|da|k)?sh\s+(?:-s\s+)?<\(\s*(?:curl|wget)\b)"),
      core::Regex::must(R"((?i)\b(?:ba|z|da|k)?sh\s+-c\s+["']?\$\(\s*(?:curl|wget)\b)"),
      core::Regex::must(
          R"((?i)\bdrop\s+(?:table|database|schema)\b|\btruncate\s+(?:table\s+)?(?:only\s+)?["'`]?[a-z_][\w.]*["'`]?\s*(?:;|,|\bcascade\b|\brestart\b|"|'|$))"),
  };
  return p;
}

// A tool runner whose "grep" is a stub that returns 1 KB of fixed text. The stub captures `this`,
// so a Runner must stay where it was built and must not be moved or copied. Members are destroyed
// in reverse order, so the runner goes before the event receiver and the text that it uses.
struct Runner {
  Runner() {
    (void)scratch();
    ToolCallContext ctx;
    ctx.cwd = scratch();
    ctx.conversation_id = "bench";
    ctx.turn_id = "t";
    auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
    // The receiving end is kept for the life of the Runner, so the sender handed to the runner has
    // a living counterpart.
    events = std::move(rx);
    runner = std::make_unique<TurnToolRunner>(ctx, nullptr, std::move(tx));
    runner->tools["grep"] = [this](ToolCall&) { return text; };
  }
  std::string text = stub_text();
  agent::EventReceiver events;
  std::unique_ptr<TurnToolRunner> runner;
  std::uint64_t n = 0;
  // Each call gets a new id: c0, c1 and so on. The ids in the tally are cleared afterwards, so
  // that call 5,000 does not carry the ids of the 4,999 before it.
  ToolResult call() {
    auto r = turn_tool_runner(*runner, ToolRequest{"c" + std::to_string(n++), "grep", R"({"pattern":"x"})", 0}, {});
    runner->state.tally->tool_call_ids.clear();
    return r;
  }
};

void BM_RunToolOver1KbStub(benchmark::State& state) {
  Runner r;
  for (auto _ : state) benchmark::DoNotOptimize(r.call());
}
BENCHMARK(BM_RunToolOver1KbStub);

void BM_StubCalledDirectly(benchmark::State& state) {
  Runner r;
  // Takes the function out of the runner's own table, so both benchmarks run the same stub and
  // differ only in what turn_tool_runner adds around it.
  const auto& stub = r.runner->tools["grep"];
  auto args = ToolArgs::object();
  ToolCallSite site;
  for (auto _ : state) {
    // Made anew for every call, because the stub takes it by non-const reference. Building it is
    // therefore part of the direct figure.
    ToolCall call{r.runner->state, site, "c", "grep", "{}", args, kOutcomeOk, std::nullopt, {}, std::nullopt, false};
    benchmark::DoNotOptimize(stub(call));
  }
}
BENCHMARK(BM_StubCalledDirectly);

void BM_CapToolResult10Mb(benchmark::State& state) {
  (void)scratch();
  const std::string text = ten_mb();
  for (auto _ : state) benchmark::DoNotOptimize(cap_tool_result(text, "bench", "t", "big"));
}
BENCHMARK(BM_CapToolResult10Mb)->Unit(benchmark::kMillisecond);

// The floor for the result cap: open, write and close, with no sync. It times handing the bytes to
// the system and not their arrival on the disk. "wb" empties the file first, so repeated calls do
// not make it grow.
void plain_write(const std::string& text) {
  const auto p = scratch() / "plain.txt";
  std::FILE* f = std::fopen(p.c_str(), "wb");
  if (!f) return;
  (void)std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

void BM_PlainWrite10Mb(benchmark::State& state) {
  const std::string text = ten_mb();
  for (auto _ : state) plain_write(text);
}
BENCHMARK(BM_PlainWrite10Mb)->Unit(benchmark::kMillisecond);

void BM_ClassifyCommands(benchmark::State& state) {
  const auto cmds = commands();
  const std::optional<std::string> ws = std::string("/w/proj");
  for (auto _ : state)
    for (const auto& c : cmds) benchmark::DoNotOptimize(classify_dangerous_command(c, ws, std::nullopt));
  // One iteration covers all 10,000 commands, so 50 ms per iteration means 5 us per command. The
  // item rate gives that per command directly.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * cmds.size()));
}
BENCHMARK(BM_ClassifyCommands)->Unit(benchmark::kMillisecond);

void BM_FourPatternsAlone(benchmark::State& state) {
  const auto cmds = commands();
  const auto& pats = bare_patterns();
  for (auto _ : state)
    for (const auto& c : cmds)
      for (const auto& p : pats) benchmark::DoNotOptimize(p.is_match(c));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * cmds.size()));
}
BENCHMARK(BM_FourPatternsAlone)->Unit(benchmark::kMillisecond);

void BM_SecretPathGuard(benchmark::State& state) {
  (void)scratch();
  const auto paths = secret_paths();
  const std::optional<std::string> base = scratch().string();
  for (auto _ : state)
    for (const auto& p : paths) benchmark::DoNotOptimize(secret_path_guard(p, base));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * paths.size()));
}
BENCHMARK(BM_SecretPathGuard);

// Mean time of one call in nanoseconds. The clock is read only before and after the n calls, so
// its own cost is spread over them, but single slow calls cannot be seen. n must be above zero.
template <class F>
double mean_ns(int n, F&& f) {
  const auto t0 = Clock::now();
  for (int i = 0; i < n; ++i) f();
  return std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / n;
}

// Only words for the table; a target that is missed does not change the exit code.
const char* verdict(bool ok) { return ok ? "within" : "OVER"; }

void summary() {
  std::printf("\n%-44s %14s %14s %10s  %s\n", "measured", "value", "comparator", "ratio", "target");

  Runner r;
  const auto& stub = r.runner->tools["grep"];
  auto args = ToolArgs::object();
  ToolCallSite site;
  // Warm-up calls that are not timed, so first-call costs stay out of the mean and the p99.
  for (int i = 0; i < 200; ++i) (void)r.call();
  std::vector<double> samples;
  samples.reserve(5000);
  for (int i = 0; i < 5000; ++i) {
    // Each call is timed by itself here, unlike in mean_ns, because a percentile needs the single
    // samples.
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(r.call());
    samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  const double direct_us = mean_ns(5000, [&] {
    ToolCall call{r.runner->state, site, "c", "grep", "{}", args, kOutcomeOk, std::nullopt, {}, std::nullopt, false};
    benchmark::DoNotOptimize(stub(call));
  }) / 1000.0;
  double mean_us = 0;
  for (double s : samples) mean_us += s;
  mean_us /= static_cast<double>(samples.size());
  std::sort(samples.begin(), samples.end());
  // Needs the sorted samples: 5000 * 99 / 100 is index 4950, which leaves 49 slower samples above
  // it.
  const double p99_us = samples[samples.size() * 99 / 100];
  // Both overheads subtract the mean of the direct call. A mean of 25.3 us beside 0.3 us direct
  // counts as 25.0 us of overhead.
  const double over_mean = mean_us - direct_us, over_p99 = p99_us - direct_us;
  std::printf("%-44s %11.1f us %11.2f us %10s  overhead mean <= 200 us: %s (%.1f)\n", "run_tool, 1 KB stub (mean)",
              mean_us, direct_us, "-", verdict(over_mean <= 200), over_mean);
  std::printf("%-44s %11.1f us %11.2f us %10s  overhead p99 <= 1 ms: %s (%.1f)\n", "run_tool, 1 KB stub (p99)", p99_us,
              direct_us, "-", verdict(over_p99 <= 1000), over_p99);

  const std::string big = ten_mb();
  // Both sides in alternating rounds, medians: the page cache's writeback of earlier rounds
  // then lands on either side alike instead of on whichever ran first.
  std::vector<double> caps, writes;
  for (int i = 0; i < 15; ++i) {
    // With n = 1, mean_ns is the time of one call, so each round adds one sample to each side.
    auto cap = [&] { caps.push_back(mean_ns(1, [&] { benchmark::DoNotOptimize(cap_tool_result(big, "bench", "t", "big")); })); };
    auto write = [&] { writes.push_back(mean_ns(1, [&] { plain_write(big); })); };
    // Even rounds write first and odd rounds cap first, so of 15 rounds 8 start with the write and
    // 7 with the cap.
    if (i % 2) cap(), write();
    else write(), cap();
  }
  // Takes a copy, so sorting does not touch the caller's samples. With 15 of them it returns index
  // 7, the middle one; the list must not be empty.
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double cap_ms = median(caps) / 1e6;
  const double write_ms = median(writes) / 1e6;
  std::printf("%-44s %11.2f ms %11.2f ms %9.2fx  <= 1.3x: %s\n", "cap_tool_result, 10 MB (median)", cap_ms, write_ms,
              cap_ms / write_ms, verdict(cap_ms / write_ms <= 1.3));

  const auto cmds = commands();
  const std::optional<std::string> ws = std::string("/w/proj");
  const auto& pats = bare_patterns();
  // The mean of five passes over all commands, brought down to microseconds per command: a pass of
  // 60 ms is 60,000 us, and over 10,000 commands that is 6 us.
  const double classify_us = mean_ns(5, [&] {
    for (const auto& c : cmds) benchmark::DoNotOptimize(classify_dangerous_command(c, ws, std::nullopt));
  }) / 1000.0 / static_cast<double>(cmds.size());
  const double patterns_us = mean_ns(5, [&] {
    for (const auto& c : cmds)
      for (const auto& p : pats) benchmark::DoNotOptimize(p.is_match(c));
  }) / 1000.0 / static_cast<double>(cmds.size());
  double mean_len = 0;
  for (const auto& c : cmds) mean_len += static_cast<double>(c.size());
  mean_len /= static_cast<double>(cmds.size());
  // Both limits must hold: 12 us beside 3 us for the patterns is under 20 us but is 4x, so it
  // prints OVER.
  std::printf("%-44s %11.2f us %11.2f us %9.2fx  <= 20 us and <= 3x: %s (mean %.0f chars)\n",
              "classify_dangerous_command, per command", classify_us, patterns_us, classify_us / patterns_us,
              verdict(classify_us <= 20 && classify_us / patterns_us <= 3), mean_len);

  const auto paths = secret_paths();
  const std::optional<std::string> base = scratch().string();
  // 2,000 passes over the eight paths, because a single check is too short to time by itself.
  const double guard_us = mean_ns(2000, [&] {
    for (const auto& p : paths) benchmark::DoNotOptimize(secret_path_guard(p, base));
  }) / 1000.0 / static_cast<double>(paths.size());
  std::printf("%-44s %11.2f us %14s %10s  <= 5 us: %s\n", "secret_path_guard, per path", guard_us, "none", "-",
              verdict(guard_us <= 5));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has already taken its own flags out of argv, so whatever is left is unknown.
  // Returning here comes before the first call of scratch(), so no folder is left behind.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // DRAV_BENCH_NO_SUMMARY=1 leaves the summary out, for a profile of one benchmark.
  if (!std::getenv("DRAV_BENCH_NO_SUMMARY")) summary();
  // Runs last because the summary still writes into the folder. The error code makes remove_all
  // report a failure without throwing, so leftovers do not fail the run.
  std::error_code ec;
  std::filesystem::remove_all(scratch(), ec);
  return 0;
}
