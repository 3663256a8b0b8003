// The plan panel: its header's layout rules, the prompt excerpt, the chip texts, and in the
// headless toolkit the close button, hiding per plan text and closing a document.
#include <gtest/gtest.h>

#include <imgui.h>

#include <string>

#include "agent/agent_session.h"
#include "agent/state/pane_neighbours.h"
#include "agent/ui/helpers/pending_kit.h"
#include "agent/ui/plan_editor/plan_editor_state.h"
#include "agent/ui/plan_panel/plan_panel.h"
#include "drav/platform/opener.h"
#include "drav/ui/widgets.h"
#include "support/ui_harness.h"

namespace {

using namespace drav::agent;

TEST(PlanPanelLayout, ChipAndTitleLimits) {
  struct Case {
    float x0, x1, chip_w;
    bool chip;
    float left, right;
    bool title;
  };
  const Case cases[] = {
      {0, 600, 100, true, 138, 534, true},     // chip right 128 < 502
      {0, 200, 100, false, 12, 134, true},     // 128 ≥ 102: no chip, title from x0 + 12
      {0, 102, 10, false, 12, 36, false},      // R − L = 24 shows no title
      {0, 103, 10, false, 12, 37, true},       // 25 does
      {100, 326, 100, false, 112, 260, true},  // chip right 228 = x1 − 98 is left out
  };
  for (const Case& c : cases) {
    const PlanHeaderLayout l = plan_header_layout(c.x0, c.x1, c.chip_w);
    EXPECT_EQ(l.chip, c.chip) << c.x1;
    EXPECT_FLOAT_EQ(l.title_left, c.left) << c.x1;
    EXPECT_FLOAT_EQ(l.title_right, c.right) << c.x1;
    EXPECT_EQ(l.title, c.title) << c.x1;
  }
}

TEST(PlanPanelLayout, TitleCentredOnPanelOrBetweenLimits) {
  // c = 300, room 2 × min(300 − 138, 534 − 300) = 324.
  EXPECT_FLOAT_EQ(plan_title_place(0, 600, 138, 534, 324).centre, 300);
  EXPECT_FALSE(plan_title_place(0, 600, 138, 534, 324).cut);
  EXPECT_FLOAT_EQ(plan_title_place(0, 600, 138, 534, 325).centre, 336);
  EXPECT_TRUE(plan_title_place(0, 600, 138, 534, 325).cut);
}

TEST(PlanPanelText, PromptExcerpt) {
  EXPECT_EQ(plan_prompt_excerpt("  fix\n\tthe   build \n"), "fix the build");
  EXPECT_EQ(plan_prompt_excerpt(std::string(160, 'a')), std::string(160, 'a'));
  EXPECT_EQ(plan_prompt_excerpt(std::string(161, 'a')), std::string(160, 'a') + "\xE2\x80\xA6");
  std::string accents;
  for (int i = 0; i < 170; ++i) accents += "\xC3\xA9";
  EXPECT_EQ(plan_prompt_excerpt(accents), accents.substr(0, 320) + "\xE2\x80\xA6");
}

TEST(PlanPanelText, ChipTexts) {
  struct Case {
    std::uint8_t status;
    std::optional<std::string> file;
    std::string want;
  };
  const Case cases[] = {
      {0, std::nullopt, "\xE2\x80\xA2 Awaiting your approval"},
      {1, std::nullopt, "In progress"},
      {2, std::nullopt, "\xE2\x9C\x93 Completed"},
      {3, std::nullopt, "Abandoned"},
      {2, "/home/ada/notes/todo.md", "Document \xC2\xB7 todo.md"},
      {2, "bare", "Document \xC2\xB7 bare"},
      {2, "/tmp/\xFF.md", "Document \xC2\xB7 \xEF\xBF\xBD.md"},
  };
  for (const Case& c : cases) {
    SidePanelItem item;
    item.status = c.status;
    item.file = c.file;
    EXPECT_EQ(plan_chip_text(item), c.want);
  }
}

TEST(PlanPanelText, MarkdownSpacingFollowsTheClampedFontSize) {
  const struct {
    float size, row, line, gap;
  } cases[] = {
      {14, 16, 12 * 1.51f, 12 * 1.51f - 16},
      {8, 13, 10 * 1.51f, 10 * 1.51f - 13},   // below 12: as 12
      {30, 20, 18 * 1.51f, 18 * 1.51f - 20},  // above 20: as 20
      {12, 40, 10 * 1.51f, 0},                // a taller line: no negative gap
  };
  for (const auto& c : cases) {
    const MarkdownSpacing sp = markdown_spacing_for(c.size, c.row);
    EXPECT_FLOAT_EQ(sp.line, c.line) << c.size;
    EXPECT_FLOAT_EQ(sp.gap, c.gap) << c.size;
  }
}

TEST(PlanPanelText, HeadingFirstPlan) {
  EXPECT_TRUE(plan_starts_with_heading("\n  # Release\n- step"));
  EXPECT_FALSE(plan_starts_with_heading("Release notes\n# later"));
  EXPECT_FALSE(plan_starts_with_heading(""));
}

struct PlanPanelFrames : ::testing::Test {
  void SetUp() override {
    drav::platform::take_toasts();
    s.plan = SidePanelItem{"Release", "- [ ] tag it", "ship it", std::nullopt, false, 0};
  }
  AgentSession s;
  drav::test::UiHarness h;
  drav::ui::Rect r{{600, 0}, {1000, 700}};
  void frames(int n) {
    h.run(n, [&] { draw_plan_panel(s, r); });
  }
  bool hidden() const { return s.plan_panel.hidden && s.plan_panel.hidden_plan_hash == plan_identity_hash(*s.plan); }
};

TEST_F(PlanPanelFrames, CloseHidesThePlanUntilItChanges) {
  frames(2);
  h.click(1000 - 18, 17.5f);
  frames(4);
  ASSERT_TRUE(s.plan.has_value());
  EXPECT_TRUE(hidden());
  EXPECT_EQ(drav::platform::take_toasts(),
            std::vector<std::string>{"Plan hidden \xE2\x80\x94 ctrl alt P shows it again"});
  // A hidden panel has no buttons: a second click does nothing.
  h.click(1000 - 18, 17.5f);
  frames(4);
  EXPECT_TRUE(drav::platform::take_toasts().empty());
  // The agent revises the plan: it shows again by itself.
  s.plan->markdown += "\n- [ ] announce it";
  EXPECT_FALSE(hidden());
}

TEST_F(PlanPanelFrames, HidingDropsTheEditorTransients) {
  frames(2);
  PlanEditorState* editor = nullptr;
  h.run(1, [&] { editor = &plan_editor_state(s); });
  editor->active_block = 1;
  editor->toolbar = PlanToolbar::LinkField;
  editor->link_text = "http://x";
  s.plan_panel.more_menu_open = true;
  hide_plan(s.plan_panel, *editor, *s.plan);
  EXPECT_TRUE(hidden());
  EXPECT_FALSE(editor->active_block.has_value());
  EXPECT_EQ(editor->toolbar, PlanToolbar::Hidden);
  EXPECT_TRUE(editor->link_text.empty());
  EXPECT_FALSE(s.plan_panel.more_menu_open);
}

TEST_F(PlanPanelFrames, MoreButtonTogglesItsMenuFlag) {
  frames(2);
  h.click(1000 - 46, 17.5f);
  frames(4);
  EXPECT_TRUE(s.plan_panel.more_menu_open);
  h.click(1000 - 46, 17.5f);
  frames(4);
  EXPECT_FALSE(s.plan_panel.more_menu_open);
}

TEST_F(PlanPanelFrames, ClosingADocumentRemovesItAndNamesTheFile) {
  struct Case {
    std::string file, toast;
  };
  const Case cases[] = {
      {"/home/ada/notes.md", "Closed the document \xE2\x80\x94 the file is still at /home/ada/notes.md"},
      {"", "Closed the document"},
  };
  for (const Case& c : cases) {
    s.plan = SidePanelItem{"Notes", "# Notes\n\ntext", "", c.file, false, 2};
    frames(2);
    h.click(1000 - 18, 17.5f);
    frames(4);
    EXPECT_FALSE(s.plan.has_value());
    EXPECT_EQ(drav::platform::take_toasts(), std::vector<std::string>{c.toast});
  }
}

TEST(PlanActionsMenu, DocumentHasFourEntriesAndPlanFive) {
  ASSERT_EQ(plan_menu_entries(true).size(), 4u);
  ASSERT_EQ(plan_menu_entries(false).size(), 5u);
  EXPECT_EQ(plan_menu_label(plan_menu_entries(false).back()), "Remove plan");
  EXPECT_EQ(plan_menu_label(plan_menu_entries(true).back()), "Attach to active session");
}

using PlanActionsFrames = PlanPanelFrames;

// The more-menu's rows: 30 tall from the header bottom + 2 + the frame's margin of 8.
constexpr float kRowX = 1000 - 274 + 8 + 100;
float row_y(int i) { return 35 + 2 + 8 + 30.0f * i + 15; }

TEST_F(PlanActionsFrames, CopyAsMarkdownCopiesTheBodyOnly) {
  frames(2);
  h.click(1000 - 46, 17.5f);
  frames(4);
  ASSERT_TRUE(s.plan_panel.more_menu_open);
  h.click(kRowX, row_y(1));
  frames(4);
  EXPECT_EQ(h.clipboard(), "- [ ] tag it");
  EXPECT_EQ(drav::platform::take_toasts(), std::vector<std::string>{"Copied the plan as Markdown"});
  EXPECT_FALSE(s.plan_panel.more_menu_open);
}

TEST_F(PlanActionsFrames, ClickOutsideClosesWithoutRunning) {
  frames(2);
  h.click(1000 - 46, 17.5f);
  frames(4);
  h.click(650, 500);
  frames(4);
  EXPECT_FALSE(s.plan_panel.more_menu_open);
  EXPECT_TRUE(h.clipboard().empty());
  EXPECT_TRUE(drav::platform::take_toasts().empty());
}

TEST_F(PlanActionsFrames, RemoveAsksThenKeepOrRemove) {
  float keep_w = 0;
  h.run(1, [&] { keep_w = drav::ui::text_width("Keep", drav::ui::proportional_font(11.0f)) + 18; });
  struct Case {
    float x;
    bool removed;
  };
  const Case cases[] = {{1000 - 12 - 5, false}, {1000 - 12 - keep_w - 8 - 5, true}};
  for (const Case& c : cases) {
    s.plan = SidePanelItem{"Release", "- [ ] tag it", "", std::nullopt, false, 0};
    frames(2);
    h.click(1000 - 46, 17.5f);
    frames(4);
    h.click(kRowX, row_y(4));
    frames(4);
    ASSERT_EQ(s.plan_panel.remove_confirm_hash, plan_identity_hash(*s.plan));
    h.click(c.x, 35 + 18);
    frames(4);
    EXPECT_EQ(s.plan.has_value(), !c.removed) << c.x;
    EXPECT_FALSE(s.plan_panel.remove_confirm_hash.has_value());
    EXPECT_EQ(drav::platform::take_toasts(),
              c.removed ? std::vector<std::string>{"Removed the plan from the panel"} : std::vector<std::string>{});
  }
}

TEST_F(PlanActionsFrames, ChangedPlanDropsTheRemovalQuestion) {
  frames(2);
  h.click(1000 - 46, 17.5f);
  frames(4);
  h.click(kRowX, row_y(4));
  frames(4);
  s.plan->markdown += "\n- [ ] more";
  frames(2);
  // Where "Remove" sat, the document area now lies: nothing is removed.
  h.click(1000 - 90, 35 + 18);
  frames(4);
  EXPECT_TRUE(s.plan.has_value());
  EXPECT_TRUE(drav::platform::take_toasts().empty());
}

TEST_F(PlanPanelFrames, NoPlanDrawsNothing) {
  s.plan.reset();
  frames(2);
  h.click(1000 - 46, 17.5f);
  frames(4);
  EXPECT_FALSE(s.plan_panel.more_menu_open);
}

}  // namespace
