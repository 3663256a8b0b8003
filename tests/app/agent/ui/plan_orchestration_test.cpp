// The plan panel's plan-mode band and orchestration card in the headless toolkit: the band's
// message falls back as the panel narrows, its button leaves plan mode, and the card's switch,
// location, harness and base-model lists write the session's options that an approval uses.
#include <gtest/gtest.h>

#include <imgui.h>

#include <array>
#include <string>

#include "agent/agent_session.h"
#include "agent/state/model_catalogue.h"
#include "agent/ui/plan_editor/plan_editor_state.h"
#include "agent/ui/plan_panel/plan_orchestration.h"
#include "agent/ui/plan_panel/plan_panel.h"
#include "drav/ui/widgets.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace plan_orchestration_test {

using namespace drav::agent;

TEST(PlanOrchestration, BandMessageFallsBackAndTheButtonStaysInside) {
  // Label 80 wide (button 100), texts 400, 250 and 90 wide.
  const std::array<float, 3> widths = {400, 250, 90};
  const struct {
    float x1;
    int text;
    float button_left, room;
  } cases[] = {
      {1000, 0, 888, 842},  // W = (888 − 12) − 34
      {500, 1, 388, 342},
      {250, 2, 138, 92},
      {200, 3, 88, 42},  // nothing fits: the last text cut
      {100, 3, 12, 40},  // the button starts at x0 + 12 and the room is at least 40
      {60, 3, 12, 40},
  };
  for (const auto& c : cases) {
    const PlanModeBandLayout l = plan_mode_band_layout(0, c.x1, 80, widths);
    EXPECT_EQ(l.text, c.text) << c.x1;
    EXPECT_FLOAT_EQ(l.button_left, c.button_left) << c.x1;
    EXPECT_FLOAT_EQ(l.button_right, c.x1 - 12) << c.x1;
    EXPECT_FLOAT_EQ(l.message_width, c.room) << c.x1;
    EXPECT_GE(l.button_left, 12.0f);
  }
}

constexpr const char* kBlurb = "Break this work into coordinated streams with multiple agents.";

struct PlanOrchestrationCard : drav::test::TempHomeTest {
  void SetUp() override {
    s = AgentSession::make(home(), std::nullopt, 1);
    s.relay_state = 1;  // no relay probe thread
    s.plan = SidePanelItem{"Release", "- [ ] tag it", "ship it", std::nullopt, false, 0};
    frames(2);
    // The card's geometry in a panel from x 600 to 1000 below its 35-point header.
    float blurb = 0;
    h.run(1, [&] {
      drav::ui::FontScope f(drav::ui::proportional_font(13.0f));
      blurb = ImGui::CalcTextSize(kBlurb, nullptr, false, il_ir()).y;
    });
    details_top = 45 + 10.5f + 18 + 8 + blurb + 8 + 8;
    loc_top = details_top + 15.6f + 12 + 15 + 8;
    harness_top = loc_top + 35 + 12 + 15 + 8;
    model_top = harness_top + 35 + 12 + 15 + 8;
  }
  static float il_ir() { return (1000 - 28) - (600 + 28); }
  AgentSession s;
  drav::test::UiHarness h;
  drav::ui::Rect r{{600, 0}, {1000, 700}};
  float details_top = 0, loc_top = 0, harness_top = 0, model_top = 0;
  void frames(int n) {
    h.run(n, [&] { draw_plan_panel(s, r); });
  }
  void click(float x, float y) {
    h.click(x, y);
    frames(h.pending_steps() + 3);
  }
  void click_switch() { click(972 - 18, 45 + 10.5f + 9); }
  void click_details() { click(628 + 20, details_top + 7.8f); }
  void click_row(float list_top, int row) { click(628 + 40, list_top + 4 + 8 + 30.0f * float(row) + 15); }
};

TEST_F(PlanOrchestrationCard, SwitchTogglesUseAndAClickMidSlideTurnsItBack) {
  click_switch();
  EXPECT_TRUE(s.orchestration.use);
  click_switch();  // well within the 0.1 s slide of the toolkit's frames
  EXPECT_FALSE(s.orchestration.use);
}

