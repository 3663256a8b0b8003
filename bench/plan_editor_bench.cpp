// Headless frames of a 500-block plan in the block editor: idle, and with one typed character,
// beside one toolkit multi-line input frame over the whole Markdown.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <string>
#include <vector>

#include "agent/ui/plan_editor/plan_editor.h"
#include "drav/ui/text_layout.h"
#include "support/counted_new.h"
#include "support/ui_harness.h"

namespace {

using namespace drav::agent;

// Builds one Markdown plan and times UI frames that show it, in the block editor and in a plain
// text box of the same size. Each of the 100 steps adds a heading, a paragraph, a checkbox, a list
// item and a code fence, which makes the 500 blocks. Each case runs a few untimed frames first, so
// that first-frame work stays out of the loop. Edits flow from the editor's result back into the
// case's own copy of the text, and the shared plan stays unchanged.
const std::string& plan_text() {
  static const std::string text = [] {
    std::string s;
    for (int i = 0; i < 100; ++i) {
      s += "## Step " + std::to_string(i) + "\n\n";
      s += "Keep the **parser** spans and `tokens` in [order](https://x.example) for step " + std::to_string(i);
      s += ".\n\n";
      s += "- [ ] write the test\n- item with _emphasis_\n\n";
      s += "```sh\nmake check\n```\n\n";
    }
    return s;
  }();
  return text;
}

// The editor returns Markdown only when it has some to hand back. Moving it into md is what lets
// the next frame start from the edited text.
void draw(PlanEditorState& state, std::string& md) {
  ImGui::SetCursorScreenPos(ImVec2(10, 10));
  ImGui::BeginChild("plan", ImVec2(600, 780), false);
  PlanEditResult r = draw_plan_editor(state, md, true, 1, nullptr);
  ImGui::EndChild();
  if (r.markdown) md = std::move(*r.markdown);
}

void BM_PlanEditorIdleFrame(benchmark::State& state) {
  drav::test::UiHarness h;
  PlanEditorState editor;
  std::string md = plan_text();
  h.run(5, [&] { draw(editor, md); });
  const auto before = drav::ui::layout_cache_stats();
  long allocations = 0;
  // Only the allocations made inside draw are counted, not those of the harness around it. This
  // count and the relayouts are totals over the whole run, while the cache hits are divided by the
  // iterations.
  for (auto _ : state) h.run(1, [&] { allocations += drav::test::allocations_in([&] { draw(editor, md); }); });
  const auto after = drav::ui::layout_cache_stats();
  state.counters["blocks"] = double(editor.blocks.size());
  state.counters["allocations"] = double(allocations);
  state.counters["relayouts"] = double(after.misses - before.misses);
  state.counters["cache_hits_per_frame"] = double(after.hits - before.hits) / double(state.iterations());
}
BENCHMARK(BM_PlanEditorIdleFrame)->Unit(benchmark::kMillisecond);

void BM_PlanEditorTypedCharacter(benchmark::State& state) {
  drav::test::UiHarness h;
  PlanEditorState editor;
  std::string md = plan_text();
  h.run(3, [&] { draw(editor, md); });
  // The frames above must come first, because drawing is what fills editor.blocks. Index 1 is the
  // paragraph after the first heading, and the three frames below let the request take effect
  // before any typing is timed.
  editor.focus_request = PlanFocusRequest{editor.blocks[1].id, 3, 3};
  h.run(3, [&] { draw(editor, md); });
  for (auto _ : state) {
    h.type_text("x");
    h.run(1, [&] { draw(editor, md); });
  }
  state.counters["blocks"] = double(editor.blocks.size());
}
BENCHMARK(BM_PlanEditorTypedCharacter)->Unit(benchmark::kMillisecond);

void BM_ToolkitMultilineOverTheMarkdown(benchmark::State& state) {
  drav::test::UiHarness h;
  static std::vector<char> buf;
  buf.assign(plan_text().begin(), plan_text().end());
  // The zero bytes end the string for the toolkit and leave spare room in its fixed-size buffer.
  buf.resize(buf.size() + 4096, '\0');
  auto frame = [&] {
    ImGui::SetCursorScreenPos(ImVec2(10, 10));
    ImGui::InputTextMultiline("##plan", buf.data(), buf.size(), ImVec2(600, 780));
  };
  h.run(5, frame);
  for (auto _ : state) h.run(1, frame);
}
BENCHMARK(BM_ToolkitMultilineOverTheMarkdown)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
