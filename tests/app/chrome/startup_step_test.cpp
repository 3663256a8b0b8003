// The frame's start-up notices, notification clicks and review comments for the agent.
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "app/tabs/agent_panes.h"
#include "app/window/frame_steps.h"
#include "app/chrome/startup_notices.h"
#include "drav/platform/arch.h"
#include "drav/shell/pty_session.h"
#include "startup/renderer_choice.h"
#include "settings/settings_store.h"
#include "support/app_window.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {
using namespace std::chrono_literals;

// Leaves a panel in the app with comments waiting in agent_prompt, the field from which the frame
// step takes them.
void review_panel_with(App& app, std::string comments) {
  auto panel = review::ReviewPanel::make("/srv/repo", false);
  panel.agent_prompt = std::move(comments);
  app.code_review = std::move(panel);
}

// Runs startup_notifications_step on a small window, either drawn in a harness or as logic alone.
// The renderer flags and the settings store outlive a single test, so they are reset around each
// one, while `app` is built anew with the fixture.
class StartupNoticesFrame : public test::TempHomeTest {
 protected:
  void SetUp() override { settings::testing::reset_settings_store(); }
  void TearDown() override {
    // A flag left set here would raise its notice in the next test's frames, and that test's empty
    // list or missing toast could no longer be relied on.
    renderer_flags().started_in_fallback = false;
    renderer_flags().renderer_wedged = false;
    settings::testing::reset_settings_store();
  }
  // Frames drawn in the harness.
  void drawn_frames(test::UiHarness& ui, int n) {
    // One input serves all the drawn frames, whereas logic_frames makes a new one for each.
    FrameInput input;
    ui.run_bare(n, [&] {
      FrameEnv env{input};
      startup_notifications_step(app, env);
    });
  }
  void logic_frames(int n) {
    for (int i = 0; i < n; ++i) {
      FrameInput input;
      FrameEnv env{input};
      // With drawing off the step needs no ImGui frame, so tests that use only this helper create
      // no UiHarness.
      env.draw = false;
      startup_notifications_step(app, env);
    }
  }
  App app = test::window_of(2, 2);
};

TEST_F(StartupNoticesFrame, RendererNoticesOncePerRunAndTheFrameCounter) {
  logic_frames(2);
  EXPECT_TRUE(app.window.notifications.notifications.empty());
  EXPECT_EQ(app.chrome.frame_counter, 2u);
  // The flags are set after two frames have passed, which shows that the step reads them on later
  // frames too and not just on the first.
  renderer_flags().started_in_fallback = true;
  renderer_flags().renderer_wedged = true;
  logic_frames(3);
  // The counter goes up once per frame whether or not a notice is raised: 2 + 3 = 5.
  EXPECT_EQ(app.chrome.frame_counter, 5u);
  const auto& list = app.window.notifications.notifications;
  ASSERT_EQ(list.size(), 2u);
  // This machine's own processor is the build's, so the texts of any other processor show.
  ASSERT_NE(platform::native_arch(), std::optional<std::string>("ARM64"));
  EXPECT_EQ(list[0].title, "Restarted in compatibility mode");
  EXPECT_EQ(list[0].body, "The renderer crashed. Settings ▸ Appearance.");
  EXPECT_EQ(list[1].title, "Graphics driver is failing");
  EXPECT_EQ(list[1].body, "Next start will use compatibility mode.");
  EXPECT_FALSE(list[0].read);
}

