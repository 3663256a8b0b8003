#include <gtest/gtest.h>

#include <imgui.h>

#include "pane/prompt/shared_widgets.h"
#include "support/ui_harness.h"

namespace {

using Choices = std::vector<std::pair<std::string, std::string>>;

TEST(DropdownList, ClickOnARowChoosesItsValue) {
  drav::test::UiHarness h;
  const Choices choices{{"a", "Alpha"}, {"b", "Beta"}, {"c", "Gamma"}};
  std::string current = "zzz";
  std::vector<float> row_y;
  auto draw = [&] {
    row_y.clear();
    ImGui::SetCursorScreenPos(ImVec2(10, 10));
    for (std::size_t i = 0; i < choices.size(); ++i) row_y.push_back(10 + ImGui::GetTextLineHeightWithSpacing() * (float(i) + 0.5f));
    drav::pane::dropdown_option_list(choices, current);
  };
  h.run(2, draw);
  EXPECT_EQ(current, "zzz");  // no row matches, nothing changes by itself
  h.click(30, row_y[1]);
  h.run(4, draw);
  EXPECT_EQ(current, "b");
  h.click(30, row_y[2]);
  h.run(4, draw);
  EXPECT_EQ(current, "c");
  std::string untouched = "x";
  h.run(1, [&] { drav::pane::dropdown_option_list({}, untouched); });
  EXPECT_EQ(untouched, "x");
}

}  // namespace
