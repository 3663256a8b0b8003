// One headless Drive tab frame over 2,000 objects in 50 folders, every folder open and a hover
// card shown (the tab lists, sorts and reads from disk each frame), beside the same frame drawn
// over rows listed in advance, without any listing.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "agent/drive/drive_records.h"
#include "support/ui_harness.h"
#include "tools/drive.h"
#include "tools/mod.h"

namespace {

namespace fs = std::filesystem;

const fs::path& tree() {
  static const fs::path root = [] {
    std::string t = (fs::temp_directory_path() / "drive-tab-bench-XXXXXX").string();
    const fs::path r = mkdtemp(t.data());
    constexpr const char* kSuffixes[] = {".workflow.json", ".prompt.json", ".notebook.md", ".env.json", ".rules.md"};
    int n = 0;
    for (int f = 0; f < 50; ++f) {
      const fs::path dir = r / "Personal" / ("Folder " + std::to_string(f));
      fs::create_directories(dir);
      for (int i = 0; i < 40; ++i, ++n) {
        const fs::path file = dir / ("Object " + std::to_string(n) + kSuffixes[n % 5]);
        if (n % 5 == 0)
          (void)drav::agent::write_workflow(file, {"Object", "", "make deploy ENV={env} TARGET={target}"});
        else
          std::ofstream(file) << "# note\n";
      }
    }
    std::atexit([] { fs::remove_all(tree()); });
    return r;
  }();
  return root;
}

drav::tools::ToolsPanel open_panel() {
  drav::tools::ToolsPanel panel;
  panel.drive.root = tree();
  for (int f = 0; f < 50; ++f) panel.drive.open_folders.insert(tree() / "Personal" / ("Folder " + std::to_string(f)));
  return panel;
}

// The pointer rests on the first workflow row (the tenth row down), so its hover card shows.
void run(benchmark::State& state, bool listed) {
  drav::test::UiHarness ui(drav::test::HarnessOptions{.width = 1280, .height = 800});
  drav::tools::ToolsPanel panel = open_panel();
  const auto rows = drav::tools::drive_tree_rows(panel.drive);
  const drav::ui::Rect body{{0, 0}, {320, 800}};
  ui.move_mouse(100, 60 + 24 * 1 + 12);
  auto frame = [&] {
    if (listed) (void)drav::tools::show_drive_tab(panel, body, rows);
    else (void)drav::tools::show_drive_tab(panel, body);
  };
  ui.run(3, frame);
  for (auto _ : state) ui.run(1, frame);
  state.counters["rows"] = double(rows.size());
}

void BM_DriveTabFrame(benchmark::State& state) { run(state, false); }
void BM_DriveTabFrameListedInAdvance(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_DriveTabFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DriveTabFrameListedInAdvance)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
