// The AI page's switches: each flips only its own field.
#include <gtest/gtest.h>

#include <imgui.h>

#include "app/settings_view/ai_rows.h"
#include "app/settings_view/widgets.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

TEST(AiRows, EachSwitchFlipsOnlyItsField) {
  // Each round gets a fresh harness, recorder and set of fields, so one flip cannot carry over
  // into the next.
  for (int which = 0; which < 5; ++which) {
    SCOPED_TRACE(which);
    test::UiHarness h{test::HarnessOptions{1280, 800, 1.0f / 60.0f, false}};
    ui::RecordingPainter rec;
    bool fields[5] = {true, true, true, true, true};
    bool changed = false;
    const auto draw = [&] {
      rec.clear();
      SettingsPainterOverride o(&rec);
      input_hint_rows(changed, fields[0], fields[1], fields[2]);
      thoughts_auto_open_row(changed, fields[3]);
      voice_input_row(changed, "Dictate into the prompt.", fields[4]);
    };
    h.run(3, draw);
    std::vector<ui::Rect> switches;
    // Switches are recognised by their 36 by 20 rectangle and kept in drawing order, which has to
    // match the order of `fields`. The count of five is asserted first because `which` indexes the
    // list straight after.
    for (const auto& r : rec.all<ui::RectShape>())
      if (r.rect.width() == 36 && r.rect.height() == 20) switches.push_back(r.rect);
    ASSERT_EQ(switches.size(), 5u);
    h.click(switches[which].center().x, switches[which].center().y);
    h.run(3, draw);
    EXPECT_TRUE(changed);
    // With `which` at 2, the wanted fields are true, true, false, true, true.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(fields[i], i != which) << i;
  }
}

}  // namespace
}  // namespace drav::app
