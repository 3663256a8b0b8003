// The block list of a pane holding 5,000 finished blocks of 200 coloured lines, drawn in the
// headless harness beside a list-clipper floor drawing the same lines as plain text; a running
// 1 MB block taking new output beside rebuilding its lines; an open regex filter over a 1 MB
// block beside a bare PCRE2 scan; and the selection copy of every block beside joining the
// outputs.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "block_view/block_list.h"
#include "pane/block_card_actions.h"
#include "block_view/select/copy.h"
#include "drav/core/regex.h"
#include "pane/pane.h"
#include "support/ui_harness.h"

namespace {

using drav::shell::CommandBlock;

const char* kColours[] = {"\x1b[31m", "\x1b[32m", "\x1b[1;34m", "\x1b[0m", "\x1b[38;5;208m", "\x1b[33m"};

std::string coloured_output(int lines, int seed) {
  std::string out;
  for (int i = 0; i < lines; ++i) {
    const int k = (i + seed) % 6;
    out += kColours[k];
    out += "src/module_" + std::to_string(i) + ".cpp";
    out += "\x1b[0m: line ";
    out += std::to_string(i * 7 + seed);
    out += k == 1 ? " error: value out of range" : " compiled without warnings";
    out += '\n';
  }
  return out;
}

CommandBlock finished_block(std::uint64_t id, std::string output) {
  auto b = drav::shell::block_new(id, "make -j8 target_" + std::to_string(id), "/tmp/project");
  drav::shell::block_append_output(b, output);
  drav::shell::block_finish(b, id % 7 == 0 ? 2 : 0);
  return b;
}

long rss_kib() {
  std::ifstream in("/proc/self/status");
  std::string key;
  long value = 0;
  while (in >> key) {
    if (key == "VmRSS:") {
      in >> value;
      return value;
    }
    in.ignore(1 << 20, '\n');
  }
  return 0;
}

struct BigPane {
  drav::pane::Pane pane;
  std::size_t raw_bytes = 0;
  long rss_delta_kib = 0;
  BigPane() {
    const long before = rss_kib();
    for (std::uint64_t id = 0; id < 5000; ++id) {
      pane.blocks.push_back(finished_block(id, coloured_output(200, static_cast<int>(id))));
      raw_bytes += pane.blocks.back().output.size();
    }
    rss_delta_kib = rss_kib() - before;
  }
};

BigPane& big_pane() {
  static BigPane p;
  return p;
}

// One frame of a scroll area the size of a pane's output, scrolled to a fraction of its range.
template <class Draw>
void scrolled_frames(benchmark::State& state, float fraction, Draw&& draw) {
  drav::test::UiHarness ui;
  auto frame = [&] {
    ImGui::BeginChild("output", ImVec2(1200, 700));
    draw();
    ImGui::SetScrollY(ImGui::GetScrollMaxY() * fraction);
    ImGui::EndChild();
  };
  ui.run(6, frame);  // heights and scroll settle
  for (auto _ : state) ui.run(1, frame);
}

void BM_BlockList5000(benchmark::State& state) {
  auto& big = big_pane();
  const float fraction = static_cast<float>(state.range(0)) / 100.0f;
  scrolled_frames(state, fraction, [&] { drav::pane::draw_pane_block_list(big.pane, drav::ui::rgb(129, 147, 255)); });
  state.counters["raw_output_MB"] = static_cast<double>(big.raw_bytes) / 1e6;
  state.counters["rss_of_blocks_MB"] = static_cast<double>(big.rss_delta_kib) / 1024.0;
}
BENCHMARK(BM_BlockList5000)->Arg(100)->Arg(50)->Unit(benchmark::kMillisecond);

// The floor: the same lines as plain text through the toolkit's list clipper.
void BM_ClipperFloor5000(benchmark::State& state) {
  auto& big = big_pane();
  std::vector<std::string_view> lines;
  for (const auto& b : big.pane.blocks)
    for (std::size_t i = 0; i < b.lines->size(); ++i) lines.push_back(b.lines->text(i));
  const float fraction = static_cast<float>(state.range(0)) / 100.0f;
  scrolled_frames(state, fraction, [&] {
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(lines.size()));
    while (clipper.Step())
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) ImGui::TextUnformatted(lines[i].data(), lines[i].data() + lines[i].size());
  });
}
BENCHMARK(BM_ClipperFloor5000)->Arg(100)->Arg(50)->Unit(benchmark::kMillisecond);

