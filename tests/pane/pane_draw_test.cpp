#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "pane/pane_draw.h"
#include "pane/pane_fixture.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace {

using drav::pane::Pane;
using drav::pane::PaneDrawEnv;

struct PaneRig {
  drav::test::TempHome home;
  drav::test::UiHarness h;
  drav::pane::test::FakeUi ui;
  Pane pane;
  PaneDrawEnv env;
  drav::ui::Rect rect{{0, 0}, {700, 500}};
  bool focused = false;
  std::vector<bool> results;

  PaneRig() {
    pane.id = 21;
    pane.cwd = home.home();
    pane.output_width = 600;
    env.prompt.font_size = 14;
    env.prompt.suggest = [](const Pane&) { return std::optional<std::string>(); };
    env.zero_state = [] {
      drav::pane::ZeroStateEnv z;
      z.commit = [](const drav::settings::DravSettings&) {};
      return z;
    };
  }
  void frames(int n) {
    h.run_bare(n, [&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(rect.width(), rect.height()));
      ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
      ImGui::Begin("##panes", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      ImGui::PopStyleVar();
      results.push_back(drav::pane::draw_pane_view(pane, rect, drav::ui::accent_color(), focused, ui, env));
      ImGui::End();
    });
  }
  bool click(float x, float y) {
    results.clear();
    h.click(x, y);
    frames(4);
    return std::find(results.begin(), results.end(), true) != results.end();
  }
};

TEST(PaneDraw, LayoutNumbers) {
  EXPECT_FLOAT_EQ(drav::pane::prompt_area_height(14), 100.0f);
  EXPECT_FLOAT_EQ(drav::pane::output_area_height(200, 14), 100.0f);
  EXPECT_FLOAT_EQ(drav::pane::output_area_height(200, 30), 94.0f);
  EXPECT_FLOAT_EQ(drav::pane::output_area_height(200, 8), 102.0f);
  EXPECT_FLOAT_EQ(drav::pane::output_area_height(50, 14), 0.0f);
}

TEST(PaneDraw, BackgroundPillTextsAndBorder) {
  drav::agent::AgentSession s;
  s.busy = true;
  EXPECT_EQ(drav::pane::background_pill_text(s), "⚡ Working in background — agent");
  s.conversation_title = "";
  EXPECT_EQ(drav::pane::background_pill_text(s), "⚡ Working in background — agent");
  s.busy = false;
  s.conversation_title = "Fix the tests";
  EXPECT_EQ(drav::pane::background_pill_text(s), "✓ Finished — Fix the tests · click to open");
  const drav::ui::Rgba border = drav::pane::pill_border_color(drav::ui::rgb(129, 147, 255));
  EXPECT_EQ(border.a, 140);
  EXPECT_NEAR(border.r, 129, 1);
  EXPECT_NEAR(border.b, 255, 1);
}

TEST(PaneDraw, PillClickShowsTheConversationNextFrame) {
  PaneRig r;
  r.focused = true;
  drav::agent::AgentSession s;
  s.shows_terminal = true;
  s.busy = true;
  r.pane.agent = std::move(s);
  r.frames(3);
  EXPECT_EQ(r.h.repaint_deadline(), std::optional(std::chrono::milliseconds(300)));
  EXPECT_NE(r.pane.prompt_rect, r.pane.rect);  // the terminal view's prompt
  r.click(40, 500 - 26 + 8);
  EXPECT_FALSE(r.pane.agent->shows_terminal);
  r.frames(1);
  EXPECT_EQ(r.pane.prompt_rect, r.pane.rect);  // the agent view takes the whole pane
}

TEST(PaneDraw, QueuedCommandRunsExactlyOnce) {
  PaneRig r;
  r.pane.queued_command = "echo queued";
  r.frames(3);
  ASSERT_EQ(r.pane.blocks.size(), 1u);
  EXPECT_EQ(r.pane.blocks[0].command, "echo queued");
  EXPECT_FALSE(r.pane.queued_command.has_value());
  ASSERT_TRUE(drav::pane::test::poll_until_idle(r.pane, r.ui));
  r.frames(2);
  EXPECT_EQ(r.pane.blocks.size(), 1u);
}

TEST(PaneDraw, MeltEndsTheBlockAndStartsTheAgent) {
  PaneRig r;
  drav::shell::CommandBlock b = drav::shell::block_new(5, "ssh box", r.pane.cwd.string());
  r.pane.blocks.push_back(b);
  drav::pane::InteractiveSession is("ssh");
  is.id = 5;
  r.pane.interactive = std::move(is);
  drav::pane::set_interactive_view([](Pane&, const drav::ui::Rect&, bool, std::span<const drav::pane::InputEvent>) {
    drav::pane::InteractiveViewResult out;
    out.melt = drav::pane::MeltRequest{"me@box", {"-p", "2222"}};
    return out;
  });
  r.frames(1);
  drav::pane::set_interactive_view(nullptr);
  EXPECT_FALSE(r.pane.interactive.has_value());
  ASSERT_TRUE(r.pane.agent.has_value());
  EXPECT_EQ(r.pane.blocks[0].exit_code, std::optional<std::int32_t>(0));
  const std::string& out = r.pane.blocks[0].output;
  ASSERT_GE(out.size(), std::string(drav::pane::kMeltedNote).size());
  EXPECT_EQ(out.substr(out.size() - std::string(drav::pane::kMeltedNote).size()), drav::pane::kMeltedNote);
}

TEST(PaneDraw, ClickOnAnUnfocusedPaneFocusesItInEveryView) {
  for (int view = 0; view < 3; ++view) {
    for (bool focused : {false, true}) {
      PaneRig r;
      r.focused = focused;
      if (view == 1) r.pane.interactive.emplace("vim");
      if (view == 2) r.pane.agent.emplace();
      r.frames(2);
      EXPECT_EQ(r.click(300, 100), !focused) << "view " << view << " focused " << focused;
      if (view == 0 && !focused) {
        EXPECT_TRUE(r.pane.focus_prompt_request);
      }
    }
  }
}

TEST(PaneDraw, CtrlUpAttachesTheLastOutputInsteadOfHistory) {
  PaneRig r;
  r.focused = true;
  drav::shell::CommandBlock b = drav::shell::block_new(0, "make", r.pane.cwd.string());
  drav::shell::block_append_output(b, "error: missing\n");
  drav::shell::block_finish(b, 2);
  r.pane.blocks.push_back(b);
  r.pane.focus_prompt_request = true;
  r.frames(3);
  r.h.chord(ImGuiMod_Ctrl | ImGuiKey_UpArrow);
  r.frames(3);
  EXPECT_NE(r.pane.prompt_text.find("error: missing"), std::string::npos);
  EXPECT_FALSE(r.pane.history_open);
  r.h.chord(ImGuiMod_Shift | ImGuiKey_UpArrow);
  r.frames(3);
  EXPECT_TRUE(r.pane.history_open);
}

TEST(PaneDraw, ZeroStateRowOpensThePicker) {
  PaneRig r;
  r.focused = true;
  r.frames(2);
  // Second help row ("reopen a past conversation") of the panel at the foot of the output area.
  const float out_h = drav::pane::output_area_height(500, 14);
  const float y = out_h - 187.2f - 1.0f + 1.0f + 19.0f + 24.0f + 4.05f + 21.3f + 10.65f;
  r.click(30, y);
  EXPECT_TRUE(r.pane.conversation_picker_request);
  EXPECT_TRUE(r.pane.picker_query.empty());
  EXPECT_EQ(r.pane.picker_selected, 0u);
}

}  // namespace
