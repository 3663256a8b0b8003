// Frames that repeat what the last one drew allocate nothing in the shared widgets.
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "agent/ui/helpers/card_chrome.h"
#include "agent/ui/helpers/key_hint_button.h"
#include "agent/ui/helpers/paint_helpers.h"
#include "agent/ui/helpers/pane_utils.h"
#include "agent/ui/helpers/tooltips.h"
#include "agent/ui/mini_chip.h"
#include "agent/agent_session.h"
#include "agent/ui/plan_editor/plan_editor.h"
#include "agent/ui/plan_panel/plan_panel.h"
#include "drav/ui/text_layout.h"
#include "support/counted_new.h"
#include "support/ui_harness.h"
#include "chips/choice.h"

namespace {

using namespace drav::agent;

TEST(PaintHelpers, RepeatedFramesOfTheWidgetsAllocateNothing) {
  drav::test::UiHarness h;
  const std::vector<drav::chips::ChoiceChip> chips = {{"All conversations", "all", std::nullopt},
                                         {"Files in this folder", "files", std::string("Ctrl+Shift+F")}};
  std::string current = "all";
  auto draw = [&] {
    ImGui::SetCursorScreenPos(ImVec2(20, 20));
    menu_item_row("export_conversation_row", "Export the whole conversation", {},
                  std::string_view("Ctrl+Shift+E"), true);
    key_hint_button("Accept the spawn request", "⏎", true);
    CardHeader c;
    c.rect = drav::ui::Rect{{20, 200}, {300, 228}};
    c.icon_text = "✓";
    c.tool_name = "search_files_in_the_workspace";
    c.detail = "a needle that is long enough to need cutting in a narrow card header";
    draw_card_header(c);
    c.tool_name = "run_command";
    draw_card_header(c);
    ImGui::SetCursorScreenPos(ImVec2(20, 300));
    draw_conversation_mini_chip("fix the flaky build on the arm runners and the docs job");
    drav::chips::draw_choice_chips(chips, current);
  };
  h.run(6, draw);
  long during = 0;
  h.run(3, [&] { during += drav::test::allocations_in(draw); });
  EXPECT_EQ(during, 0);
}

TEST(PlanEditor, IdleFramesLayNothingOutAndAllocateNothing) {
  drav::test::UiHarness h;
  PlanEditorState state;
  std::string md = "# Plan\n\nA paragraph long enough to need its own storage, with **marks**.\n\n";
  for (int i = 0; i < 60; ++i) md += "- [ ] item **" + std::to_string(i) + "** with `code`\n";
  md += "\n```\ncode\n```\n\n---\n\n[Drav Drive: Flow](<d/f.workflow.json>)";
  auto draw = [&] {
    ImGui::SetCursorScreenPos(ImVec2(10, 10));
    (void)draw_plan_editor(state, md, true, 3, nullptr);
  };
  h.run(6, draw);
  const auto before = drav::ui::layout_cache_stats();
  long during = 0;
  h.run(3, [&] { during += drav::test::allocations_in(draw); });
  const auto after = drav::ui::layout_cache_stats();
  EXPECT_EQ(during, 0);
  EXPECT_EQ(after.misses, before.misses);
  EXPECT_GT(after.hits, before.hits);
}

TEST(PlanPanel, IdleFramesAllocateNothing) {
  // A plan with a prompt, a title too long for the header, and a document, each at rest; the
  // plan again in plan mode with the orchestration card's details open.
  struct Case {
    SidePanelItem item;
    bool plan_mode = false;
  };
  const Case cases[] = {
      {{"Release the build for every platform we ship, with notes and a long tail of words", "- [ ] tag it\n\ntext",
        "ship the release after the build on every runner is green again and the notes are written", std::nullopt,
        false, 0}},
      {{"Notes", "# Notes\n\nSome text that is long enough.", "", std::string("/home/ada/notes/weekly-notes.md"),
        false, 2}},
      {{"Release", "- [ ] tag it", "ship it", std::nullopt, false, 0}, true},
  };
  for (const Case& c : cases) {
    drav::test::UiHarness h;
    AgentSession s;
    s.plan = c.item;
    s.plan_mode = c.plan_mode;
    s.plan_panel.details_open = c.plan_mode;
    auto draw = [&] { draw_plan_panel(s, drav::ui::Rect{{600, 0}, {1000, 700}}); };
    h.run(6, draw);
    long during = 0;
    h.run(3, [&] { during += drav::test::allocations_in(draw); });
    EXPECT_EQ(during, 0) << c.item.title;
  }
}

}  // namespace
