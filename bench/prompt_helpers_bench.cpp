// The prompt helpers beside plain tools doing the same work: the shell history load (20 MB of
// bash and 5 MB of zsh history) beside `tac | awk | head`; path completion in a folder of
// 20,000 entries beside a bare readdir loop, and its cache hit; the folder picker's listing of
// 10,000 subfolders beside `find -maxdepth 1 -type d`; one headless frame of the chip bar with
// every chip and the branch picker open on 2,000 branches beside the toolkit's demo window.
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <imgui.h>

#include "chips/bar.h"
#include "chips/dir_picker.h"
#include "chips/suggest.h"
#include "drav/core/file_read.h"
#include "support/ui_harness.h"

namespace {

namespace fs = std::filesystem;

// Measures prompt helpers and their comparators on generated data. The history, completion and
// folder benchmarks share one tree on disk, made by the first call to fixture() ahead of the timed
// loop and removed at exit; the two drawing benchmarks never touch it. The shell comparators go
// through run_child, so their times include starting the shell and its tools. Both sides of the
// history comparison read the files again on each iteration.
struct Fixture {
  // Members are initialised in declaration order and the other paths are built from dir, so it has
  // to stay first.
  fs::path dir = fs::temp_directory_path() / ("drav-helpers-bench-" + std::to_string(::getpid()));
  fs::path bash = dir / ".bash_history", zsh = dir / ".zsh_history";
  fs::path files = dir / "files", folders = dir / "folders";
  Fixture() {
    fs::create_directories(files);
    fs::create_directories(folders);
    std::ofstream b(bash), z(zsh);
    std::size_t n = 0;
    // The loop counts bytes, so the file ends with the first whole line at or past 20 MiB. At
    // about 48 bytes a line that is some 438,000 lines over 50,000 messages, so each message turns
    // up eight or nine times.
    for (std::size_t i = 0; n < 20u << 20; ++i) {
      const std::string line = "git commit -m 'change number " + std::to_string(i % 50000) + "' --no-verify\n";
      b << line;
      n += line.size();
    }
    n = 0;
    for (std::size_t i = 0; n < 5u << 20; ++i) {
      // Commands repeat while the raw lines differ: i = 0 and i = 30000 both give "make -j8
      // target0", stamped 170000 and 1700030000.
      const std::string line = ": 17000" + std::to_string(i % 100000) + ":0;make -j8 target" + std::to_string(i % 30000) + "\n";
      z << line;
      n += line.size();
    }
    for (int i = 0; i < 20000; ++i) std::ofstream(files / ("entry" + std::to_string(i) + ".txt")) << "x";
    for (int i = 0; i < 10000; ++i) fs::create_directory(folders / ("sub" + std::to_string(i)));
  }
  ~Fixture() { fs::remove_all(dir); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void run_child(const std::string& line) {
  // Stops the run, since a child that failed early would otherwise be timed as a quick success.
  // For a pipeline the shell reports the status of its last command.
  if (std::system(line.c_str()) != 0) std::abort();
}

void BM_LoadShellHistory(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    std::vector<std::string> all;
    // The zsh file goes first, in the same order as `cat` joins the two in the comparator.
    for (const fs::path& p : {f.zsh, f.bash}) {
      auto lines = drav::chips::parse_shell_history(*drav::core::read_whole_file(p));
      all.insert(all.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
    }
    const drav::chips::ShellHistory h(drav::chips::newest_unique_history(std::move(all)));
    benchmark::DoNotOptimize(h.entries().size());
  }
}
BENCHMARK(BM_LoadShellHistory)->Unit(benchmark::kMillisecond);

void BM_TacAwkHead(benchmark::State& state) {
  const Fixture& f = fixture();
  // awk prints a line only the first time it meets it, and since tac has reversed the input that
  // is the newest copy: A, B, A comes out as A, B.
  const std::string line = "cat '" + f.zsh.string() + "' '" + f.bash.string() +
                           "' | tac | awk '!s[$0]++' | head -n 8000 > /dev/null";
  for (auto _ : state) run_child(line);
}
BENCHMARK(BM_TacAwkHead)->Unit(benchmark::kMillisecond);

// Calls the computation directly, with no cache in between. Eleven names fit the typed text:
// entry1999.txt, and entry19990.txt to entry19999.txt.
void BM_CompletionMiss(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state)
    benchmark::DoNotOptimize(drav::chips::compute_prompt_suggestion(f.files, "cat entry1999", false));
}
BENCHMARK(BM_CompletionMiss)->Unit(benchmark::kMillisecond);

void BM_ReaddirLoop(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    DIR* d = ::opendir(f.files.c_str());
    std::size_t n = 0;
    while (dirent* e = ::readdir(d)) n += std::string_view(e->d_name).starts_with("entry1999");
    ::closedir(d);
    // Handing over the count, eleven here, keeps the compiler from dropping the name comparison.
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_ReaddirLoop)->Unit(benchmark::kMillisecond);

void BM_CompletionCacheHit(benchmark::State& state) {
  drav::chips::SuggestionCache cache;
  // The answer is planted by hand under the same text and folder string that the loop looks up, so
  // no listing is needed first.
  drav::chips::cache_prompt_suggestion(cache, {"cat entry1999", fixture().files.string()}, "cat entry19990.txt");
  const std::string folder = fixture().files.string();
  for (auto _ : state) benchmark::DoNotOptimize(drav::chips::cached_prompt_suggestion(cache, "cat entry1999", folder));
}
BENCHMARK(BM_CompletionCacheHit);

void BM_ListSubfolders(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(drav::chips::list_subfolders(f.folders));
}
BENCHMARK(BM_ListSubfolders)->Unit(benchmark::kMillisecond);

void BM_FindMaxdepth(benchmark::State& state) {
  // find prints the starting folder too, so it writes 10,001 lines.
  const std::string line = "find '" + fixture().folders.string() + "' -maxdepth 1 -type d > /dev/null";
  for (auto _ : state) run_child(line);
}
BENCHMARK(BM_FindMaxdepth)->Unit(benchmark::kMillisecond);

void BM_ChipBarFrame(benchmark::State& state) {
  drav::test::UiHarness ui(drav::test::HarnessOptions{.width = 1280, .height = 800});
  drav::agent::ToolchainInfo facts;
  facts.node = drav::agent::NodeInfo{"v20.11.1", {"v22.3.0", "v20.11.1", "v18.19.0"}};
  facts.python = drav::agent::PythonInfo{"3.11.2", "/usr/bin/python3", std::string("/home/dana/proj/.venv")};
  facts.rust = drav::agent::RustInfo{"1.75.0", {"nightly-x86_64-unknown-linux-gnu", "stable-x86_64-unknown-linux-gnu"},
                                     "stable-x86_64-unknown-linux-gnu"};
  facts.go = drav::agent::GoInfo{"1.22.1", "/usr/local/go/bin/go"};
  drav::agent::BranchInfo git{"main", 12, {}};
  for (int i = 0; i < 2000; ++i) git.branches.push_back("feature/topic-" + std::to_string(i));
  git.branches.push_back("main");
  // Moved in only after all 2,001 branch names have been added.
  facts.branch = std::move(git);
  const std::filesystem::path folder = "/home/dana/proj";
  drav::chips::ChipBarMemory memory;
  // memory outlives the frames, so the picker is set open once and no click has to be simulated.
  memory.open_picker = drav::chips::OpenPicker::Git;
  const auto frame = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1280, 800));
    ImGui::Begin("bench_pane", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImGui::SetCursorScreenPos(ImVec2(20, 760));
    benchmark::DoNotOptimize(drav::chips::draw_chip_bar({"~/proj", facts, folder, memory, 7}));
    ImGui::End();
  };
  // Fonts baked and the picker's content height remembered before timing starts.
  ui.run_bare(4, frame);
  for (auto _ : state) ui.run_bare(1, frame);
  // Checked after the loop so that it adds nothing to the timing. With the picker closed, some
  // frames would have lacked the branch list and the figure would describe a lighter frame.
  if (memory.open_picker != drav::chips::OpenPicker::Git) state.SkipWithError("the branch picker closed during the run");
}
BENCHMARK(BM_ChipBarFrame)->Unit(benchmark::kMicrosecond);

void BM_DemoWindowFrame(benchmark::State& state) {
  drav::test::UiHarness ui(drav::test::HarnessOptions{.width = 1280, .height = 800});
  ui.run_bare(3, [] { ImGui::ShowDemoWindow(); });
  for (auto _ : state) ui.run_bare(1, [] { ImGui::ShowDemoWindow(); });
}
BENCHMARK(BM_DemoWindowFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
