/*
 * Drives session_surfaces_step, the frame step behind the session details card, the pane menu and
 * the cloud jobs panel, and checks what it changes in the App. Tests set window flags or click at
 * computed points, run the step for a few frames, then read the flags back or look the window up
 * in Dear ImGui. Clicks need several frames to take effect, so the number of frames matters. The
 * cloud jobs timing test draws nothing and passes its own clock values, while the lister's answer
 * is awaited in real time.
 */
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <atomic>
#include <thread>

#include "app/window/frame_steps.h"
#include "app/services/session_actions.h"
#include "app/tabs/tab_ops.h"
#include "drav/ui/fonts.h"
#include "drav/ui/widgets.h"
#include "drav/ui/repaint.h"
#include "support/app_window.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

using namespace std::chrono_literals;

class SessionSurfaces : public drav::test::TempHomeTest {};

// Dear ImGui keeps a window's record after it stops being drawn, so finding it is not enough;
// `Active` is set only when it was begun in the current frame. Call this inside the frame, after
// the step.
bool window_drawn(const char* name) {
  const ImGuiWindow* w = ImGui::FindWindowByName(name);
  return w && w->Active;
}

// Runs the step in `frames` harness frames; true when the window was drawn in the last one.
bool step_frames(test::UiHarness& ui, App& app, int frames, const char* window, FrameClock::time_point now = {}) {
  bool drawn = false;
  FrameInput input;
  ui.run_bare(frames, [&] {
    FrameEnv env{input};
    // A default time point means that the caller gave none, and the env keeps its own time.
    if (now != FrameClock::time_point{}) env.now = now;
    session_surfaces_step(app, env);
    drawn = window_drawn(window);
  });
  return drawn;
}

// Stands in for the cloud job query and counts its calls. While `open` is false a call spins
// without a time limit, so a test that shuts the gate must open it again.
struct CountingLister {
  std::shared_ptr<std::atomic<bool>> open = std::make_shared<std::atomic<bool>>(true);
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
  CloudJobLister fn(std::size_t jobs = 2) {
    // Captures copies of the shared pointers and not `this`, so a call still running on another
    // thread stays valid after the lister is gone.
    return [open = open, calls = calls, jobs] {
      ++*calls;
      while (!*open) std::this_thread::yield();
      return CloudJobList(std::vector<CloudJob>(jobs, CloudJob{"job-1", "running", "Build", "", ""}));
    };
  }
};

TEST_F(SessionSurfaces, DetailsIntentShowsHidesAndMoves) {
  App app = test::window_of(2, 1);
  struct Step {
    std::uint64_t pane;
    bool shown;
  };
  const std::uint64_t other = app.tabs[1].focused;
  // The same pane toggles the card off and on; another pane takes over the card while it is shown,
  // without hiding it first. The pane id stays recorded after hiding.
  for (const Step& s : {Step{0, true}, Step{0, false}, Step{0, true}, Step{other, true}, Step{other, false}}) {
    toggle_session_details(app, s.pane);
    EXPECT_EQ(app.window.details_card.shown, s.shown) << s.pane;
    EXPECT_EQ(app.window.details_card.pane, s.pane);
  }
}

TEST_F(SessionSurfaces, TheCardWaitsUnderTheSettingsWindowAndTheDashboard) {
  test::UiHarness ui{test::HarnessOptions{.width = 1000, .height = 680}};
  App app = App::make();
  // The step runs alone here, so the pane's rectangle is set by hand; the card's fit depends on
  // it.
  find_pane(app.tabs[0].root, 0)->rect = pane::Rect{0, 35, 1000, 680};
  app.window.details_card = DetailsCard{true, 0};
  app.window.settings_page = 3;
  EXPECT_FALSE(step_frames(ui, app, 2, "##session_info_card"));
  // Covered is not closed: the flag stays set, so the card returns by itself when the settings
  // page goes away.
  EXPECT_TRUE(app.window.details_card.shown);
  app.window.settings_page.reset();
  EXPECT_TRUE(step_frames(ui, app, 2, "##session_info_card"));
  app.window.runs_dashboard_open = true;
  EXPECT_FALSE(step_frames(ui, app, 2, "##session_info_card"));
  EXPECT_TRUE(app.window.details_card.shown);
  app.window.runs_dashboard_open = false;
  // A pane too narrow for the card closes it with the notice.
  find_pane(app.tabs[0].root, 0)->rect = pane::Rect{0, 35, 600, 680};
  EXPECT_FALSE(step_frames(ui, app, 1, "##session_info_card"));
  EXPECT_FALSE(app.window.details_card.shown);
  EXPECT_EQ(app.window_notice.text(), "Pane too narrow for session details");
}

