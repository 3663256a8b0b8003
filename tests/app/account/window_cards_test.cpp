// The cards' own button styles in both themes, read back from what the toolkit drew.
#include <gtest/gtest.h>
#include <imgui.h>

#include <set>

#include "app/account/signed_out_conversations.h"
#include "drav/ui/color.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

// Gathers each distinct vertex colour across the whole frame. A test can then ask whether a fill
// or an outline was drawn at all, but not where, how often or by which button.
std::set<ImU32> drawn_colours(const ImDrawData* data) {
  std::set<ImU32> out;
  for (int i = 0; i < data->CmdListsCount; ++i)
    for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) out.insert(v.col);
  return out;
}

TEST(WindowCards, PrimaryAndSecondaryButtonStyles) {
  struct Case {
    bool light;
    ui::Rgba primary_fill, secondary_fill, secondary_outline;
  } cases[] = {{true, ui::rgb(15, 110, 42), ui::rgb(228, 229, 232), ui::rgb(201, 203, 208)},
               {false, ui::rgb(180, 250, 114), ui::rgb(42, 42, 42), ui::rgb(42, 42, 42)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.light ? "light" : "dark");
    test::UiHarness ui({.light = c.light});
    ui::Rect primary{}, secondary{};
    int primary_clicks = 0, secondary_clicks = 0;
    const std::string move = "Move 3 into this account", keep = "Keep them separate";
    auto frame = [&] {
      ImGui::SetNextWindowPos(ImVec2(10, 10));
      ImGui::Begin("##cards", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize);
      primary_clicks += card_primary_button(move);
      primary = ui::last_item_rect();
      ImGui::SameLine(0, 10);
      secondary_clicks += card_secondary_button(keep);
      secondary = ui::last_item_rect();
      ImGui::End();
    };
    // An auto-resizing window takes its first frame to measure its contents, so the rectangles and
    // vertices are read after the second.
    ui.run(2, frame);
    const auto colours = drawn_colours(ui.draw_data());
    EXPECT_TRUE(colours.count(c.primary_fill.packed()));
    EXPECT_TRUE(colours.count(c.secondary_fill.packed()));
    EXPECT_TRUE(colours.count(c.secondary_outline.packed()));
    // The 10 is the spacing given to SameLine, so the secondary button must start right where the
    // primary's width plus that gap ends.
    EXPECT_EQ(primary.min.x + primary.width() + 10, secondary.min.x);
    ui.click(secondary.center().x, secondary.center().y);
    ui.run(4, frame);
    // The counters add up over the frames run after the click, so exactly 1 also shows that one
    // click is not reported again on a later frame.
    EXPECT_EQ(secondary_clicks, 1);
    EXPECT_EQ(primary_clicks, 0);
    ui.click(primary.center().x, primary.center().y);
    ui.run(4, frame);
    EXPECT_EQ(primary_clicks, 1);
  }
}

}  // namespace
}  // namespace drav::app
