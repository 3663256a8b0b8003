// The Profiles page's permission rows and the SSH page's remote-agent rows.
#include <gtest/gtest.h>

#include <imgui.h>

#include "app/settings_view/permission_rows.h"
#include "app/settings_view/widgets.h"
#include "drav/ui/color.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

using settings::PermissionPolicy;

// Draws the permission rows and the SSH row into a recording painter, then checks the recorded
// shapes and the variables the rows are bound to. PermFrame clears the recorder at the start of
// each frame, so its queries describe just the last frame drawn. The tests therefore run some
// frames, read a switch's position from the recording, click there, and run again before they look
// at the variables.
struct PermFrame {
  test::UiHarness h{test::HarnessOptions{1280, 800, 1.0f / 60.0f, false}};
  ui::RecordingPainter rec;
  template <class F>
  void run(int frames, F&& draw) {
    h.run(frames, [&] {
      rec.clear();
      SettingsPainterOverride o(&rec);
      draw();
    });
  }
  std::vector<ui::RectShape> switches() const {
    std::vector<ui::RectShape> out;
    for (const auto& r : rec.all<ui::RectShape>())
      if (r.rect.width() == 36 && r.rect.height() == 20) out.push_back(r);
    return out;
  }
  int count(std::string_view text) const {
    int n = 0;
    for (const auto& t : rec.all<ui::TextShape>()) n += t.text == text;
    return n;
  }
};

TEST(PermissionRows, ReadOnlySwitchDimsUnderAgentDecidesAndStillFlips) {
  for (const auto commands : {PermissionPolicy::AlwaysAsk, PermissionPolicy::AgentDecides}) {
    SCOPED_TRACE(int(commands));
    PermFrame f;
    PermissionPolicy edits = PermissionPolicy::AlwaysAsk, cmds = commands;
    bool ask = false, changed = false;
    const auto draw = [&] { permissions_rows(edits, cmds, ask, changed); };
    // 30 frames at 1/60 s give half a second before the fill is compared exactly.
    f.run(30, draw);
    const auto sw = f.switches();
    ASSERT_EQ(sw.size(), 1u);
    // Off and dark: the track rgb(56, 56, 56), at 40 % while dimmed.
    const ui::Rgba off = ui::rgb(56, 56, 56);
    EXPECT_EQ(sw[0].fill, commands == PermissionPolicy::AgentDecides ? at_percent(off, 40) : off);
    EXPECT_EQ(f.count("Always allowed"), 2);
    EXPECT_EQ(f.count("Orchestration only"), 1);
    f.h.click(sw[0].rect.center().x, sw[0].rect.center().y);
    f.run(3, draw);
    // The click must get through even while the switch is dimmed, and it may set ask but must
    // leave the command policy alone.
    EXPECT_TRUE(ask);
    EXPECT_TRUE(changed);
    EXPECT_EQ(cmds, commands);
  }
}

TEST(PermissionRows, SshSwitchAndTerminalIcon) {
  PermFrame f;
  bool melt = true, changed = false;
  const auto draw = [&] { ssh_melt_row(melt, changed); };
  f.run(3, draw);
  // The icon: a 16 by 12 frame with corner radius 2.5, and the cursor line 4.5 long.
  const auto rects = f.rec.all<ui::RectShape>();
  EXPECT_TRUE(std::ranges::any_of(rects, [](const ui::RectShape& r) {
    return r.rect.width() == 16 && r.rect.height() == 12 && r.rounding == 2.5f;
  }));
  const auto lines = f.rec.all<ui::LineShape>();
  // The difference is signed, so the line has to run from left to right: drawn from its other end
  // it would give -4.5.
  EXPECT_TRUE(std::ranges::any_of(lines, [](const ui::LineShape& l) { return l.b.x - l.a.x == 4.5f; }));
  const auto sw = f.switches();
  ASSERT_EQ(sw.size(), 1u);
  f.h.click(sw[0].rect.center().x, sw[0].rect.center().y);
  f.run(3, draw);
  // melt started true, so one click leaves it false.
  EXPECT_FALSE(melt);
  EXPECT_TRUE(changed);
}

}  // namespace
}  // namespace drav::app
