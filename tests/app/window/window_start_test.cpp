// Window start: the theme from the settings, the application object in its order, and the
// constructors of a fresh pane.
#include <gtest/gtest.h>

#include "support/loopback_server.h"
#include <imgui.h>

#include <fstream>

#include "agent/neighbours.h"
#include "app/chrome/update_worker.h"
#include "app/tabs/tab_config_folder.h"
#include "app/window/app_start.h"
#include "drav/ui/color.h"
#include "drav/ui/theme.h"
#include "settings/hooks.h"
#include "settings/session.h"
#include "settings/settings_store.h"
#include "support/fake_opener.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

namespace fs = std::filesystem;
using settings::ThemePreference;

class WindowStart : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    // With agent_first off the first pane is a terminal, which the test of pane zero relies on.
    settings::update_settings([](settings::DravSettings& s) { s.agent_first = false; });
  }
  void TearDown() override {
    // The hook is shared by the whole process and one test's hook refers to its local variables,
    // so it has to be dropped before another test can trigger it. The theme mode is put back for
    // the same reason: it outlasts the test.
    settings::set_wake_convo_sync_hook({});
    ui::set_theme_mode(0);
    TempHomeTest::TearDown();
  }
};

TEST_F(WindowStart, FontSizeIsClampedTo12Through20) {
  // Values just outside each end, 11.9 and 20.5, stand beside the ends themselves, so a bound that
  // is off or rounded shows up.
  const std::pair<float, float> cases[] = {{8, 12}, {11.9f, 12}, {12, 12}, {15, 15}, {20, 20}, {20.5f, 20}, {40, 20}};
  for (const auto& [given, applied] : cases) EXPECT_FLOAT_EQ(clamp_font_size(given), applied) << given;
  // The clamped size is what the style installs.
  test::UiHarness h;
  apply_theme(h.context(), ThemePreference::Dark, 40.0f, std::nullopt);
  EXPECT_FLOAT_EQ(ui::current_text_styles().body.size, 20.0f);
  apply_theme(h.context(), ThemePreference::Dark, 3.0f, std::nullopt);
  EXPECT_FLOAT_EQ(ui::current_text_styles().body.size, 12.0f);
}

TEST_F(WindowStart, SystemThemeFollowsTheDesktop) {
  struct Case {
    ThemePreference pref;
    std::optional<bool> desktop_light;
    bool light;
  };
  // Only the System preference looks at the desktop, and a desktop that gives no answer counts as
  // dark. The last two rows set a desktop that disagrees with the explicit choice, which has to
  // win.
  const Case cases[] = {
      {ThemePreference::System, true, true},   {ThemePreference::System, false, false},
      {ThemePreference::System, std::nullopt, false}, {ThemePreference::Dark, true, false},
      {ThemePreference::Light, false, true},
  };
  test::UiHarness h;
  for (const Case& c : cases) {
    apply_theme(h.context(), c.pref, 15.0f, c.desktop_light);
    EXPECT_EQ(ui::is_light_theme(), c.light) << int(c.pref) << " " << c.desktop_light.value_or(false);
    // The theme is kept in two places, the program's own colours and the toolkit's, and both have
    // to change together.
    EXPECT_EQ(ui::toolkit_theme() == ui::ToolkitTheme::Light, c.light) << int(c.pref);
  }
}

TEST_F(WindowStart, FreshPanesTheirBlocksAndStartCommands) {
  // Block ids start at the pane's id times 100000, plus one: pane 3 begins at 300001 and pane 12
  // at 1200001. Panes therefore do not share block ids until one of them has used up its 100000.
  EXPECT_EQ(pane::new_pane(3).next_block_id, 300001u);
  EXPECT_EQ(pane::new_pane(0).next_block_id, 1u);
  EXPECT_EQ(pane::new_pane(12).next_block_id, 1200001u);
  const fs::path where = home() / "proj";
  struct Case {
    std::optional<std::string> command;
    std::optional<std::string> start;
  };
  // A command of nothing but spaces, tabs or line breaks counts as no command, so the pane gets no
  // start command at all instead of a blank one.
  const Case cases[] = {{std::nullopt, std::nullopt}, {"   ", std::nullopt}, {" \t\n", std::nullopt}, {"npm run dev", "npm run dev"}};
  for (const Case& c : cases) {
    const Pane p = pane::pane_in_folder(5, where, c.command);
    EXPECT_EQ(p.id, 5u);
    EXPECT_EQ(p.cwd, where);
    EXPECT_EQ(p.start_command, c.start) << c.command.value_or("<none>");
    EXPECT_TRUE(p.context_refresh_requested);
    EXPECT_EQ(p.next_block_id, 500001u);
  }
}

TEST_F(WindowStart, FirstPaneIsATerminalWithIdZero) {
  App app = make_window_app();
  ASSERT_EQ(app.tabs.size(), 1u);
  EXPECT_EQ(app.active_tab, 0u);
  const Pane* first = app.tabs[0].root.leaf();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->id, 0u);
  EXPECT_FALSE(first->agent);
  // Id 0 is already used by the first pane, so the next one handed out has to be 1.
  EXPECT_EQ(app.take_pane_id(), 1u);
}

