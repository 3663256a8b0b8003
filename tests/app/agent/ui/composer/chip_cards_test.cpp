// The chip row's feature cards: a chip the pointer rests on shows its own card.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "agent/agent_session.h"
#include "agent/ui/agent_pane.h"
#include "agent/ui/composer/composer.h"
#include "agent/session/composer_rules.h"
#include "drav/ui/color.h"
#include "drav/ui/painter.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace drav::agent {
namespace {

int cards_shown(ImGuiContext* ctx) {
  int n = 0;
  for (ImGuiWindow* w : ctx->Windows)
    if (w->Active && std::string_view(w->Name).starts_with("##area_feature_info_card")) ++n;
  return n;
}

// Whether a window named `prefix…` was shown in the last frame.
bool window_shown(ImGuiContext* ctx, std::string_view prefix) {
  for (ImGuiWindow* w : ctx->Windows)
    if (w->Active && std::string_view(w->Name).starts_with(prefix)) return true;
  return false;
}

// The x range of the harness window's vertices in a colour, if any.
std::optional<std::pair<float, float>> x_range_of(ImGuiContext* ctx, ui::Rgba colour) {
  ImGuiWindow* w = ImGui::FindWindowByName("##harness");
  if (!w) return std::nullopt;
  (void)ctx;
  std::optional<std::pair<float, float>> r;
  for (const ImDrawVert& v : w->DrawList->VtxBuffer)
    if (v.col == colour.packed()) {
      if (!r) r = std::pair{v.pos.x, v.pos.x};
      r->first = std::min(r->first, v.pos.x);
      r->second = std::max(r->second, v.pos.x);
    }
  return r;
}

class ChipRowCards : public test::TempHomeTest {};

TEST_F(ChipRowCards, AttachChipShowsItsCardAfterTheDwell) {
  test::HarnessOptions o;
  o.frame_seconds = 0.05f;
  test::UiHarness h(o);
  AgentSession s;
  const ui::Rect row{{0, 700}, {900, 740}};
  auto draw = [&] { draw_composer_chips(s, row, home(), std::nullopt, DictationState{}); };
  // The attach chip: the rightmost, 16 in from the right, on the row's centre (top + 16.5).
  h.move_mouse(900 - 26, 716.5f);
  h.run(4, draw);
  EXPECT_EQ(cards_shown(h.context()), 0);
  h.run(10, draw);
  EXPECT_EQ(cards_shown(h.context()), 1);
}

// The prompt box keeps the keyboard while the pointer rests on a chip: the card still comes.
TEST_F(ChipRowCards, FocusedPromptBoxLeavesTheChipsHoverable) {
  test::HarnessOptions o;
  o.frame_seconds = 0.05f;
  test::UiHarness h(o);
  AgentSession s;
  s.focus_input = true;
  const ui::Rect row{{0, 700}, {900, 740}};
  auto draw = [&] {
    draw_prompt_box(s, {{0, 640}, {900, 690}}, {{0, 0}, {900, 690}}, home(), true);
    draw_composer_chips(s, row, home(), std::nullopt, DictationState{});
  };
  h.run(3, draw);
  ASSERT_NE(ImGui::GetCurrentContext()->ActiveId, 0u);  // the prompt box holds the keyboard
  h.move_mouse(900 - 26, 716.5f);
  h.run(14, draw);
  EXPECT_EQ(cards_shown(h.context()), 1);
  // Typing still reaches the box.
  h.type_text("hi");
  h.run(3, draw);
  EXPECT_EQ(s.input_text, "hi");
}

TEST(ChipRowPreview, LabelKeepsHostAndPort) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://localhost:3000/app?x=1", "Preview \xC2\xB7 localhost:3000"},
      {"https://127.0.0.1:8080#top", "Preview \xC2\xB7 127.0.0.1:8080"},
      {"http://https://dev.local/a", "Preview \xC2\xB7 dev.local"},
      {"localhost:5173", "Preview \xC2\xB7 localhost:5173"},
      {"http://[::1]:4000?q", "Preview \xC2\xB7 [::1]:4000"},
  };
  for (const auto& [url, want] : cases) EXPECT_EQ(preview_chip_label(url), want) << url;
}

TEST(ChipRowLevelMeter, Bars) {
  ui::RecordingPainter p;
  const ui::Rgba c = ui::rgb(129, 147, 255);
  const ui::Rgba faint = ui::premultiplied(28, 32, 56, 56);
  // 0.01 lights only the first bar (sqrt(0.04) = 0.2); 0.25 and above light all five.
  for (const auto& [level, lit] : {std::pair{0.0f, 0}, std::pair{0.01f, 1}, std::pair{0.1f, 3}, std::pair{0.25f, 5},
                                   std::pair{-1.0f, 0}, std::pair{2.0f, 5}}) {
    p.clear();
    paint_level_meter(p, {{0, 0}, {20, 12}}, c, level);
    const auto bars = p.all<ui::RectShape>();
    ASSERT_EQ(bars.size(), 5u);
    const float heights[] = {4.8f, 6.6f, 8.4f, 10.2f, 12.0f};
    for (int i = 0; i < 5; ++i) {
      EXPECT_FLOAT_EQ(bars[i].rect.min.x, i * 4.25f);
      EXPECT_FLOAT_EQ(bars[i].rect.width(), 3.0f);
      EXPECT_FLOAT_EQ(bars[i].rect.max.y, 12.0f);
      EXPECT_NEAR(bars[i].rect.height(), heights[i], 1e-4f);
      EXPECT_EQ(bars[i].fill, i < lit ? c : faint) << level << " bar " << i;
    }
  }
}

