// Painting a 500×40 terminal screen into a toolkit draw list, headless, beside a naive
// painter that draws one text (and one background) per cell. The screen holds the recorded
// htop and `ls --color` captures. Target: 2 ms CPU per frame; the ratio is printed.
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <memory>
#include <string>

#include "drav/shell/pty_session.h"
#include "drav/shell/terminal.h"
#include "drav/ui/painter.h"
#include "drav/ui/widgets.h"
#include "pane/interactive/grid_paint.h"
#include "pane/interactive/interactive_view.h"
#include "support/ui_harness.h"
#include "support/test_dirs.h"

namespace {

constexpr std::uint16_t kCols = 500, kRows = 40;

std::string read_capture(const char* name) {
  std::string out;
  const std::string path = std::string(DRAV_SOURCE_DIR) + "/tests/fixtures/vt/" + name;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

// The recorded htop screen at the top, `ls --color` lines filling the rest; the screen is
// wider than either, so every row of both is repeated side by side once more at column 250.
std::shared_ptr<drav::shell::LockedTerminal> filled_screen() {
  auto t = std::make_shared<drav::shell::LockedTerminal>(kCols, kRows);
  drav::shell::Terminal scratch(kCols / 2, kRows);
  drav::shell::terminal_feed(scratch, read_capture("htop.bin"));
  const std::string ls = read_capture("ls_color.bin");
  drav::shell::terminal_feed(scratch, "\x1b[25;1H");
  for (int i = 0; i < 16; ++i) drav::shell::terminal_feed(scratch, ls + "\r\n");
  for (std::uint32_t r = 0; r < kRows; ++r)
    for (std::uint32_t c = 0; c < kCols; ++c) t->terminal.grid.at_mut(r, c) = scratch.grid.at(r, c % (kCols / 2));
  return t;
}

// One text per cell, one rectangle per coloured cell.
void naive_paint(drav::ui::Painter& p, const drav::shell::TerminalGrid& grid, drav::ui::Rect r,
                 const drav::pane::CellMetrics& m) {
  using namespace drav;
  p.push_clip(r);
  for (std::uint32_t row = 0; row < grid.rows; ++row) {
    for (std::uint32_t col = 0; col < grid.cols; ++col) {
      const shell::Cell& c = grid.at(row, col);
      const float x = r.min.x + 6 + m.cell_width * float(col), y = r.min.y + 4 + m.line_height * float(row);
      if (c.bg) p.rect({{x, y}, {x + m.cell_width, y + m.line_height}}, 0, pane::terminal_color(c.bg, {}), {});
      if (c.ch == U' ') continue;
      std::string text;
      shell::append_utf8(text, c.ch);
      const float w = ui::text_width(text, m.font);
      p.text({x + w * 0.5f, y + m.font.size * 0.5f}, text, m.font, pane::terminal_color(c.fg, pane::terminal_foreground()));
    }
  }
  p.pop_clip();
}

template <class Paint>
void paint_frames(benchmark::State& state, Paint paint) {
  drav::test::UiHarness ui(drav::test::HarnessOptions{.width = 4200, .height = 800});
  drav::pane::InteractiveSession inter;
  inter.session.terminal = filled_screen();
  ui.run(3, [&] {
    // Bake the cell font first.
    drav::ui::DrawListPainter warm(ImGui::GetWindowDrawList());
    paint(warm, inter, drav::pane::cell_metrics());
  });
  ui.run(1, [&] {
    const auto metrics = drav::pane::cell_metrics();
    ImDrawList list(ImGui::GetDrawListSharedData());
    std::size_t vertices = 0;
    for (auto _ : state) {
      list._ResetForNewFrame();
      list.PushClipRectFullScreen();
      list.PushTextureID(ImGui::GetIO().Fonts->TexID);
      drav::ui::DrawListPainter p(&list);
      paint(p, inter, metrics);
      vertices = std::size_t(list.VtxBuffer.Size);
      benchmark::DoNotOptimize(list.VtxBuffer.Data);
    }
    state.counters["vertices"] = double(vertices);
  });
  inter.session.terminal.reset();
}

const drav::ui::Rect kGrid{{0, 0}, {4100, 760}};

void BM_PaintTerminalGrid(benchmark::State& state) {
  paint_frames(state, [](drav::ui::Painter& p, drav::pane::InteractiveSession& inter, const drav::pane::CellMetrics& m) {
    drav::pane::paint_terminal_grid(m, inter.session, p, kGrid, true);
  });
}
BENCHMARK(BM_PaintTerminalGrid)->Unit(benchmark::kMicrosecond);

void BM_NaivePerCellPaint(benchmark::State& state) {
  paint_frames(state, [](drav::ui::Painter& p, drav::pane::InteractiveSession& inter, const drav::pane::CellMetrics& m) {
    std::lock_guard g(inter.session.terminal->lock);
    naive_paint(p, inter.session.terminal->terminal.grid, kGrid, m);
  });
}
BENCHMARK(BM_NaivePerCellPaint)->Unit(benchmark::kMicrosecond);

// Prints the ratio of the two after the run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.benchmark_name() == "BM_PaintTerminalGrid") ours_ = r.GetAdjustedCPUTime();
      if (r.benchmark_name() == "BM_NaivePerCellPaint") naive_ = r.GetAdjustedCPUTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (ours_ > 0 && naive_ > 0)
      std::printf("paint_terminal_grid: %.3f ms per frame (target 2 ms), naive per-cell painter %.1fx slower\n",
                  ours_ / 1000.0, naive_ / ours_);
  }

 private:
  double ours_ = 0, naive_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