TEST_F(SessionSurfaces, MenuEntriesReachTheWindow) {
  test::UiHarness ui{test::HarnessOptions{.width = 1000, .height = 680}};
  App app = test::window_of(1, 2);
  const std::uint64_t pane = app.tabs[0].focused;
  find_pane(app.tabs[0].root, pane)->rect = pane::Rect{0, 35, 1000, 680};  // room for the card
  app.sessions.pane_menu_anchor = ui::Vec2{100, 100};
  struct Case {
    float y;  // rows of 30 after a 6-point top, a 7-point separator after the second
    std::function<bool(const App&)> done;
  };
  // With the menu at y 100 the first row spans 106 to 136, the second 136 to 166 and the third 173
  // to 203, so the clicks land at 121, 188 and 151. The row that closes the pane is tried last
  // because the other two need the pane.
  const Case cases[] = {
      {100 + 6 + 15, [&](const App& a) { return a.rename_editor.active && a.rename_editor.pane_id == pane; }},
      {100 + 6 + 60 + 7 + 15, [&](const App& a) { return a.window.details_card.shown && a.window.details_card.pane == pane; }},
      {100 + 6 + 30 + 15, [&](const App& a) { return pane_count(a.tabs[0].root) == 1; }},
  };
  for (const Case& c : cases) {
    // Choosing an entry closes the menu, so it is opened anew for each case.
    app.window.pane_menu = pane;
    step_frames(ui, app, 2, "");
    ui.click(160, c.y);
    step_frames(ui, app, 4, "");
    EXPECT_FALSE(app.window.pane_menu) << c.y;
    EXPECT_TRUE(c.done(app)) << c.y;
    app.window.details_card.shown = false;
  }
}

TEST_F(SessionSurfaces, CardButtonsReachTheWindow) {
  test::UiHarness ui{test::HarnessOptions{.width = 1000, .height = 680}};
  App app = test::window_of(2, 1);
  // The agent's pane is in the first tab, so starting from the second lets the test see "Continue
  // locally" switch tabs.
  app.active_tab = 1;
  Pane& p = *find_pane(app.tabs[0].root, 0);
  p.rect = pane::Rect{0, 35, 1000, 680};
  p.agent = agent::AgentSession::make(home(), std::nullopt, 0);
  p.agent->conversation_file = home() / "c-5.json";
  // Cleared first, so that finding it true later proves the button set it.
  p.agent->focus_input = false;
  app.window.details_card = DetailsCard{true, 0};
  // The agent card starts 35 under the pane's top, 310 wide at its right; buttons 12 inside.
  const float left = 1000 - 310 + 14, top = 35 + 35 + 12;
  float tw_continue = 0, tw_runs = 0;
  // Text can be measured only inside a frame, with the fonts loaded.
  ui.run_bare(1, [&] {
    tw_continue = ui::text_width("Continue locally", ui::proportional_font(11.5f));
    tw_runs = ui::text_width("View runs", ui::proportional_font(11.5f));
  });
  step_frames(ui, app, 2, "");
  ui.click(left + 10, top + 12);
  step_frames(ui, app, 4, "");
  EXPECT_EQ(app.active_tab, 0u);
  EXPECT_TRUE(p.agent->focus_input);
  EXPECT_TRUE(app.window.details_card.shown);  // it stays open
  // Each button before the third takes its text width plus 28, and 10 more lands inside it. Unlike
  // the first button, this one closes the card.
  ui.click(left + tw_continue + 28 + tw_runs + 28 + 10, top + 12);
  step_frames(ui, app, 4, "");
  EXPECT_FALSE(app.window.details_card.shown);
  ASSERT_TRUE(app.sessions.export_dialog);
  EXPECT_EQ(app.sessions.export_dialog->path, home() / "c-5.json");
}

