// In-process JSON, JSONC, TOML and YAML checks of 2 MiB texts beside python3's json.loads and
// tomllib.loads (timed inside python, start-up excluded); the python and node checker runs
// beside a bare `python3 -I -B -c pass` and `node -e 0`.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "agent/relay_client/tools/syntax.h"
#include "support/test_dirs.h"

namespace {
using drav::relay::SyntaxLang;
// 2 MiB, 2,097,152 bytes. The builders below stop at the first whole entry that reaches it, so
// each text is slightly longer.
constexpr std::size_t kSize = 2u << 20;

std::string json_text() {
  std::string s = "[";
  while (s.size() < kSize) s += "{\"name\": \"item\", \"value\": 12345, \"tags\": [\"a\", \"b\"]},\n";
  // Every entry ends in a comma and JSON allows none before the bracket, so an empty object closes
  // the list.
  s += "{}]";
  return s;
}
std::string jsonc_text() {
  std::string s = "[\n";
  while (s.size() < kSize) s += "  // entry\n  {\"name\": \"item\", \"value\": 12345},\n";
  // Here the last comma stays in front of the bracket. Together with the comment lines it
  // exercises what JSONC adds to JSON, and run_lang expects the verdict Ok.
  s += "]";
  return s;
}
std::string toml_text() {
  std::string s;
  // The tables are numbered because TOML rejects a table that is defined twice.
  for (int i = 0; s.size() < kSize; ++i) s += "[t" + std::to_string(i) + "]\nname = \"item\"\nvalue = 12345\n";
  return s;
}
std::string yaml_text() {
  std::string s;
  // The keys are numbered because the keys of a YAML mapping must be unique.
  for (int i = 0; s.size() < kSize; ++i) s += "k" + std::to_string(i) + ":\n  name: item\n  value: 12345\n";
  return s;
}

// Computed anew for each check, so every call gets its full 30 seconds; a deadline shared by the
// whole run would shrink with each iteration.
drav::relay::SyntaxDeadline far() { return std::chrono::steady_clock::now() + std::chrono::seconds(30); }

void run_lang(benchmark::State& state, SyntaxLang lang, const std::string& text) {
  for (auto _ : state) {
    auto v = drav::relay::syntax_checker_run(lang, text, far());
    // A rejected text would end the check early and look fast, so any verdict but Ok marks the run
    // as failed.
    if (v.kind != drav::relay::SyntaxVerdict::Kind::Ok) state.SkipWithError("not ok");
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
// The static text is built on the first call, before the timed loop, and kept if the benchmark is
// called again.
void BM_Json(benchmark::State& s) { static const auto t = json_text(); run_lang(s, SyntaxLang::Json, t); }
void BM_Jsonc(benchmark::State& s) { static const auto t = jsonc_text(); run_lang(s, SyntaxLang::Jsonc, t); }
void BM_Toml(benchmark::State& s) { static const auto t = toml_text(); run_lang(s, SyntaxLang::Toml, t); }
void BM_Yaml(benchmark::State& s) { static const auto t = yaml_text(); run_lang(s, SyntaxLang::Yaml, t); }
BENCHMARK(BM_Json)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Jsonc)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Toml)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Yaml)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Python's own parse time of the same text, measured inside the interpreter.
void python_parse(benchmark::State& state, const char* module, const char* call, const std::string& text) {
  // The module name is part of the path, so the json and tomllib runs do not overwrite each
  // other's input.
  const std::string path = "/tmp/drav-syntax-bench-" + std::string(module) + ".txt";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  // The clock starts after the import and the file read, so the printed seconds cover the parse
  // call alone.
  const std::string cmd = std::string(drav::test::kPython3) + " -c \"import " + std::string(module) + ", time; s = open('" + path +
                          "').read(); t = time.perf_counter(); " + call + "(s); print(time.perf_counter() - t)\"";
  for (auto _ : state) {
    FILE* p = popen(cmd.c_str(), "r");
    char buf[64] = {};
    // The buffer starts zeroed and one byte is held back, so the text is always terminated for
    // atof. A count of 0 means that popen failed or python printed nothing, as after an exception.
    const std::size_t n = p ? fread(buf, 1, sizeof buf - 1, p) : 0;
    if (p) pclose(p);
    if (n == 0) {
      state.SkipWithError("python failed");
      break;
    }
    // Takes seconds and works together with UseManualTime: a printed 0.012 is reported as 12 ms.
    state.SetIterationTime(std::atof(buf));
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
void BM_PythonJsonLoads(benchmark::State& s) { python_parse(s, "json", "json.loads", json_text()); }
void BM_PythonTomllibLoads(benchmark::State& s) { python_parse(s, "tomllib", "tomllib.loads", toml_text()); }
BENCHMARK(BM_PythonJsonLoads)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_PythonTomllibLoads)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// Tiny sources, so that the checker's time is mostly its fixed cost, which the bare interpreter
// starts below are there to compare with.
const std::string kSmallPy = "def f(x):\n    return x + 1\n";
const std::string kSmallJs = "function f(x) { return x + 1; }\n";
void BM_PythonChecker(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(drav::relay::syntax_checker_run(SyntaxLang::Python, kSmallPy, far()));
}
void BM_NodeChecker(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(drav::relay::syntax_checker_run(SyntaxLang::JsCommonJs, kSmallJs, far()));
}
// The time includes the shell that std::system starts, not just the interpreter.
void bare(benchmark::State& state, const std::string& cmd) {
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("bare start failed");
}
// -I isolates python from the environment and user packages, and -B stops it writing bytecode
// files.
void BM_BarePython(benchmark::State& s) { bare(s, std::string(drav::test::kPython3) + " -I -B -c pass"); }
void BM_BareNode(benchmark::State& s) { bare(s, "node -e 0"); }
// Wall time for all four, because time spent in a child process does not show in this process's
// CPU time.
BENCHMARK(BM_PythonChecker)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_BarePython)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_NodeChecker)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_BareNode)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
