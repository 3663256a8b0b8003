#include <gtest/gtest.h>
#include <imgui.h>

#include <optional>

#include "app/window/app_start.h"
#include "app/window/frame_input.h"
#include "app/window/frame_loop.h"
#include "drav/ui/font_atlas.h"
#include "settings/settings_store.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

class FirstWindowFonts : public drav::test::TempHomeTest {};

// At the default font size the window's first frames draw with the atlas built before them: a
// size or glyph they ask for beyond it costs a rebuild whose new texture stalls a frame just
// as the user types, and draws stand-in sizes until then. A shell pane or an agent pane first.
TEST_F(FirstWindowFonts, FirstFramesNeedNoRebuild) {
  struct Case {
    bool agent_first;
    float font_size;
  };
  for (const Case c : {Case{false, 15.0f}, Case{true, 15.0f}}) {
    settings::DravSettings s = *settings::settings_snapshot();
    s.agent_first = c.agent_first;
    s.font_size = c.font_size;
    settings::commit_settings(s);
    test::UiHarness ui{test::HarnessOptions{.width = 1000, .height = 680, .font_size = c.font_size}};
    prepare_window_style(ui.context(), s, std::nullopt);
    App app = make_window_app();
    FrameInput input;
    std::optional<FrameEnv> env;
    ui.set_before_new_frame([&] {
      env.emplace(FrameEnv{input});
      frame_before_toolkit(app, *env);
    });
    auto frame = [&] { frame_after_toolkit(app, *env); input.begin_frame(); };
    ui.run(1, frame);  // the build the window makes before its first frame, then that frame
    const std::uint64_t built = ui::atlas_generation(ui.context());
    ui.run(4, frame);
    EXPECT_EQ(ui::atlas_generation(ui.context()), built)
        << "agent_first " << c.agent_first << ", font size " << c.font_size;
  }
}

}  // namespace
}  // namespace drav::app
