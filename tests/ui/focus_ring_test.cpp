// The keyboard follows the focus ring: an arrow key that moves the ring onto a text field hands
// the field the keyboard in the frame the ring lands; onto a button, it only rings it.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "drav/ui/focus_handover.h"
#include "drav/ui/widgets.h"
#include "support/ui_harness.h"

namespace {

TEST(FocusRing, AnArrowOntoAFieldHandsItTheKeysAndOntoAButtonOnlyRingsIt) {
  drav::test::UiHarness h;
  std::string text;
  int above = 0, below = 0;
  ImGuiID field = 0;
  bool ringed_not_active = false;  // a frame that showed the ring on the field without the keys
  auto draw = [&] {
    ImGui::SetCursorScreenPos(ImVec2(100, 100));
    if (ImGui::Button("above", ImVec2(120, 24))) ++above;
    ImGui::SetCursorScreenPos(ImVec2(100, 140));
    const drav::ui::TextFieldResult r = drav::ui::text_field("field", text, "", false, 200);
    field = ImGui::GetItemID();
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    if (g.NavId == field && !g.NavDisableHighlight && !r.active) ringed_not_active = true;
    ImGui::SetCursorScreenPos(ImVec2(100, 180));
    if (ImGui::Button("below", ImVec2(120, 24))) ++below;
  };
  h.run(2, draw);
  h.chord(ImGuiKey_Tab);  // the ring on the first control, "above"
  h.run(3, draw);
  EXPECT_EQ(above, 0);
  h.chord(ImGuiKey_DownArrow);
  h.run(3, draw);
  EXPECT_EQ(ImGui::GetActiveID(), field);
  EXPECT_FALSE(ringed_not_active);
  h.type_text("abc");
  h.run(3, draw);
  EXPECT_EQ(text, "abc");
  // On to the button: the field lets go, and the button is ringed, not pressed.
  h.chord(ImGuiKey_DownArrow);
  h.run(3, draw);
  EXPECT_NE(ImGui::GetActiveID(), field);
  EXPECT_EQ(below, 0);
  h.chord(ImGuiKey_Enter);
  h.run(3, draw);
  EXPECT_EQ(below, 1);
  EXPECT_EQ(above, 0);
  EXPECT_EQ(text, "abc");
}

}  // namespace
