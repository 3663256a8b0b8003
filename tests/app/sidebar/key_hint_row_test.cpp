/*
 * Checks the row of key hints: the names shown for stored key symbols, and the boxes and texts
 * drawn for them. The drawing goes to a recording painter, whose shapes are read back in the order
 * they were drawn, so both geometry and sequence can be compared.
 */
#include "app/sidebar/key_hint_row.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "drav/ui/painter.h"
#include "drav/ui/widgets.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

TEST(KeyHints, ShownNamesOfStoredSymbols) {
  // Two stored symbols share the name Ctrl. A string without a name of its own, such as "↵" or
  // "esc", is passed through unchanged.
  const std::pair<const char*, const char*> cases[] = {{"⌘", "Ctrl"}, {"⌃", "Ctrl"}, {"⇧", "Shift"}, {"⌥", "Alt"},
                                                        {"⇥", "Tab"},  {"↵", "↵"},    {"esc", "esc"}};
  for (auto [stored, shown] : cases) EXPECT_EQ(shown_key_name(stored), shown);
}

TEST(KeyHints, CapsOfTheRowInTheRecordedDrawing) {
  test::UiHarness ui;
  ui::RecordingPainter rec;
  std::vector<ui::RectShape> caps;
  std::vector<ui::TextShape> texts;
  float shift_text = 0, enter_text = 0;
  ui.run(2, [&] {
    // The row is drawn in two frames; without clearing, the recording would hold the caps twice
    // and the count of 7 below would fail.
    rec.clear();
    draw_key_hint_row(&rec);
    shift_text = ui::text_width("Shift", ui::proportional_font(11.0f));
    enter_text = ui::text_width("↵", ui::proportional_font(11.0f));
  });
  caps = rec.all<ui::RectShape>();
  texts = rec.all<ui::TextShape>();
  // Caps in order: ↵ | Ctrl Shift ↵ | Shift Tab | esc.
  ASSERT_EQ(caps.size(), 7u);
  const auto& enter = caps[0];
  EXPECT_FLOAT_EQ(enter.rect.height(), 13.0f);
  // Square when the key's text is 6 wide or less; Debian's symbol font sets "↵" wider.
  EXPECT_FLOAT_EQ(enter.rect.width(), key_cap_width(enter_text));
  // A cap is as wide as its text plus 7, but at least 13: 5.5 + 7 is 12.5 and is raised to 13,
  // while "Shift" goes past the minimum.
  EXPECT_FLOAT_EQ(key_cap_width(5.5f), 13.0f);
  EXPECT_FLOAT_EQ(caps[2].rect.width(), shift_text + 7.0f);
  EXPECT_FLOAT_EQ(enter.rounding, 3.0f);
  ui::set_theme_mode(0);
  EXPECT_EQ(enter.fill, ui::rgb(0x32, 0x32, 0x32));
  // The second hint: three caps, then its label.
  std::vector<std::string> order;
  for (const auto& t : texts) order.push_back(t.text);
  // Key names and labels alternate as drawn: 7 cap texts and 4 labels, with each label after the
  // last cap of its hint.
  const std::vector<std::string> want{"↵",     "select", "Ctrl", "Shift", "↵",     "save to profile",
                                      "Shift", "Tab",    "cycle tabs", "esc", "dismiss"};
  EXPECT_EQ(order, want);
  // Caps 1 and 2 are Ctrl and Shift of the same hint, so this is the gap inside a key combination.
  EXPECT_FLOAT_EQ(caps[2].rect.min.x, caps[1].rect.max.x + 4.5f);
}

}  // namespace
}  // namespace drav::app