TEST_F(WindowStart, FakeUpdateOffersThatVersionAndStartsNoCheck) {
  struct Case {
    std::optional<std::string> env;
    UpdateState state;
    std::string version;
    bool checked;
  };
  // A variable that is set but empty behaves like one that is not set: the check is started and no
  // version is offered.
  const Case cases[] = {
      {"9.9.9", UpdateState::Offer, "9.9.9", false},
      {"", UpdateState::Checking, "", true},
      {std::nullopt, UpdateState::Checking, "", true},
  };
  for (const Case& c : cases) {
    // The environment carries over from one case to the next, so each case sets or removes the
    // variable itself.
    if (c.env) temp_home_.set_env("DRAV_FAKE_UPDATE", *c.env);
    else temp_home_.unset_env("DRAV_FAKE_UPDATE");
    int checks = 0;
    AppStartHooks hooks;
    // The hook only counts and sends no answer, so the state is still Checking when it is read
    // below.
    hooks.start_update_check = [&](App&) { ++checks; };
    App app = make_window_app(hooks);
    EXPECT_EQ(app.window.update_status.state, c.state) << c.env.value_or("<unset>");
    EXPECT_EQ(app.window.update_status.version, c.version);
    EXPECT_EQ(app.window.update_status.url, c.checked ? "" : "https://drav.dev/download");
    EXPECT_EQ(checks, c.checked ? 1 : 0) << c.env.value_or("<unset>");
  }
}

// Conversation sync is woken first; the account fetch follows only with a session token.
TEST_F(WindowStart, SyncIsWokenThenTheAccountFetchedWithAToken) {
  // Declared outside the loop because the hook from the first pass is still installed when the
  // second pass saves its session, and it writes here.
  std::vector<std::string> calls;
  for (const bool signed_in : {false, true}) {
    if (signed_in) {
      ASSERT_TRUE(settings::save_session("tok-start", "ada@example.com"));
    }
    calls.clear();  // signing in wakes sync too
    settings::set_wake_convo_sync_hook([&] { calls.push_back("wake"); });
    AppStartHooks hooks;
    hooks.start_account_fetch = [&] { calls.push_back("fetch"); };
    (void)make_window_app(hooks);
    const std::vector<std::string> want =
        signed_in ? std::vector<std::string>{"wake", "fetch"} : std::vector<std::string>{"wake"};
    EXPECT_EQ(calls, want) << signed_in;
  }
}

// Tab configs, their errors and the default marker are read at start.
TEST_F(WindowStart, TabConfigsAndDefaultAreLoaded) {
  fs::create_directories(tab_configs_dir());
  std::ofstream(tab_configs_dir() / "a.toml") << "name = \"Alpha\"\n";
  // A key without a value is not valid TOML. The broken file has to end up in the error list under
  // its file name without keeping the good one from loading.
  std::ofstream(tab_configs_dir() / "bad.toml") << "name = \n";
  write_default_tab_config(tab_configs_dir() / "a.toml");
  App app = make_window_app();
  ASSERT_EQ(app.tab_configs.size(), 1u);
  EXPECT_EQ(app.tab_configs[0].name, "Alpha");
  ASSERT_EQ(app.window.tab_config_errors.size(), 1u);
  EXPECT_EQ(app.window.tab_config_errors[0].first, "bad.toml");
  EXPECT_EQ(app.default_tab_config_file, tab_configs_dir() / "a.toml");
}

// The checker answers from its own thread, here that the update server cannot be reached.
TEST_F(WindowStart, TheUpdateCheckAnswersFromItsThread) {
  set_update_service({});
  // Nothing listens on this port, so the connection is refused at once and the answer comes well
  // within the five seconds allowed below.
  temp_home_.set_env("DRAV_UPDATE_API", "http://127.0.0.1:" + std::to_string(test::closed_loopback_port()) + "/r.json");
  AppStartHooks hooks;
  hooks.start_update_check = start_update_check;
  App app = make_window_app(hooks);
  ASSERT_TRUE(app.window.update_receiver);
  auto got = app.window.update_receiver->recv_timeout(std::chrono::seconds(5));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->state, UpdateState::Failed);
  // Searching backwards from position 0 tests only the beginning of the text; the rest is the
  // network layer's own wording and may vary.
  EXPECT_EQ(got->error.rfind("network error: ", 0), 0u) << got->error;
}

// A fake xdg-open first on the PATH, in a home of its own.
class WindowPdfOpener : public drav::test::FakeOpenerTest {
 protected:
  void TearDown() override {
    // The opener is shared by the whole process, and starting the window installs one, so it is
    // removed before the next test.
    agent::set_pdf_opener(nullptr);
    FakeOpenerTest::TearDown();
  }
  drav::test::TempHome home_;
};

// A PDF the agent created goes to the desktop's opener once the window has started.
TEST_F(WindowPdfOpener, CreatedPdfGoesToTheDesktopOpener) {
  fake("xdg-open", 0);
  settings::update_settings([](settings::DravSettings& s) { s.agent_first = false; });
  const fs::path pdf = home_.home() / "report.pdf";
  std::ofstream(pdf, std::ios::binary) << "%PDF-1.7\n";
  (void)make_window_app();
  EXPECT_TRUE(agent::open_created_pdf(pdf));
  // The whole record is compared, so the opener must have been called with the PDF's path as its
  // one argument.
  EXPECT_EQ(args("xdg-open"), pdf.string() + "\n");
}

}  // namespace
}  // namespace drav::app