TEST_F(StartupNoticesFrame, ANotifiedPaneInAnotherTabBecomesActiveWithItsFocusKept) {
  Tab& second = app.tabs[1];
  const std::uint64_t focused = second.focused;
  // Looks for a pane of the second tab that does not have the focus; 0 would mean that none was
  // found.
  std::uint64_t other = 0;
  for_each_pane(second.root, [&](Pane& p) {
    if (p.id != focused) other = p.id;
  });
  Pane* target = find_pane(second.root, other);
  // This gives the pane an agent without sending a prompt. It has to come before the next line,
  // which reaches through target->agent.
  send_prompt_to_agent(*target, std::nullopt);
  target->agent->shows_terminal = true;
  ASSERT_TRUE(show_notified_pane(app, other));
  EXPECT_EQ(app.active_tab, 1u);
  // The tab is switched and the agent's conversation replaces its terminal, but the focus stays on
  // the pane that had it, even though another pane was asked for.
  EXPECT_EQ(app.tabs[1].focused, focused);
  EXPECT_FALSE(target->agent->shows_terminal);
  // An unknown pane id returns false and leaves the active tab alone.
  EXPECT_FALSE(show_notified_pane(app, 9999));
  EXPECT_EQ(app.active_tab, 1u);
}

TEST_F(StartupNoticesFrame, TheNotificationCentreClosesOnAClickOutsideAndARowShowsItsPane) {
  // The pane belongs to the second tab while the first is active, so a change of active_tab proves
  // that the row was followed.
  const std::uint64_t pane = app.tabs[1].focused;
  Notification n;
  n.title = "Agent finished";
  n.body = "tab two";
  n.pane = pane;
  n.toast = false;
  n.kind = NotificationKind::TaskCompleted;  // an alert's row is not clickable
  push_notification(app.window.notifications, n);
  test::UiHarness ui;
  // Opens the popup by its state instead of a click on a button. The two frames lay out its
  // windows before the test clicks, and the check shows that it does not close by itself.
  const auto open_centre = [&] {
    app.window.notifications.popup_open = true;
    app.window.notifications.anchor_x = 300;
    app.window.notifications.anchor_y = 50;
    drawn_frames(ui, 2);
    EXPECT_TRUE(app.window.notifications.popup_open);
  };
  open_centre();
  // This point is far from the anchor at 300, 50, so the click lands outside the popup. It closes
  // the popup without changing the tab or the notification's read flag.
  ui.click(40, 700);
  drawn_frames(ui, 4);
  EXPECT_FALSE(app.window.notifications.popup_open);
  EXPECT_EQ(app.active_tab, 0u);
  EXPECT_FALSE(app.window.notifications.notifications.front().read);

  open_centre();
  ImGuiWindow* list = nullptr;
  // ImGui builds a child window's full name from its parent's name and its own, so the list is
  // found by a part of the name.
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (std::string_view(w->Name).find("##notifications_list") != std::string_view::npos) list = w;
  ASSERT_NE(list, nullptr);
  // The centre holds a single notification, so a point just inside the list's top left corner
  // falls on its row.
  ui.click(list->Pos.x + 60, list->Pos.y + 20);
  drawn_frames(ui, 4);
  EXPECT_EQ(app.active_tab, 1u);
  EXPECT_FALSE(app.window.notifications.popup_open);
  // Opening the row's pane leaves its read flag as it was.
  EXPECT_FALSE(app.window.notifications.notifications.front().read);
}

