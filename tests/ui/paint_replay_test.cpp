// A frame painted under a paint replay leaves the draw list byte for byte as a fresh frame
// does, and a call that differs in anything its vertices depend on is drawn afresh.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "drav/ui/color.h"
#include "drav/ui/font_atlas.h"
#include "drav/ui/paint_replay.h"
#include "drav/ui/painter.h"
#include "drav/ui/widgets.h"
#include "support/ui_harness.h"
#include "text_hook.h"

namespace {

using namespace drav::ui;

struct Drawn {
  std::vector<ImDrawVert> vtx;
  std::vector<ImDrawIdx> idx;
  std::vector<unsigned> elems;
  bool operator==(const Drawn& o) const {
    return vtx.size() == o.vtx.size() && idx == o.idx && elems == o.elems &&
           std::memcmp(vtx.data(), o.vtx.data(), vtx.size() * sizeof(ImDrawVert)) == 0;
  }
};

Drawn taken(const ImDrawList* l) {
  Drawn d;
  d.vtx.assign(l->VtxBuffer.begin(), l->VtxBuffer.end());
  d.idx.assign(l->IdxBuffer.begin(), l->IdxBuffer.end());
  for (const ImDrawCmd& c : l->CmdBuffer) d.elems.push_back(c.ElemCount);
  return d;
}

// What a scene paints: the toolkit's wrapped text, the painter's text and rounded rectangle,
// and a text clipped to a box.
struct ReplayScene {
  std::string text = "Launch a task from any system that can POST JSON \u2014 a token per pipeline.";
  Rgba colour = rgb(230, 230, 230);
  float size = 13.0f;
  float clip_right = 300.0f;
  float x = 40.0f;
};

void paint(const ReplayScene& s) {
  ImGui::SetCursorScreenPos(ImVec2(s.x, 30));
  {
    FontScope f(proportional_font(s.size));
    ImGui::PushStyleColor(ImGuiCol_Text, s.colour.packed());
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 220);
    ImGui::TextUnformatted(s.text.data(), s.text.data() + s.text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
  }
  DrawListPainter p = window_painter();
  const float w = text_width(s.text, proportional_font(s.size));
  p.rect({{s.x, 200}, {s.x + w * 0.25f + 28, 230}}, 6, rgb(48, 48, 48), {1, s.colour});
  const std::string painted = "painted: " + s.text, clipped = "clipped: " + s.text, direct = "direct: " + s.text;
  p.text({s.x + 100, 260}, painted, proportional_font(s.size), s.colour);
  p.push_clip({{s.x, 280}, {s.clip_right, 300}});
  p.text({s.x + 150, 290}, clipped, proportional_font(s.size), s.colour);
  p.pop_clip();
  ImGui::GetWindowDrawList()->AddText(ImVec2(s.x, 320), s.colour.packed(), direct.c_str());
}

class PaintReplayTest : public ::testing::Test {
 protected:
  // One frame of the scene, under the replay or not.
  Drawn frame(const ReplayScene& s, bool replayed) {
    Drawn d;
    h.run(1, [&] {
      if (replayed) {
        PaintReplayScope scope(replay);
        paint(s);
      } else {
        paint(s);
      }
      d = taken(ImGui::GetWindowDrawList());
    });
    return d;
  }
  drav::test::UiHarness h;
  PaintReplay replay;
};

TEST_F(PaintReplayTest, ReplayedFramesDrawWhatFreshFramesDraw) {
  const ReplayScene s;
  h.run(2, [&] { paint(s); });  // the fonts the scene asks for are baked
  const Drawn fresh = frame(s, false);
  ASSERT_FALSE(fresh.vtx.empty());
  EXPECT_TRUE(frame(s, true) == fresh);
  EXPECT_EQ(replay.stats().replayed, 0u);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(frame(s, true) == fresh) << i;
  // Every call of the scene came from the last pass: two widths, the rectangle and four texts.
  EXPECT_EQ(replay.stats().drawn, 0u);
  EXPECT_EQ(replay.stats().replayed, 5u);
  EXPECT_EQ(replay.stats().widths_reused, 1u);
  EXPECT_TRUE(frame(s, false) == fresh);
}

TEST_F(PaintReplayTest, AChangedCallIsDrawnAfresh) {
  struct Case {
    const char* name;
    std::function<void(ReplayScene&)> change;
  };
  const Case cases[] = {
      {"text", [](ReplayScene& s) { s.text.back() = '!'; }},
      {"colour", [](ReplayScene& s) { s.colour = rgb(229, 230, 230); }},
      {"font size", [](ReplayScene& s) { s.size = 14.0f; }},
      {"clip", [](ReplayScene& s) { s.clip_right = 200.0f; }},
      {"position", [](ReplayScene& s) { s.x = 41.0f; }},
  };
  const ReplayScene base;
  for (const Case& c : cases) {
    ReplayScene changed = base;
    c.change(changed);
    h.run(2, [&] { paint(base), paint(changed); });
    const Drawn want = frame(changed, false);
    ASSERT_FALSE(frame(base, false) == want) << c.name;  // the change shows
    (void)frame(base, true);
    (void)frame(base, true);
    EXPECT_TRUE(frame(changed, true) == want) << c.name;
    EXPECT_GT(replay.stats().drawn, 0u) << c.name;
    EXPECT_TRUE(frame(changed, true) == want) << c.name;
  }
}

TEST_F(PaintReplayTest, ARebuiltAtlasDrawsEverythingAfresh) {
  const ReplayScene s;
  h.run(2, [&] { paint(s); });
  (void)frame(s, true);
  (void)frame(s, true);
  ASSERT_GT(replay.stats().replayed, 0u);
  const auto generation = atlas_generation(h.context());
  // A size nothing baked yet: the next frame's rebuild makes a new atlas.
  h.run(1, [] { (void)font_for(proportional_font(37.0f)); });
  const Drawn want = frame(s, false);
  ASSERT_NE(atlas_generation(h.context()), generation);
  EXPECT_TRUE(frame(s, true) == want);
  EXPECT_EQ(replay.stats().replayed, 0u);
  EXPECT_EQ(replay.stats().widths_reused, 0u);
}

// Another listener on drawn texts sees every text of a replayed frame, as of a fresh one.
std::vector<std::string>* g_seen = nullptr;
void note_text(const ImFont*, const char* begin, const char* end) {
  if (g_seen) g_seen->emplace_back(begin, end ? end : begin + std::strlen(begin));
}

TEST_F(PaintReplayTest, AnotherTextHookSeesReplayedTexts) {
  const ReplayScene s;
  h.run(2, [&] { paint(s); });
  (void)frame(s, true);
  (void)frame(s, true);
  std::vector<std::string> fresh, replayed;
  auto* const previous = drav_text_drawn_hook;
  drav_text_drawn_hook = note_text;
  g_seen = &fresh;
  (void)frame(s, false);
  g_seen = &replayed;
  for (int i = 0; i < 3; ++i) {
    replayed.clear();
    (void)frame(s, true);
  }
  g_seen = nullptr;
  drav_text_drawn_hook = previous;
  EXPECT_GT(replay.stats().replayed, 0u);
  EXPECT_FALSE(fresh.empty());
  // Each text at least once (the toolkit's short AddText form reaches the hook twice fresh).
  for (auto* seen : {&fresh, &replayed}) {
    std::sort(seen->begin(), seen->end());
    seen->erase(std::unique(seen->begin(), seen->end()), seen->end());
  }
  EXPECT_EQ(replayed, fresh);
}

}  // namespace
