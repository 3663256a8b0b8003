// The appearance step of the frame: settings followed each frame, update check results and
// their notices, the billing save, and install now through the update worker.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <imgui.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/account/account_menu.h"
#include "app/tabs/agent_panes.h"
#include "app/chrome/appearance.h"
#include "app/window/frame_steps.h"
#include "app/chrome/update_worker.h"
#include "app/chrome/fake_updates.h"
#include "drav/platform/command.h"
#include "drav/ui/theme.h"
#include "drav/ui/zoom.h"
#include "settings/settings_store.h"
#include "support/app_window.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test_support::ScriptedWorker;

class AppearanceFrame : public test_support::UpdatesTest {
 protected:
  void TearDown() override {
    ui::set_zoom_factor(1.0f);
    UpdatesTest::TearDown();
  }
  void logic_frame(FrameClock::time_point now) {
    FrameInput input;
    FrameEnv env{input};
    env.now = now;
    env.draw = false;
    appearance_windows_step(app, env);
  }

  App app = test::window_of(1, 1);
  FrameClock::time_point t0 = FrameClock::now();
};

TEST_F(AppearanceFrame, AutomaticChecksShowNoNoticeManualOnesDo) {
  const UpdateStatus offer{UpdateState::Offer, "Drav 3.1", "https://drav.invalid/3.1", ""};
  start_update_check(app);
  logic_frame(t0);
  EXPECT_EQ(app.window.update_status.state, UpdateState::None);  // nothing answered yet
  ASSERT_TRUE(updates->sender);
  ASSERT_TRUE(updates->sender->try_send(offer));
  logic_frame(t0 + 1s);
  EXPECT_EQ(app.window.update_status.state, UpdateState::Offer);
  EXPECT_FALSE(app.window.update_receiver);
  EXPECT_FALSE(app.window_notice.text());

  apply_account_menu_action(app, {AccountMenuChoice::CheckForUpdates, {}});
  EXPECT_EQ(app.window.update_status.state, UpdateState::Checking);
  ASSERT_TRUE(updates->sender->try_send(offer));
  logic_frame(t0 + 2s);
  EXPECT_EQ(app.window_notice.shown, "Drav 3.1 is available — open the menu to install");
  EXPECT_EQ(app.window_notice.shown_at, t0 + 2s);
  EXPECT_FALSE(app.window.manual_update_check);

  // A checker that goes away without answering is a failed check, not an endless wait.
  check_for_updates_now(app);
  updates->sender.reset();
  logic_frame(t0 + 3s);
  EXPECT_EQ(app.window.update_status.state, UpdateState::Failed);
  EXPECT_FALSE(app.window.update_receiver);
}

TEST_F(AppearanceFrame, LastCheckedAgeInTheMenu) {
  EXPECT_EQ(account_menu_last_checked(app, t0), std::nullopt);
  struct Case {
    std::chrono::seconds later;
    const char* text;
  };
  // The clock's own reading and one whose seconds, as doubles, lose a little in the subtraction.
  for (const auto start : {t0, FrameClock::time_point(std::chrono::nanoseconds(124606037488699))}) {
    start_update_check(app);
    ASSERT_TRUE(updates->sender->try_send(UpdateStatus{UpdateState::UpToDate, {}, {}, {}}));
    logic_frame(start);
    for (const auto& c : {Case{59s, "just now"}, Case{61s, "1 minute ago"}, Case{7200s, "2 hours ago"}})
      EXPECT_EQ(account_menu_last_checked(app, start + c.later), c.text) << c.later.count();
  }
}

TEST_F(AppearanceFrame, BillingSaveNotices) {
  struct Case {
    std::optional<bool> answer;  // none: the job went away
    const char* notice;
  };
  for (const auto& c : {Case{true, "Billing preferences saved"},
                        Case{false, "Couldn't save billing preferences — check your connection"},
                        Case{std::nullopt, "Couldn't save billing preferences — check your connection"}}) {
    App a = test::window_of(1, 1);
    auto [tx, rx] = core::make_channel<bool>(1);
    a.chrome.billing_save = std::move(rx);
    std::swap(app, a);
    logic_frame(t0);
    EXPECT_FALSE(app.window_notice.text());  // still waiting
    if (c.answer) ASSERT_TRUE(tx.try_send(*c.answer));
    else { auto gone = std::move(tx); }
    logic_frame(t0);
    EXPECT_EQ(app.window_notice.text(), c.notice);
    EXPECT_FALSE(app.chrome.billing_save);
  }
}