// Review comments go where the focused pane takes text.
TEST_F(StartupNoticesFrame, ReviewCommentsReachTheFocusedPane) {
  struct Case {
    const char* what;
    std::function<void(Pane&)> make;
    std::function<void(const Pane&)> check;
    const char* notice;
  };
  // Each case prepares the focused pane, then names the field that must receive the comments and
  // the toast that must report it.
  const Case cases[] = {
      {"terminal prompt replaced",
       [](Pane& p) {
         // Without an agent the pane has only its prompt. The text already there must be replaced,
         // not added to.
         p.agent.reset();
         p.prompt_text = "ls -la";
       },
       [](const Pane& p) {
         EXPECT_EQ(p.prompt_text, "fix the loop");
         EXPECT_TRUE(p.focus_prompt_request);
       },
       "Review comments sent to the prompt"},
      {"agent conversation", [](Pane& p) { send_prompt_to_agent(p, std::nullopt); },
       [](const Pane& p) {
         EXPECT_EQ(p.agent->input_text, "fix the loop");
         EXPECT_TRUE(p.agent->focus_input);
       },
       "Review comments sent to the conversation"},
      {"agent showing its terminal",
       [](Pane& p) {
         send_prompt_to_agent(p, std::nullopt);
         p.agent->shows_terminal = true;
       },
       [](const Pane& p) {
         // While the terminal is shown the prompt takes the comments, and the conversation's input
         // must stay empty.
         EXPECT_EQ(p.prompt_text, "fix the loop");
         EXPECT_TRUE(p.agent->input_text.empty());
       },
       "Review comments sent to the prompt"},
      {"conversation on the phone",
       [](Pane& p) {
         send_prompt_to_agent(p, std::nullopt);
         p.agent->on_phone = true;
         p.agent->input_text = "mine";
       },
       [](const Pane& p) {
         // A refused delivery keeps what the user had typed and does not fall back to the prompt.
         EXPECT_EQ(p.agent->input_text, "mine");
         EXPECT_TRUE(p.prompt_text.empty());
       },
       "This conversation is on your phone — Take back to type here."},
      {"open compose box of a program",
       [](Pane& p) {
         // No session is started here: the open compose box takes the text by itself.
         p.interactive.emplace("vim");
         p.interactive->compose_open = true;
       },
       [](const Pane& p) {
         EXPECT_EQ(p.interactive->compose_text, "fix the loop");
         EXPECT_TRUE(p.interactive->compose_focus_pending);
       },
       "Review comments sent to the composer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new window for each case keeps one case's agent, program or toast out of the next. The
    // pane reference is taken only afterwards, since the assignment replaces the panes.
    app = test::window_of(1, 2);
    Pane& p = *active_pane(app);
    c.make(p);
    review_panel_with(app, "fix the loop");
    logic_frames(1);
    // The comments are taken out of the panel even when the phone refuses them, so a later frame
    // does not deliver them again, and the panel itself stays open.
    EXPECT_FALSE(app.code_review->agent_prompt);
    c.check(p);
    ASSERT_TRUE(p.toast);
    EXPECT_EQ(p.toast->text, c.notice);
  }
  // Nothing is taken while the review panel is closed.
  app = test::window_of(1, 1);
  logic_frames(1);
  EXPECT_FALSE(active_pane(app)->toast);
}

// A program running in the pane gets the comments as typed input: `cat` echoes them back.
TEST_F(StartupNoticesFrame, ReviewCommentsAreWrittenToARunningProgram) {
  app = test::window_of(1, 1);
  Pane& p = *active_pane(app);
  auto session = shell::spawn_session("cat", "/tmp", 80, 24);
  ASSERT_TRUE(session.has_value());
  // An interactive program with its compose box closed is the case where text goes straight to the
  // session.
  p.interactive.emplace("cat");
  p.interactive->session = std::move(*session);
  review_panel_with(app, "look at line 42");
  logic_frames(1);
  ASSERT_TRUE(p.toast);
  EXPECT_EQ(p.toast->text, "Review comments sent to the agent");
  std::string seen;
  // Output may arrive in pieces, so it is collected and searched as a whole. Each wait is at most
  // 200 ms, which lets the loop look at the 20 s deadline even when the program stays silent.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (seen.find("look at line 42") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    auto ev = p.interactive->session.events.recv_timeout(200ms);
    if (ev)
      if (auto* o = std::get_if<shell::PtyOutput>(&*ev)) seen += o->text;
  }
  EXPECT_NE(seen.find("look at line 42"), std::string::npos) << seen;
  // Nothing follows the text: the user presses Enter.
  EXPECT_EQ(seen.find("look at line 42\r\n"), std::string::npos);
}

}  // namespace
}  // namespace drav::app
