// Headless frames of the transcript over a generated 10,000-item conversation (prompts, 2 KB
// replies, tool blocks, 200-line shell outputs, notices): the steady frame at the bottom and in
// the middle beside a list clipper drawing the same visible lines with TextUnformatted (the
// floor); the measuring frame after a resize at 5,000 items; and a 20 KB reply streaming 200
// characters a frame beside the Markdown view alone on the same text.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "agent/ui/transcript/transcript_rules.h"
#include "agent/agent_session.h"
#include "agent/ui/agent_pane.h"
#include "agent/ui/markdown_view/markdown.h"
#include "agent/ui/transcript/transcript.h"
#include "agent/ui/transcript/transcript_rules.h"
#include "support/ui_harness.h"

namespace {

using namespace drav::agent;

std::string reply_text(int i) {
  std::string s = "Answer " + std::to_string(i) + ": ";
  while (s.size() < 2048) s += "the build writes the header twice and the second write races the compile step. ";
  return s;
}

std::vector<ChatItem> make_items(int n) {
  std::vector<ChatItem> items;
  std::string shell_out;
  for (int l = 0; l < 200; ++l) shell_out += "line " + std::to_string(l) + " of the command's output\n";
  for (int i = 0; items.size() < std::size_t(n); ++i) {
    items.push_back(ChatItem::user("Question number " + std::to_string(i)));
    for (int k = 0; k < 3; ++k) {
      chat::Tool t;
      t.title = "read_file";
      t.detail = "src/file_" + std::to_string(i) + "_" + std::to_string(k) + ".cpp";
      t.status = ToolStatus::Ok;
      items.push_back(ChatItem(t));
    }
    items.push_back(ChatItem(chat::Shell{"make -j8", shell_out, 0}));
    items.push_back(ChatItem::notice("✓ Step " + std::to_string(i) + " checked"));
    items.push_back(ChatItem(chat::Assistant{reply_text(i), "", true}));
  }
  items.resize(std::size_t(n), ChatItem::notice("end"));
  return items;
}

struct Rig {
  AgentSession s;
  std::vector<TranscriptGroup> groups;
  TranscriptRequests out;
  float content_h = 0;
  explicit Rig(int n) {
    s.items = make_items(n);
    group_transcript(s.items, groups);
  }
  // One frame of the column in a scroll area of w × 800 at the given offset (negative: bottom).
  void frame(float w, float offset) {
    ImGui::SetCursorScreenPos(ImVec2(0, 0));
    ImGui::BeginChild("tx_area", ImVec2(w, 800));
    refresh_height_cache(s.height_cache, s.items.size(), ImGui::GetContentRegionAvail().x);
    if (offset < 0) ImGui::SetScrollY(std::max(content_h - 800.0f, 0.0f));
    else ImGui::SetScrollY(offset);
    TranscriptPass pass;
    pass.blocks = groups;
    pass.visible = {{0, ImGui::GetScrollY()}, {w, ImGui::GetScrollY() + 800}};
    draw_transcript(s, pass, out);
    content_h = ImGui::GetCursorPosY();
    ImGui::EndChild();
  }
};

void BM_TranscriptSteadyBottom(benchmark::State& state) {
  drav::test::UiHarness h(drav::test::HarnessOptions{.width = 1280, .height = 800});
  static Rig rig(10000);
  h.run(6, [&] { rig.frame(1280, -1); });
  for (auto _ : state) h.run(1, [&] { rig.frame(1280, -1); });
}
BENCHMARK(BM_TranscriptSteadyBottom)->Unit(benchmark::kMillisecond);

void BM_TranscriptSteadyMiddle(benchmark::State& state) {
  drav::test::UiHarness h(drav::test::HarnessOptions{.width = 1280, .height = 800});
  static Rig rig(10000);
  h.run(6, [&] { rig.frame(1280, -1); });
  const float middle = rig.content_h / 2;
  h.run(4, [&] { rig.frame(1280, middle); });
  for (auto _ : state) h.run(1, [&] { rig.frame(1280, middle); });
}
BENCHMARK(BM_TranscriptSteadyMiddle)->Unit(benchmark::kMillisecond);

// The floor: the toolkit's clipper over as many lines as a screen of the transcript shows.
void BM_ClipperFloor(benchmark::State& state) {
  drav::test::UiHarness h(drav::test::HarnessOptions{.width = 1280, .height = 800});
  std::vector<std::string> lines;
  for (int i = 0; i < 200000; ++i) lines.push_back("line " + std::to_string(i) + " " + std::string(80, 'x'));
  auto frame = [&] {
    ImGui::SetCursorScreenPos(ImVec2(0, 0));
    ImGui::BeginChild("floor", ImVec2(1280, 800));
    ImGui::SetScrollY(ImGui::GetScrollMaxY() / 2);
    ImGuiListClipper clipper;
    clipper.Begin(int(lines.size()));
    while (clipper.Step())
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) ImGui::TextUnformatted(lines[std::size_t(i)].c_str());
    ImGui::EndChild();
  };
  h.run(6, frame);
  for (auto _ : state) h.run(1, frame);
}
BENCHMARK(BM_ClipperFloor)->Unit(benchmark::kMillisecond);

// A resize at 5,000 items: every block is measured once.
void BM_TranscriptMeasuringFrame5000(benchmark::State& state) {
  drav::test::UiHarness h(drav::test::HarnessOptions{.width = 1280, .height = 800});
  static Rig rig(5000);
  h.run(6, [&] { rig.frame(1200, -1); });
  bool wide = false;
  for (auto _ : state) {
    wide = !wide;
    h.run(1, [&] { rig.frame(wide ? 1210.0f : 1200.0f, -1); });
  }
}
BENCHMARK(BM_TranscriptMeasuringFrame5000)->Unit(benchmark::kMillisecond);

std::string streaming_text() {
  std::string s;
  while (s.size() < 20000) s += "The second write races the compile step, so the header is written through a rename. ";
  return s;
}

// A 20 KB reply that grows by 200 characters a frame, as the transcript draws it.
void BM_StreamingReply(benchmark::State& state) {
  drav::test::UiHarness h(drav::test::HarnessOptions{.width = 1280, .height = 800});
  const std::string full = streaming_text();
  Rig rig(0);
  rig.s.items = {ChatItem::user("Explain the race"), ChatItem(chat::Assistant{"", "", false})};
  group_transcript(rig.s.items, rig.groups);
  std::size_t shown = 0;
  for (auto _ : state) {
    shown = shown + 200 > full.size() ? 200 : shown + 200;
    rig.s.items[1].as<chat::Assistant>()->text = std::string_view(full).substr(0, shown);
    h.run(1, [&] { rig.frame(1280, -1); });
  }
}
BENCHMARK(BM_StreamingReply)->Unit(benchmark::kMillisecond);

// The comparator: the Markdown view alone on the same growing text.
void BM_StreamingMarkdownOnly(benchmark::State& state) {
  drav::test::UiHarness h(drav::test::HarnessOptions{.width = 1280, .height = 800});
  const std::string full = streaming_text();
  std::size_t shown = 0;
  std::string text;
  for (auto _ : state) {
    shown = shown + 200 > full.size() ? 200 : shown + 200;
    text.assign(full, 0, shown);
    h.run(1, [&] {
      ImGui::BeginChild("md", ImVec2(1280, 800));
      draw_assistant_markdown(text, 1, 1, transcript_markdown_cache());
      ImGui::EndChild();
    });
  }
}
BENCHMARK(BM_StreamingMarkdownOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