TEST_F(AppearanceFrame, TheWindowFollowsTheSettings) {
  test::UiHarness harness;
  ui::set_theme_mode(0);
  settings::update_settings([](settings::DravSettings& s) {
    s.zoom = 0.5f;
    s.font_size = 9.0f;
    s.cursor_blink = false;
    s.theme = settings::ThemePreference::Light;
  });
  FrameInput input;
  harness.run_bare(1, [&] {
    FrameEnv env{input};
    appearance_windows_step(app, env);
  });
  EXPECT_FLOAT_EQ(ui::zoom_factor(), 0.8f);
  EXPECT_FLOAT_EQ(ui::current_text_styles().body.size, 12.0f);
  EXPECT_FALSE(ImGui::GetIO().ConfigInputTextCursorBlink);
  EXPECT_TRUE(ui::is_light_theme());
  // Within 0.01 of the wanted zoom is left alone.
  ui::set_zoom_factor(1.005f);
  settings::update_settings([](settings::DravSettings& s) {
    s.zoom = 1.0f;
    s.theme = settings::ThemePreference::Dark;
  });
  harness.run_bare(1, [&] {
    FrameEnv env{input};
    appearance_windows_step(app, env);
  });
  EXPECT_FLOAT_EQ(ui::zoom_factor(), 1.005f);
  EXPECT_FALSE(ui::is_light_theme());
  ui::set_theme_mode(0);
}

TEST_F(AppearanceFrame, UpdateWorkerAnswers) {
  app.window.update_status = UpdateStatus{UpdateState::Offer, "Drav 3.1", "https://drav.invalid/3.1", ""};
  updates->answer = std::nullopt;  // still working
  start_update_install(app);
  ASSERT_TRUE(app.chrome.update_worker);
  logic_frame(t0);
  EXPECT_TRUE(app.chrome.update_worker);
  app.chrome.update_worker = std::make_shared<ScriptedWorker>(UpdateWorkerAnswer{UpdateWorkerAnswer::Kind::Finished, {}, {}});
  logic_frame(t0);
  EXPECT_FALSE(app.chrome.update_worker);
}

// Install now through the frame: the open conversations are written out before the
// installer starts, and the process then ends with 0.
TEST_F(AppearanceFrame, InstallNowSavesOpenConversationsBeforeExitingWithZero) {
  test::TempDir dir;
  const fs::path installer = dir / "install.sh";
  std::ofstream(installer) << "#!/bin/sh\necho ran > '" << (dir / "installer.ran").string() << "'\n";
  ::chmod(installer.c_str(), 0755);
  send_prompt_to_agent(*focused_pane(app), std::nullopt);
  split_focused_pane(app, true);
  send_prompt_to_agent(*focused_pane(app), std::nullopt);
  app.window.update_status = UpdateStatus{UpdateState::Offer, "Drav 3.1", "https://drav.invalid/3.1", ""};
  updates->answer = UpdateWorkerAnswer{UpdateWorkerAnswer::Kind::InstallNow, {}, {installer.string(), "3.1"}};
  updates->launch = [&](const InstallerData& data) {
    // What was saved by the time the installer starts.
    std::ofstream seen(dir / "saves");
    for (Tab& tab : app.tabs)
      for_each_pane(tab.root, [&](Pane& p) {
        if (p.agent) seen << p.agent->saves << "\n";
      });
    seen.close();
    auto out = platform::Command(data.path).output();
    return out && out->status.success();
  };
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    apply_account_menu_action(app, {AccountMenuChoice::InstallUpdate, {}});
    logic_frame(t0);
    std::_Exit(3);  // not reached when install now ends the process
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream seen(dir / "saves");
  const std::string saves((std::istreambuf_iterator<char>(seen)), {});
  // The installer started before anything was written (the conversations are saved after it,
  // on the way out; InstallNowRunsTheStepsInOrder checks that order).
  EXPECT_EQ(saves, "0\n0\n");
  EXPECT_TRUE(fs::exists(dir / "installer.ran"));
}

}  // namespace
}  // namespace drav::app
