// The chip row's feature cards: a chip the pointer rests on shows its own card.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "agent/agent_session.h"
#include "agent/ui/agent_pane.h"
#include "agent/ui/composer/composer.h"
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
    draw_prompt_box(s, {{0, 640}, {900, 690}}, home(), true);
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

}  // namespace
}  // namespace drav::agent