TEST_F(SessionSurfaces, CloudJobsFetchWhileOpenAndVisibleEveryEightSeconds) {
  App app = App::make();
  CountingLister lister;
  app.sessions.cloud_jobs_lister = lister.fn();
  FrameInput input;
  const auto t0 = FrameClock::now();
  auto frame = [&](FrameClock::time_point now) {
    FrameEnv env{input};
    env.draw = false;
    env.now = now;
    session_surfaces_step(app, env);
  };
  // Repeats frames until the fetch has been collected. The simulated time stands still meanwhile,
  // so the eight seconds still count from the value passed in; the deadline uses real time.
  auto settle = [&](FrameClock::time_point now) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (app.sessions.cloud_jobs && app.sessions.cloud_jobs->fetch && std::chrono::steady_clock::now() < deadline) {
      frame(now);
      std::this_thread::yield();
    }
  };
  // With the dashboard open nothing is fetched.
  app.window.cloud_jobs_open = true;
  app.window.runs_dashboard_open = true;
  frame(t0);
  ASSERT_TRUE(app.sessions.cloud_jobs);
  EXPECT_FALSE(app.sessions.cloud_jobs->fetch);
  app.window.runs_dashboard_open = false;
  frame(t0);
  EXPECT_TRUE(app.sessions.cloud_jobs->loading);
  settle(t0);
  EXPECT_EQ(app.sessions.cloud_jobs->jobs.size(), 2u);
  // Begins a new repaint frame, so that the deadline read below belongs to the frame at 7.9
  // seconds.
  ui::begin_repaint_frame();
  frame(t0 + 7900ms);
  EXPECT_FALSE(app.sessions.cloud_jobs->fetch);
  // The next fetch is due in 100 ms: the frame asks to be drawn again by then.
  ASSERT_TRUE(ui::repaint_deadline());
  EXPECT_LE(*ui::repaint_deadline(), 101ms);
  // Exactly eight seconds already counts as due.
  frame(t0 + 8000ms);
  EXPECT_TRUE(app.sessions.cloud_jobs->fetch);
  settle(t0 + 8000ms);
  EXPECT_EQ(*lister.calls, 2);
  // The title bar's toggle drops the panel; reopening starts from an empty list.
  app.window.cloud_jobs_open = false;
  frame(t0 + 9s);
  EXPECT_FALSE(app.sessions.cloud_jobs);
  *lister.open = false;
  app.window.cloud_jobs_open = true;
  frame(t0 + 10s);
  // With the gate shut the lister cannot answer, so this state holds still for the checks: the two
  // old jobs are gone and a fetch runs at once, without waiting for the interval.
  EXPECT_TRUE(app.sessions.cloud_jobs->jobs.empty());
  EXPECT_TRUE(app.sessions.cloud_jobs->loading);
  *lister.open = true;
}

TEST_F(SessionSurfaces, CloudJobsPanelAlongTheRightEdge) {
  struct Case {
    float width, panel;
  };
  for (const Case& c : {Case{700, 280}, Case{1000, 320}}) {
    test::UiHarness ui{test::HarnessOptions{.width = c.width, .height = 680}};
    App app = App::make();
    CountingLister lister;
    app.sessions.cloud_jobs_lister = lister.fn();
    app.window.cloud_jobs_open = true;
    // Asserted, because the window pointer taken next is used without a null check.
    ASSERT_TRUE(step_frames(ui, app, 2, "##cloud_jobs_panel"));
    const ImGuiWindow* w = ImGui::FindWindowByName("##cloud_jobs_panel");
    EXPECT_FLOAT_EQ(w->Size.x, c.panel) << c.width;
    // The left edge is at 420 for the 700-wide window and at 680 for the 1000-wide one.
    EXPECT_FLOAT_EQ(w->Pos.x, c.width - c.panel) << c.width;
    EXPECT_FLOAT_EQ(w->Pos.y, 35.0f);
    EXPECT_FLOAT_EQ(w->Size.y, 680.0f - 35.0f);
    // Escape closes it through the frame and the toggle follows.
    ui.chord(ImGuiKey_Escape);
    step_frames(ui, app, 2, "");
    EXPECT_FALSE(app.sessions.cloud_jobs);
    // The flag must fall together with the panel; left on, it would bring the panel back in the
    // next frame.
    EXPECT_FALSE(app.window.cloud_jobs_open);
  }
}

}  // namespace
}  // namespace drav::app