// A pane too narrow for both groups on one line: the right-hand group moves to the second
// line and stays there, at the same place, frame after frame.
TEST_F(ChipRowCards, TwoLineRowStaysTwoLinesEveryFrame) {
  test::UiHarness h;
  AgentSession s;
  const ui::Rect row{{0, 700}, {300, 760}};
  const std::filesystem::path folder = home() / "a-project-folder-with-a-long-name";
  auto draw = [&] { draw_composer_chips(s, row, folder, std::nullopt, DictationState{}); };
  h.run(5, draw);
  ASSERT_TRUE(s.composer.two_row_chips);
  const float width = s.composer.right_group_width;
  EXPECT_GT(width, 100.0f);
  for (int i = 0; i < 60; ++i) {
    h.run(1, draw);
    ASSERT_TRUE(s.composer.two_row_chips) << "frame " << i;
    ASSERT_EQ(s.composer.right_group_width, width) << "frame " << i;
  }
}

class ChipRowFaces : public test::TempHomeTest {
 protected:
  test::UiHarness h;
  AgentSession s;
  const ui::Rect row{{0, 700}, {900, 740}};
  void frames(const DictationState& d, int n = 3) {
    auto draw = [&] { draw_composer_chips(s, row, home(), std::nullopt, d); };
    while (h.pending_steps() > 0) h.run(1, draw);
    h.run(n, draw);
  }
};

TEST_F(ChipRowFaces, DictationTogglesFromItsSquareInEveryFace) {
  ui::set_theme_mode(0);
  // The chip's square sits left of the attach chip: its centre 50 in from the right edge.
  for (std::uint8_t state : {std::uint8_t(2), std::uint8_t(0), std::uint8_t(1)}) {
    s.dictation_toggle_requested = false;
    h.click(850, 716.5f);
    frames(DictationState{65, 0.3f, state, true});
    EXPECT_TRUE(s.dictation_toggle_requested) << int(state);
  }
}

TEST_F(ChipRowFaces, DictationFacesByState) {
  ui::set_theme_mode(0);
  const ui::Rgba red = ui::rgb(224, 85, 85);
  // Unavailable: no chip, so the send chip moves into the square's place.
  frames(DictationState{0, 0, 2, false});
  EXPECT_FALSE(x_range_of(h.context(), red).has_value());
  // Recording: the red stop disc in the square and "Stop dictation" while hovered; no card.
  h.move_mouse(850, 716.5f);
  frames(DictationState{65, 0.3f, 0, true}, 30);
  const auto disc = x_range_of(h.context(), red);
  ASSERT_TRUE(disc.has_value());
  EXPECT_NEAR((disc->first + disc->second) / 2, 850, 1.0f);
  EXPECT_TRUE(window_shown(h.context(), "##area_tools_tt_above"));
  EXPECT_FALSE(window_shown(h.context(), "##area_feature_info_card"));
  // Busy faces come back every 33 ms.
  ASSERT_TRUE(h.repaint_deadline().has_value());
  EXPECT_LE(*h.repaint_deadline(), std::chrono::milliseconds(33));
  // Idle: the microphone, and the voice card after the dwell.
  h.move_mouse(10, 10);
  frames(DictationState{0, 0, 2, true});
  h.move_mouse(850, 716.5f);
  frames(DictationState{0, 0, 2, true}, 40);
  EXPECT_TRUE(window_shown(h.context(), "##area_feature_info_card"));
  EXPECT_FALSE(x_range_of(h.context(), red).has_value());
}

TEST_F(ChipRowFaces, PreviewChipShowsTheHostAndAsksForThePanel) {
  ui::set_theme_mode(0);
  const ui::Rgba highlight = ui::rgb(201, 209, 255);
  // Memory and autonomy off, so the preview chip is the only text in the highlight colour.
  s.memory_enabled = false;
  s.autonomous = false;
  frames(DictationState{});
  EXPECT_FALSE(x_range_of(h.context(), highlight).has_value());
  s.preview.url = "http://localhost:3000/index.html";
  frames(DictationState{});
  const auto label = x_range_of(h.context(), highlight);
  ASSERT_TRUE(label.has_value());
  h.click((label->first + label->second) / 2, 716.5f);
  frames(DictationState{});
  EXPECT_TRUE(s.composer.preview_requested);
}

}  // namespace
}  // namespace drav::agent
