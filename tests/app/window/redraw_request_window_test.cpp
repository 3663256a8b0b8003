// A frame whose layout moved after it was drawn asks to be drawn again before it is shown: on
// a real X server (Xvfb) the window host renders none of such a frame and draws the next one at
// once; a frame straight after one it drew again is shown whatever it asks, so a layout that
// keeps moving still reaches the screen.
#include <gtest/gtest.h>

#include <imgui.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "drav/ui/repaint.h"
#include "drav/ui/window_host.h"
#include "support/x_session.h"

namespace drav::app {
namespace {

TEST(RedrawBeforeShowing, AFrameThatAsksIsNotRenderedAndTheNextOneIs) {
  auto x = std::make_unique<test::XSession>(false);
  ASSERT_TRUE(x->ready()) << x->problem();
  ::setenv("DISPLAY", x->display().c_str(), 1);
  ui::HostOptions options;
  options.title = "redraw";
  options.width = 200;
  options.height = 120;
  options.decorated = false;
  options.max_frames = 8;
  std::vector<int> rendered;
  auto ran = ui::run_window(options, [&](ui::HostFrame& frame) {
    const int f = frame.index();
    // A picture of its own each frame, so every frame drawn is one to present.
    ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(10, 10), ImVec2(60, 60), IM_COL32(f * 30, 80, 200, 255));
    frame.capture([&rendered, f](const ui::Image&) { rendered.push_back(f); });
    if (f == 3 || f == 4 || f == 6) ui::redraw_before_showing();
  });
  ASSERT_TRUE(ran) << ran.error().message;
  EXPECT_EQ(ran->frames, 8);
  EXPECT_EQ(rendered, (std::vector<int>{0, 1, 2, 4, 5, 7}));
  EXPECT_EQ(ran->presented, 6);
}

}  // namespace
}  // namespace drav::app
