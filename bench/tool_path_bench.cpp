// The tool guards' path checks on a path of five million parts ("src/.." over and over, then
// a file), beside one pass of memchr over the same text: the checks must stay within a small
// multiple of reading the text once (the goal is one second for the whole judgement).
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "agent/relay_client/guards/readonly.h"
#include "agent/relay_client/guards/secret_guard.h"
#include "agent/relay_client/guards/tool_path.h"

namespace {

namespace fs = std::filesystem;

const fs::path& project() {
  static const fs::path p = [] {
    const fs::path dir = fs::temp_directory_path() / ("drav-tool-path-bench-" + std::to_string(::getpid())) / "proj";
    fs::create_directories(dir / "src");
    return dir;
  }();
  return p;
}

const std::string& huge_path() {
  static const std::string p = [] {
    std::string out;
    for (int i = 0; i < 2'500'000; ++i) out += "src/../";
    return out + "new.txt";
  }();
  return p;
}

void BM_FiveMillionPartPathJudged(benchmark::State& state) {
  const nlohmann::ordered_json args{{"path", huge_path()}};
  for (auto _ : state) {
    benchmark::DoNotOptimize(drav::relay::control_character_refusal(args));
    benchmark::DoNotOptimize(drav::relay::outside_project_target("write_file", args, project()));
    benchmark::DoNotOptimize(drav::relay::check_read_secret_path(args, project().string()));
    benchmark::DoNotOptimize(drav::relay::tool_path_args(args, project(), project()));
  }
}
BENCHMARK(BM_FiveMillionPartPathJudged)->Unit(benchmark::kMillisecond)->Iterations(3);

// Each check alone: 0 the control characters, 1 the change tools' project boundary, 2 the
// secret read, 3 a review tree.
void BM_FiveMillionPartPathOneCheck(benchmark::State& state) {
  const nlohmann::ordered_json args{{"path", huge_path()}};
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0: benchmark::DoNotOptimize(drav::relay::control_character_refusal(args)); break;
      case 1: benchmark::DoNotOptimize(drav::relay::outside_project_target("write_file", args, project())); break;
      case 2: benchmark::DoNotOptimize(drav::relay::check_read_secret_path(args, project().string())); break;
      default: benchmark::DoNotOptimize(drav::relay::tool_path_args(args, project(), project())); break;
    }
  }
}
BENCHMARK(BM_FiveMillionPartPathOneCheck)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MemchrOverTheSamePath(benchmark::State& state) {
  const std::string& p = huge_path();
  for (auto _ : state) benchmark::DoNotOptimize(std::memchr(p.data(), '\0', p.size()));
}
BENCHMARK(BM_MemchrOverTheSamePath)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