TEST_F(PlanOrchestrationCard, LocationAndTheListsThatCloseEachOther) {
  click_details();
  ASSERT_TRUE(s.plan_panel.details_open);
  EXPECT_EQ(s.orchestration.location, 1);  // Local by default
  click(628 + 4 + 84, loc_top + 17.5f);    // Cloud
  EXPECT_EQ(s.orchestration.location, 0);
  click(628 + 4 + 168 + 84, loc_top + 17.5f);
  EXPECT_EQ(s.orchestration.location, 1);

  click(700, model_top + 17.5f);
  EXPECT_TRUE(s.plan_panel.model_list_open);
  click(700, harness_top + 17.5f);  // the other dropdown: its list opens, this one closes
  EXPECT_TRUE(s.plan_panel.harness_list_open);
  EXPECT_FALSE(s.plan_panel.model_list_open);
  click_row(harness_top + 35, 1);
  EXPECT_EQ(s.orchestration.harness, 1);
  EXPECT_FALSE(s.plan_panel.harness_list_open);

  // Collapsed details hide an open list without changing its flag (a click on "View details"
  // is itself a press outside the list, so the section is folded here directly); expanding
  // shows the list again.
  click(700, model_top + 17.5f);
  ASSERT_TRUE(s.plan_panel.model_list_open);
  s.plan_panel.details_open = false;
  frames(2);
  click_row(model_top + 35, 1);  // nothing there now
  EXPECT_TRUE(s.plan_panel.model_list_open);
  EXPECT_FALSE(s.orchestration.base_model.has_value());
  s.plan_panel.details_open = true;
  frames(2);
  // The list's second row is the catalogue's first model; its first row clears the choice.
  click_row(model_top + 35, 1);
  EXPECT_EQ(s.orchestration.base_model, std::string(MODEL_SPECS[0].id));
  EXPECT_FALSE(s.plan_panel.model_list_open);
  click(700, model_top + 17.5f);
  click_row(model_top + 35, 0);
  EXPECT_FALSE(s.orchestration.base_model.has_value());
  // A press outside the list dismisses it and changes nothing.
  click(700, model_top + 17.5f);
  click(980, 690);
  EXPECT_FALSE(s.plan_panel.model_list_open);
  EXPECT_FALSE(s.orchestration.base_model.has_value());
}

TEST_F(PlanOrchestrationCard, EscapeClosesTheListsAfterTheEditorsTransients) {
  s.plan_panel.details_open = true;
  s.plan_panel.model_list_open = true;
  PlanEditorState* editor = nullptr;
  h.run(1, [&] { editor = &plan_editor_state(s); });
  bool* const lists[] = {&s.plan_panel.more_menu_open, &s.plan_panel.harness_list_open, &s.plan_panel.model_list_open};
  EXPECT_TRUE(cancel_plan_transients(*editor, lists));
  EXPECT_FALSE(s.plan_panel.model_list_open);
}

TEST_F(PlanOrchestrationCard, OnlyAPlanAwaitingApprovalShowsTheCard) {
  const struct {
    std::optional<std::string> file;
    std::uint8_t status;
    bool card;
  } cases[] = {{std::nullopt, 0, true}, {std::nullopt, 1, false}, {std::nullopt, 3, false}, {"/tmp/n.md", 0, false}};
  for (const auto& c : cases) {
    s.plan = SidePanelItem{"Release", "- [ ] tag it", "ship it", c.file, false, c.status};
    s.orchestration.use = false;
    frames(2);
    click_switch();
    EXPECT_EQ(s.orchestration.use, c.card) << int(c.status);
  }
}

TEST_F(PlanOrchestrationCard, ApprovalWithOrchestrationOnLeavesPlanModeWithTheChosenModel) {
  s.plan_flag->store(1);
  s.plan_mode = true;
  s.items.push_back(ChatItem::user("Plan the thing"));
  s.offer_plan_approval();
  s.set_plan("Release", "- [ ] tag it", "ship it", 0);
  frames(2);
  // The band pushes the card 36 points down.
  details_top += 36;
  model_top += 36;
  click(972 - 18, 45 + 36 + 10.5f + 9);
  ASSERT_TRUE(s.orchestration.use);
  click_details();
  click(700, model_top + 17.5f);
  click_row(model_top + 35, 1);
  ASSERT_EQ(s.orchestration.base_model, std::string(MODEL_SPECS[0].id));
  s.answer_pending("Approve \xE2\x80\x94 carry it out");
  s.poll_plan_question();
  EXPECT_EQ(s.model, MODEL_SPECS[0].id);
  EXPECT_FALSE(flag_set(s.plan_flag));
  bool noted = false;
  for (const auto& i : s.items)
    noted |= i.is_notice() && i.plain_text() == "Plan mode OFF \xE2\x80\x94 carrying out the approved plan.";
  EXPECT_TRUE(noted);
}

TEST_F(PlanOrchestrationCard, ExitPlanModeLeavesItAsTheUsersChoice) {
  s.plan_flag->store(1);
  s.plan_mode = true;
  frames(2);
  // "Exit plan mode" ends 12 left of the panel's right edge, in the band under the header.
  click(1000 - 12 - 10, 35 + 18);
  EXPECT_FALSE(s.plan_mode);
  EXPECT_FALSE(flag_set(s.plan_flag));
  EXPECT_EQ(s.plan->status, 3);
  bool noted = false;
  for (const auto& i : s.items) noted |= i.is_notice() && i.plain_text().starts_with("Plan mode OFF \xE2\x80\x94 you turned it off.");
  EXPECT_TRUE(noted);
}

}  // namespace plan_orchestration_test
