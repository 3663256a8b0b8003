// The command palette's ranking on a large working folder: 22 commands, 30 conversations, 200
// Drive objects and 100,000 or 400,000 file paths. A cold frame types a query one character a
// frame; an unchanged frame ranks again with nothing changed. Beside them, in the same run: the
// literal uncached ranking (whose hit list must be the same), `fzy -e` and `fzf --filter` over
// the same paths.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "palette/filter.h"
#include "palette/palette_state.h"

namespace {
namespace fs = std::filesystem;
using drav::app::PaletteState;

constexpr const char* kQueries[] = {"s", "mod", "mod7file"};

PaletteState make_state(std::size_t paths) {
  PaletteState s;
  static const char* kWords[] = {"render", "module", "parser", "config", "client", "server", "widget", "store"};
  for (std::size_t i = 0; i < paths; ++i) {
    s.files.push_back("src/" + std::string(kWords[i % 8]) + "_" + std::to_string(i % 97) + "/mod" +
                      std::to_string(i % 13) + "/file_" + std::to_string(i) + (i % 3 ? ".cpp" : ".h"));
  }
  for (int i = 0; i < 30; ++i) {
    drav::pane::ConversationListEntry e;
    e.id = "c" + std::to_string(i);
    e.title = "Conversation about the " + std::string(kWords[i % 8]) + " " + std::to_string(i);
    s.conversations.push_back(std::move(e));
  }
  for (int i = 0; i < 200; ++i)
  {
    const std::string name = std::string(kWords[i % 8]) + "_task_" + std::to_string(i);
    s.drive_objects.push_back({fs::path("/drive/Personal") / (name + ".workflow.json"), name, "workflow"});
  }
  s.folder = "/work";
  ++s.generation;
  return s;
}

PaletteState& state_for(std::size_t paths) {
  static PaletteState small = make_state(100'000);
  static PaletteState large = make_state(400'000);
  return paths == 100'000 ? small : large;
}

fs::path list_file(std::size_t paths) {
  const fs::path f = fs::temp_directory_path() / ("drav-palette-bench-" + std::to_string(getpid()) + "-" +
                                                  std::to_string(paths) + ".txt");
  if (!fs::exists(f)) {
    std::ofstream out(f);
    for (const auto& p : state_for(paths).files) out << p << '\n';
  }
  return f;
}

// One cold typing run: the cache starts empty and each frame adds one character.
void BM_ColdTyping(benchmark::State& state) {
  PaletteState& s = state_for(std::size_t(state.range(0)));
  const std::string q = kQueries[state.range(1)];
  for (auto _ : state) {
    s.cache = {};
    for (std::size_t n = 1; n <= q.size(); ++n) {
      s.query = q.substr(0, n);
      benchmark::DoNotOptimize(drav::app::palette_hits(s).size());
    }
  }
  // The time of one frame is the run's time divided by this.
  state.counters["frames"] = double(q.size());
}
BENCHMARK(BM_ColdTyping)
    ->ArgsProduct({{100'000, 400'000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_UnchangedFrame(benchmark::State& state) {
  PaletteState& s = state_for(std::size_t(state.range(0)));
  s.query = kQueries[state.range(1)];
  s.cache = {};
  (void)drav::app::palette_hits(s);
  for (auto _ : state) benchmark::DoNotOptimize(drav::app::palette_hits(s).size());
}
BENCHMARK(BM_UnchangedFrame)->ArgsProduct({{100'000, 400'000}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);

// The comparator: every frame ranks everything again.
void BM_LiteralRanking(benchmark::State& state) {
  PaletteState& s = state_for(std::size_t(state.range(0)));
  s.query = kQueries[state.range(1)];
  s.cache = {};
  if (drav::app::rank_palette_items(s) != drav::app::palette_hits(s)) {
    state.SkipWithError("the cached hits differ from the literal ranking");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(drav::app::rank_palette_items(s).size());
}
BENCHMARK(BM_LiteralRanking)
    ->ArgsProduct({{100'000, 400'000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void run_child(benchmark::State& state, const char* tool) {
  const fs::path f = list_file(std::size_t(state.range(0)));
  const std::string q = kQueries[state.range(1)];
  const std::string cmd = std::string(tool) == "fzy" ? "fzy -e '" + q + "' < '" + f.string() + "' > /dev/null"
                                                     : "fzf --filter '" + q + "' < '" + f.string() + "' > /dev/null";
  if (std::system((std::string("command -v ") + tool + " >/dev/null").c_str()) != 0) {
    state.SkipWithError("not installed: run scripts/install-deps");
    return;
  }
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("the child failed");
}
void BM_Fzy(benchmark::State& state) { run_child(state, "fzy"); }
void BM_Fzf(benchmark::State& state) { run_child(state, "fzf"); }
BENCHMARK(BM_Fzy)->ArgsProduct({{100'000, 400'000}, {0, 1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Fzf)->ArgsProduct({{100'000, 400'000}, {0, 1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
BENCHMARK_MAIN();
