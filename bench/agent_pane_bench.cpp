// Headless frames of the agent pane over a generated 5,000-item conversation: the whole frame,
// the pane's own work without drawing (grouping, cache key, follow, layout), and beside them
// the toolkit's demo window in the same context. Then a restored 1,000-message conversation
// whose replies hold code blocks, lists and links: its first frame and a steady one.
// Goal: the restored conversation's first frame <= 16 ms.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <filesystem>
#include <string>

#include "agent/agent_session.h"
#include "agent/ui/agent_pane.h"
#include "agent/ui/transcript/transcript_rules.h"
#include "agent/ui/pane_layout.h"
#include "agent/ui/transcript/transcript_rules.h"
#include "support/counted_new.h"
#include "recording_reporter.h"
#include "support/ui_harness.h"
#include "target_line.h"

namespace {

using namespace drav::agent;

AgentSession& conversation() {
  static AgentSession s = [] {
    AgentSession a;
    a.conversation_title = "A long conversation";
    for (int i = 0; i < 5000; ++i) {
      switch (i % 4) {
        case 0: a.items.push_back(ChatItem::user("Question number " + std::to_string(i))); break;
        case 1: {
          chat::Tool t;
          t.title = "Read src/file_" + std::to_string(i) + ".cpp";
          t.status = ToolStatus::Ok;
          a.items.push_back(ChatItem(t));
          break;
        }
        case 2: a.items.push_back(ChatItem(chat::Tool{"grep", "", ToolStatus::Ok, "", std::nullopt})); break;
        default:
          a.items.push_back(ChatItem(chat::Assistant{"An answer that wraps over a few lines of the transcript, " +
                                                         std::string(120, 'x') + " end " + std::to_string(i),
                                                     "", true}));
      }
    }
    return a;
  }();
  return s;
}

void BM_AgentPaneFrame(benchmark::State& state) {
  drav::test::UiHarness h;
  AgentSession& s = conversation();
  const drav::ui::Rect r{{0, 0}, {1280, 800}};
  const AgentPaneInput idle;
  const std::filesystem::path folder = "/tmp";
  // Only the pane's own call is counted, not the toolkit's frame around it.
  auto frame = [&] {
    drav::test::count_allocations(true);
    draw_agent_pane(s, r, folder, std::nullopt, true, {}, idle);
    drav::test::count_allocations(false);
  };
  // The first frames of a fresh context still add glyphs to the font atlas.
  h.run(10, frame);
  const long before = drav::test::allocations();
  std::int64_t frames = 0;
  for (auto _ : state) {
    h.run(1, frame);
    ++frames;
  }
  state.counters["allocs_per_frame"] =
      frames ? double(drav::test::allocations() - before) / double(frames) : 0.0;
}
BENCHMARK(BM_AgentPaneFrame)->Unit(benchmark::kMillisecond);

void BM_AgentPaneOwnWork(benchmark::State& state) {
  AgentSession& s = conversation();
  std::vector<TranscriptGroup> groups;
  for (auto _ : state) {
    group_transcript(s.items, groups);
    refresh_height_cache(s.height_cache, s.items.size(), 1248.0f);
    TranscriptFollow f = s.follow;
    DragFacts d;
    track_selection_drag(f, d, {{0, 36}, {1280, 600}}, false);
    follow_after_pass(f, true, 90000.0f, 560.0f, 89440.0f);
    VerticalFacts v;
    benchmark::DoNotOptimize(pane_columns({{0, 0}, {1280, 800}}, false, 0, false));
    benchmark::DoNotOptimize(vertical_layout({{0, 0}, {1280, 800}}, 800, v));
    benchmark::DoNotOptimize(groups.data());
  }
}
BENCHMARK(BM_AgentPaneOwnWork)->Unit(benchmark::kMillisecond);

// 500 questions and 500 replies of a few hundred bytes to a few kilobytes each.
const std::vector<ChatItem>& restored_items() {
  static const std::vector<ChatItem> items = [] {
    std::vector<ChatItem> out;
    for (int i = 0; i < 500; ++i) {
      out.push_back(ChatItem::user("How does part " + std::to_string(i) + " of the build work?"));
      std::string reply = "Part " + std::to_string(i) + " works in **three steps**, see [the notes](https://example.com/n/" +
                          std::to_string(i) + ") and `src/part_" + std::to_string(i) + ".cpp`:\n\n";
      reply += "1. it reads the inputs\n2. it builds the graph\n   - sorted by name\n   - without cycles\n3. it writes the files\n\n";
      reply += "```cpp\nint part_" + std::to_string(i) + "(const Graph& g) {\n";
      for (int l = 0; l < 4 + i % 12; ++l) reply += "  if (g.has(" + std::to_string(l) + ")) return visit(g, " + std::to_string(l) + ");\n";
      reply += "  return 0;\n}\n```\n\nThat is the whole of it; the next part goes the same way with a few changes.\n";
      out.push_back(ChatItem(chat::Assistant{reply, "", true}));
    }
    return out;
  }();
  return items;
}

// One idle frame of a 1280 × 800 agent pane showing `s`.
void draw_idle_pane(AgentSession& s) {
  static const AgentPaneInput idle;
  draw_agent_pane(s, {{0, 0}, {1280, 800}}, "/tmp", std::nullopt, true, {}, idle);
}

void BM_RestoredConversationFirstFrame(benchmark::State& state) {
  drav::test::UiHarness h;
  {
    // Fonts baked and syntaxes loaded once per window, as any earlier frame would have.
    AgentSession warm;
    warm.items = {restored_items()[0], restored_items()[1]};
    h.run(3, [&] { draw_idle_pane(warm); });
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto s = std::make_unique<AgentSession>();
    s->conversation_title = "Restored";
    s->items = restored_items();
    state.ResumeTiming();
    h.run(1, [&] { draw_idle_pane(*s); });
    state.PauseTiming();
    s.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RestoredConversationFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_RestoredConversationSteadyFrame(benchmark::State& state) {
  drav::test::UiHarness h;
  AgentSession s;
  s.items = restored_items();
  auto frame = [&] { draw_idle_pane(s); };
  h.run(10, frame);
  for (auto _ : state) h.run(1, frame);
}
BENCHMARK(BM_RestoredConversationSteadyFrame)->Unit(benchmark::kMillisecond);

void BM_DemoWindow(benchmark::State& state) {
  drav::test::UiHarness h;
  auto frame = [] { ImGui::ShowDemoWindow(); };
  h.run(3, frame);
  for (auto _ : state) h.run(1, frame);
}
BENCHMARK(BM_DemoWindow)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  drav::bench::RecordingReporter runs;
  benchmark::RunSpecifiedBenchmarks(&runs);
  benchmark::Shutdown();
  const auto first = runs.ms("BM_RestoredConversationFirstFrame");
  if (!first) return 0;  // filtered out
  char figures[64];
  std::snprintf(figures, sizeof figures, "%.1f ms", *first);
  return drav::bench::report_target("restored 1,000-message conversation first frame <= 16 ms", *first <= 16, figures) ? 0 : 1;
}
