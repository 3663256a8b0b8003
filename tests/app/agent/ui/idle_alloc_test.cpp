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
#include "support/counted_new.h"
#include "support/ui_harness.h"

namespace {

using namespace drav::agent;

TEST(PaintHelpers, RepeatedFramesOfTheWidgetsAllocateNothing) {
  drav::test::UiHarness h;
  const std::vector<ChoiceChip> chips = {{"All conversations", "all", std::nullopt},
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
    draw_choice_chips(chips, current);
  };
  h.run(6, draw);
  long during = 0;
  h.run(3, [&] { during += drav::test::allocations_in(draw); });
  EXPECT_EQ(during, 0);
}

}  // namespace