// A running block near 1 MB beside one of 1 KB: each frame appends one chunk of output and
// draws the list; a frame should cost the same at either size.
void BM_RunningBlockFrame(benchmark::State& state) {
  drav::pane::Pane pane;
  const std::string base = coloured_output(15000, 1).substr(0, std::size_t(state.range(0)));
  const std::size_t limit = std::min(drav::shell::kBlockOutputCap, base.size() + 100'000);
  const std::string chunk = coloured_output(40, 3);
  auto reset = [&] {
    pane.blocks.clear();
    pane.blocks.push_back(drav::shell::block_new(1, "make", "/tmp"));
    drav::shell::block_append_output(pane.blocks.back(), base);
  };
  reset();
  drav::test::UiHarness ui;
  auto frame = [&] {
    ImGui::BeginChild("output", ImVec2(1200, 700));
    drav::pane::draw_pane_block_list(pane, drav::ui::rgb(129, 147, 255));
    ImGui::SetScrollY(ImGui::GetScrollMaxY());
    ImGui::EndChild();
  };
  ui.run(4, frame);
  for (auto _ : state) {
    if (pane.blocks.back().output.size() + chunk.size() >= limit) {
      state.PauseTiming();
      reset();
      ui.run(2, frame);
      state.ResumeTiming();
    }
    drav::shell::block_append_output(pane.blocks.back(), chunk);
    ui.run(1, frame);
  }
}
BENCHMARK(BM_RunningBlockFrame)->Arg(1'000)->Arg(900'000)->Unit(benchmark::kMillisecond);

void BM_AnsiToLinesRebuild1MB(benchmark::State& state) {
  const std::string text = coloured_output(15000, 1).substr(0, 1'000'000);
  for (auto _ : state) benchmark::DoNotOptimize(drav::shell::ansi_to_lines(text));
}
BENCHMARK(BM_AnsiToLinesRebuild1MB)->Unit(benchmark::kMillisecond);

// An open regex filter on a finished 1 MB block; the text alternates so every frame counts
// and filters afresh.
void BM_RegexFilterFrame1MB(benchmark::State& state) {
  drav::pane::Pane pane;
  pane.blocks.push_back(finished_block(1, coloured_output(17000, 2).substr(0, 1'000'000)));
  pane.block_filters[1] = drav::block_view::BlockFilter{"err.r|value", true, false, false};
  drav::test::UiHarness ui;
  bool flip = false;
  auto frame = [&] {
    pane.block_filters[1].text = flip ? "err.r|value" : "erro[r]|valu";
    flip = !flip;
    ImGui::BeginChild("output", ImVec2(1200, 700));
    drav::pane::draw_pane_block_list(pane, drav::ui::rgb(129, 147, 255));
    ImGui::EndChild();
  };
  ui.run(3, frame);
  for (auto _ : state) ui.run(1, frame);
}
BENCHMARK(BM_RegexFilterFrame1MB)->Unit(benchmark::kMillisecond);

void BM_Pcre2Scan1MB(benchmark::State& state) {
  const auto lines = drav::shell::ansi_to_lines(coloured_output(17000, 2).substr(0, 1'000'000));
  auto re = drav::core::Regex::compile("err.r|value", drav::core::RegexOptions{.caseless = true});
  for (auto _ : state) {
    std::size_t n = 0;
    for (const auto& l : lines) n += re->is_match(l.text) ? 1 : 0;
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_Pcre2Scan1MB)->Unit(benchmark::kMillisecond);

void BM_SelectionCopyAll(benchmark::State& state) {
  auto& big = big_pane();
  const drav::block_view::TextPosition start{0, std::nullopt, 0}, end{4999, 199, 1000};
  for (auto _ : state)
    benchmark::DoNotOptimize(drav::block_view::selection_copy_text(big.pane.blocks, {}, start, end));
}
BENCHMARK(BM_SelectionCopyAll)->Unit(benchmark::kMillisecond);

void BM_JoinOutputs(benchmark::State& state) {
  auto& big = big_pane();
  for (auto _ : state) {
    std::string all;
    for (const auto& b : big.pane.blocks) all += b.output;
    benchmark::DoNotOptimize(all);
  }
}
BENCHMARK(BM_JoinOutputs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
