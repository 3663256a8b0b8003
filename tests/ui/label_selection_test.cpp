/*
 * Selects text across several labels with simulated mouse input and checks the selected text, the
 * reported state and the clipboard. Each mouse step is followed by a frame that draws the labels
 * again, since that drawing is what reads the input and updates the selection.
 */
#include "drav/ui/label_selection.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>
#include <string>
#include <vector>

#include "drav/ui/font_id.h"
#include "drav/ui/text_layout.h"
#include "support/ui_harness.h"

namespace {

using namespace drav::ui;

// Draws one frame of three labels, 30 apart from y = 100. The layouts are rebuilt on every call,
// so a test must run a frame before measuring them, and the state is copied after the area ends.
struct ThreeLabels {
  std::vector<std::string> texts = {"first label", "second label", "third label"};
  std::vector<std::shared_ptr<const Galley>> galleys;
  LabelSelectionState state;
  void operator()() {
    begin_label_selection_area(ImGui::GetID("labels"));
    galleys.clear();
    for (std::size_t i = 0; i < texts.size(); ++i) {
      LayoutJob job;
      TextFormat f;
      f.font = proportional_font(14);
      job.append(texts[i], f);
      galleys.push_back(layout_text(job));
      selectable_label(galleys.back(), Vec2{100, 100 + 30.0f * float(i)}, Rgba{129, 147, 255, 90});
    }
    end_label_selection_area();
    state = label_selection_state();
  }
};

TEST(LabelSelection, DragAcrossThreeLabelsAndCopy) {
  drav::test::UiHarness h;
  ThreeLabels labels;
  auto draw = [&] { labels(); };
  h.run(2, draw);
  // Five past the third label's right edge, so the drag takes in its last character.
  const float end_x = 100 + labels.galleys[2]->size().x + 5;
  h.move_mouse(101, 105);
  h.run(1, draw);
  h.mouse_button(0, true);
  h.run(1, draw);
  EXPECT_TRUE(labels.state.in_progress);
  ASSERT_TRUE(labels.state.press.has_value());
  EXPECT_EQ(labels.state.press->x, 101);
  h.move_mouse(end_x, 165);
  h.run(1, draw);
  ASSERT_TRUE(labels.state.latest.has_value());
  EXPECT_EQ(labels.state.latest->y, 165);
  h.mouse_button(0, false);
  h.run(1, draw);
  EXPECT_FALSE(labels.state.in_progress);
  EXPECT_TRUE(labels.state.has_selection);
  EXPECT_EQ(selected_label_text(), "first label\nsecond label\nthird label");
  h.chord(ImGuiMod_Ctrl | ImGuiKey_C);
  h.run(3, draw);
  EXPECT_EQ(h.clipboard(), "first label\nsecond label\nthird label");
}

TEST(LabelSelection, PartialDragAndClickingAwayClears) {
  drav::test::UiHarness h;
  ThreeLabels labels;
  auto draw = [&] { labels(); };
  h.run(2, draw);
  // From inside the second label to the middle of the third.
  const Galley& second = *labels.galleys[1];
  // Caret 7 follows the seven characters of "second ". Both positions are worked out before the
  // next frame, which clears the layouts that the reference points into.
  const float x_second = 100 + second.caret_at(7).rect.min.x;  // before "label"
  const float x_third = 100 + labels.galleys[2]->caret_at(5).rect.min.x;  // after "third"
  h.move_mouse(x_second + 0.5f, 135);
  h.run(1, draw);
  h.mouse_button(0, true);
  h.run(1, draw);
  h.move_mouse(x_third + 0.5f, 165);
  h.run(1, draw);
  h.mouse_button(0, false);
  h.run(1, draw);
  EXPECT_EQ(selected_label_text(), "label\nthird");
  // A press elsewhere in the window drops it.
  h.click(600, 600);
  h.run(4, draw);
  EXPECT_FALSE(labels.state.has_selection);
  EXPECT_EQ(selected_label_text(), "");
}

}  // namespace
