// The settings window headless: the page list and its search, Escape and the close button,
// the commit of the working copy onto the newest record, the page dispatch and About, and the
// account data against the fake relay.
#include <gtest/gtest.h>

#include <imgui.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/account/sign_in_form.h"
#include "app/settings_view/account_page.h"
#include "app/settings_view/form_widgets.h"
#include "app/settings_view/mod.h"
#include "app/settings_view/widgets.h"
#include "agent/remote/remote.h"
#include "agent/relay_client/account/telegram_calls.h"
#include "app/window/keybindings.h"
#include "app/window/toasts.h"
#include "drav/core/json/value.h"
#include "drav/platform/arch.h"
#include "drav/ui/color.h"
#include "settings/data_dirs.h"
#include "settings/session.h"
#include "settings/settings_store.h"
#include "support/fake_relay.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/ui_harness.h"
#include "support/x_session.h"
#include "version.h"

namespace drav::app {
namespace {

using P = SettingsPage;
namespace fs = std::filesystem;

// Runs the nav filter for one section; indexes 0, 1 and 2 are the groups the table below calls
// account, workspace and drav. The text goes through settings_query first, so a test passes
// exactly what a user would type, spaces and capitals included. The view is needed too, because
// the Team row depends on its state.
std::vector<P> group(std::size_t i, std::string_view query, const SettingsView& v) {
  return nav_pages_matching(agent::settings_sections()[i].pages, settings_query(query), v);
}

// The page is Appearance from the start because Team, the one conditional row, would be listed if
// it were the selected page.
TEST(SettingsNav, QueriesListPagesByLabel) {
  SettingsView v;
  v.page = P::Appearance;
  struct Case {
    const char* query;
    std::vector<P> account, workspace, drav;
    // Whether the nav reports that nothing matched. Empty groups alone do not decide it: "tea"
    // lists no row, yet expects false.
    bool note;
  };
  // Blank input counts as no query and lists the visible pages. "pro" lands in two groups, as
  // Profile and Profiles both begin with it, and "SECURITY" shows that case is ignored. The
  // vectors are compared element by element, so the order of pages matters as well.
  const Case cases[] = {
      {"   ", {P::Account, P::Profile, P::Security, P::BillingAndUsage},
       {P::Appearance, P::AI, P::Knowledge, P::Profiles, P::Features, P::Connectors, P::Library, P::SSH,
        P::KeyboardShortcuts},
       {P::Referrals, P::Privacy, P::About}, false},
      {"key", {}, {P::KeyboardShortcuts}, {}, false},
      {"pro", {P::Profile}, {P::Profiles}, {}, false},
      {"SECURITY", {P::Security}, {}, {}, false},
      {"Blinking cursor", {}, {}, {}, true},
      // Only Team holds it and Team is hidden: no row, and no note either.
      {"tea", {}, {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(group(0, c.query, v), c.account);
    EXPECT_EQ(group(1, c.query, v), c.workspace);
    EXPECT_EQ(group(2, c.query, v), c.drav);
    EXPECT_EQ(settings_nav_no_match(settings_query(c.query)), c.note);
  }
  // Team shows while selected, or while the team answer says teams are on.
  v.page = P::Team;
  EXPECT_EQ(group(0, "tea", v), std::vector<P>{P::Team});
  // Back on another page, so from here on the Team row can come from the team answer alone.
  v.page = P::Appearance;
  // An answer that has arrived but leaves teams off, as a default TeamInfo does, keeps the row
  // hidden: holding a value is not enough.
  v.team_page.info = TeamInfo{};
  EXPECT_TRUE(group(0, "tea", v).empty());
  v.team_page.info = TeamInfo{.enabled = true, .offer = {}, .team = {}};
  EXPECT_EQ(group(0, "tea", v), std::vector<P>{P::Team});
}

// The shapes the window painted in the last frame.
struct Frame {
  test::UiHarness h;
  // Holds the shapes of one frame, since run() clears it before each frame is painted.
  ui::RecordingPainter rec;
  // The newest action the window returned. A frame without one leaves it in place, so a test that
  // waits for a second action has to reset it first.
  std::optional<SettingsAction> action;
  // Counts the frames that returned an action, so a test can tell none or one from several.
  int actions = 0;
  // Set by a test to hand Escape to the next frame. run() clears it while passing it on, so a run
  // of several frames delivers the key once.
  bool escape = false;
  // The window's rectangle. With the default height of 800 it is 1000 by 700, which the tests with
  // fixed click offsets count on.
  ui::Rect rect{{0, 0}, {1000, 700}};

  // A tall frame shows the whole Account page without scrolling.
  explicit Frame(bool light = false, int height = 800)
      : h(test::HarnessOptions{1280, float(height), 1.0f / 60.0f, light}), rect{{0, 0}, {1000, float(height - 100)}} {}
  // Shows the window for the given number of frames and keeps the last painting and any action.
  // Since the recorder starts empty each time, a text that was shown two frames ago and is gone
  // now is not found afterwards.
  void run(SettingsView& v, int frames = 1) {
    h.run(frames, [&] {
      rec.clear();
      // Painting goes to the recorder while this object lives, so it has to stay in scope across
      // the call below.
      SettingsPainterOverride o(&rec);
      auto a = show_settings_window(rect, v, std::exchange(escape, false));
      // The comma keeps both the move and the count under the one condition.
      if (a) action = std::move(a), ++actions;
    });
  }
  // The rectangles filled with a colour.
  std::vector<ui::Rect> filled(ui::Rgba colour) const {
    // Filled in paint order, so element 0 is the first shape painted in that colour. The theme
    // test needs this to pick the page background and the nav column.
    std::vector<ui::Rect> out;
    for (const auto& r : rec.all<ui::RectShape>())
      if (r.fill == colour) out.push_back(r.rect);
    return out;
  }
  // Compares the whole string of a single text shape: "Pro" is not found inside a longer text, and
  // neither is a sentence painted as several shapes.
  bool has_text(std::string_view text) const {
    for (const auto& t : rec.all<ui::TextShape>())
      if (t.text == text) return true;
    return false;
  }
};

// Gives each test a freshly reset store and takes hooks and the commit fault away again
// afterwards. These are set through free functions and not on an object the test owns, so they
// would otherwise reach into the next test.
class SettingsWindow : public test::TempHomeTest {
 protected:
  void SetUp() override {
    // The Account page fetches the account; nothing answers on this loopback port.
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:9");
    settings::testing::reset_settings_store();
  }
  void TearDown() override {
    set_settings_window_hooks({});
    // A test may install a fault that refers to a counter on its own stack. It has to go once the
    // test body has ended, or a later commit would write through a dangling reference.
    settings::testing::set_commit_fault({});
    settings::testing::reset_settings_store();
  }
};

TEST_F(SettingsWindow, FillsNavColumnAndSelectedRowInBothThemes) {
  for (bool light : {false, true}) {
    SCOPED_TRACE(light);
    // Mode 1 is light and 0 is dark. It is set before the frame and the view exist, so that
    // nothing is painted in the other theme's colours.
    ui::set_theme_mode(light ? 1 : 0);
    Frame f(light);
    SettingsView v = new_settings_view();
    f.run(v, 2);
    const auto page = f.filled(light ? ui::rgb(245, 245, 246) : ui::rgb(5, 5, 5));
    ASSERT_FALSE(page.empty());
    // The background is the first shape in its colour and covers the window's whole rectangle.
    EXPECT_EQ(page[0], f.rect);
    const auto nav = f.filled(light ? ui::rgb(255, 255, 255) : ui::rgb(17, 17, 17));
    ASSERT_FALSE(nav.empty());
    EXPECT_FLOAT_EQ(nav[0].width(), 240);
    // Account is selected: its row, shrunk by a point at top and bottom, is the one blue.
    const auto blue = f.filled(ui::rgb(2, 38, 251));
    // Exactly one shape may have this blue. A second one on the page would also mislead the next
    // test, which finds the selected row by its colour.
    ASSERT_EQ(blue.size(), 1u);
    // The row itself is 30 high, and 30 - 1 - 1 gives 28.
    EXPECT_FLOAT_EQ(blue[0].height(), 28);
    EXPECT_TRUE(f.has_text("ACCOUNT") && f.has_text("WORKSPACE") && f.has_text("DRAV"));
  }
  // The mode is not part of the frame or the view and outlives the test, so it is put back to dark
  // for the tests that follow.
  ui::set_theme_mode(0);
}

TEST_F(SettingsWindow, ClickOnARowSelectsItAndAnEmptiedGroupLosesItsHeading) {
  Frame f;
  SettingsView v = new_settings_view();
  f.run(v, 2);
  // Finds the selected row by its fill; at() throws when there is none instead of reading past the
  // end. Taking 1 from min.y undoes the shrink and gives the row's top, and adding 15 after the
  // 154 aims at the middle of a 30 high row. With min.y at 101, the row starts at 100 and the
  // click goes to 269.
  const ui::Rect account = f.filled(ui::rgb(2, 38, 251)).at(0);
  // Appearance: the first row of the second group, 154 points below Account's row.
  f.h.click(100, account.min.y - 1 + 154 + 15);
  // The click takes effect in frames run after it, so the page can be checked only after these.
  f.run(v, 4);
  EXPECT_EQ(v.page, P::Appearance);
  // The query is put straight into the view. It leaves a single row, in the second group, so the
  // headings of the other two have to vanish with their rows.
  v.search = "key";
  f.run(v, 2);
  EXPECT_FALSE(f.has_text("ACCOUNT"));
  EXPECT_FALSE(f.has_text("DRAV"));
  EXPECT_TRUE(f.has_text("WORKSPACE"));
  EXPECT_TRUE(f.has_text("Keyboard shortcuts"));
  // The selected page stays on the right while its row is hidden.
  EXPECT_EQ(v.page, P::Appearance);
}

// State behind the hooks of the next test, whose lambdas capture nothing and reach it as globals.
// The test leaves both flags false when it passes.
bool g_review_open = false;
int g_review_closed = 0;
bool g_capturing = false;

// Sends three presses in three states: review open, capture running, and neither. Only the last
// may produce a Close action.
TEST_F(SettingsWindow, EscapeClosesUnlessTheReviewOrACaptureHasIt) {
  // The hooks are given by position: is the review open, set it open or closed, is a capture
  // running.
  set_settings_window_hooks({[](const SettingsView&) { return g_review_open; },
                             [](SettingsView&, bool on) {
                               // Escape may close the review but not open it, so the hook has to
                               // be called with false.
                               EXPECT_FALSE(on);
                               g_review_open = false;
                               ++g_review_closed;
                             },
                             [](const SettingsView&) { return g_capturing; }});
  Frame f;
  SettingsView v = new_settings_view();
  g_review_open = true;
  f.escape = true;
  f.run(v);
  // The press that closed the review is used up by it; the window must not close in the same
  // frame.
  EXPECT_EQ(f.actions, 0);
  EXPECT_EQ(g_review_closed, 1);
  g_capturing = true;
  f.escape = true;
  f.run(v);
  EXPECT_EQ(f.actions, 0);
  g_capturing = false;
  f.escape = true;
  f.run(v);
  // Stops here when there is no action, because the next line dereferences it.
  ASSERT_EQ(f.actions, 1);
  EXPECT_TRUE(f.action->get<settings_action::Close>());
}

TEST_F(SettingsWindow, CloseButtonAndSettingsFileFooter) {
  Frame f;
  SettingsView v = new_settings_view();
  f.run(v, 2);
  // A point 24 in from the window's right edge and 24 down from its top.
  f.h.click(1000 - 24, 24);
  f.run(v, 4);
  ASSERT_TRUE(f.action);
  EXPECT_TRUE(f.action->get<settings_action::Close>());
  // Without the reset, the Close from above would pass the next check. In a window 700 high the
  // footer spans 652 to 684, so the click at 700 - 16 - 16 = 668 hits its middle.
  f.action.reset();
  // The footer: 32 high, its bottom 16 above the column's.
  f.h.click(120, 700 - 16 - 16);
  f.run(v, 4);
  ASSERT_TRUE(f.action);
  const auto* open = f.action->get<settings_action::OpenInEditor>();
  ASSERT_TRUE(open);
  // Only the file name is compared, since the folder in front of it lies in a temporary home.
  EXPECT_EQ(open->path.filename(), "settings.json");
}

// The centre of the page's first switch (a 36 × 20 track rounded by 10).
std::optional<ui::Vec2> switch_centre(const ui::RecordingPainter& rec) {
  // Walks the shapes in paint order and returns the first match, so on a page with several
  // switches the others are not reachable this way. Returns nothing while no switch is painted,
  // which lets a test wait for one to appear.
  for (const auto& r : rec.all<ui::RectShape>())
    if (r.rounding == 10 && r.rect.width() == 36 && r.rect.height() == 20) return r.rect.center();
  return std::nullopt;
}

TEST_F(SettingsWindow, TwoChangesInAFrameMakeOneCommit) {
  int commits = 0;
  // The hook is called once for each commit. This one just counts, so the commit itself goes
  // through.
  settings::testing::set_commit_fault([&] { ++commits; });
  Frame f;
  SettingsView v = new_settings_view();
  v.page = P::SSH;
  f.run(v, 2);
  const auto at = switch_centre(f.rec);
  ASSERT_TRUE(at);
  // Another row's change sits in the copy when the switch is clicked.
  v.settings.zoom = 1.25f;
  f.h.click(at->x, at->y);
  f.run(v, 4);
  // Committing for each changed control would give 2 here. The snapshot checks below show that
  // sharing one commit lost neither change.
  EXPECT_EQ(commits, 1);
  // The switch starts out on, so a single click turns it off.
  EXPECT_FALSE(settings::settings_snapshot()->ssh_melt);
  EXPECT_FLOAT_EQ(settings::settings_snapshot()->zoom, 1.25f);
}

// A click leaves the keyboard focus on the switch but hides the focus ring: Enter and Space
// then flip nothing, since no control shows the ring.
TEST_F(SettingsWindow, EnterAfterAClickGoesToNoControlWithoutTheRing) {
  Frame f;
  SettingsView v = new_settings_view();
  v.page = P::SSH;
  f.run(v, 2);
  const auto at = switch_centre(f.rec);
  ASSERT_TRUE(at);
  f.h.click(at->x, at->y);
  f.run(v, 4);
  // Shows that the click reached the switch. From here on false means unchanged: a key that
  // flipped it would make it true again.
  ASSERT_FALSE(v.settings.ssh_melt);
  // For each key both the working copy and the committed record are checked, as a flip could show
  // in one before the other.
  for (ImGuiKey key : {ImGuiKey_Enter, ImGuiKey_Space}) {
    f.h.chord(key);
    f.run(v, 3);
    EXPECT_FALSE(v.settings.ssh_melt) << ImGui::GetKeyName(key);
    EXPECT_FALSE(settings::settings_snapshot()->ssh_melt) << ImGui::GetKeyName(key);
  }
}

TEST_F(SettingsWindow, ACommitKeepsWhatOthersCommittedMeanwhile) {
  Frame f;
  SettingsView v = new_settings_view();
  v.page = P::SSH;
  // The window has to hold its copy before the outside changes are made, so that the copy is older
  // than the record when the click commits.
  f.run(v, 2);
  // Committed elsewhere while the window is open: a connector's consent and a key binding.
  settings::update_settings([](settings::DravSettings& s) { s.connector_consent["acme"] = 2; });
  set_keybinding("open_settings", parse_key_chord("ctrl+shift+o"));
  const auto at = switch_centre(f.rec);
  ASSERT_TRUE(at);
  f.h.click(at->x, at->y);
  f.run(v, 4);
  // Writes to the file can still be waiting at this point; the flush brings the file up to date
  // before python opens it.
  settings::flush_settings_writes();
  const fs::path file = settings::settings_file_path(*settings::settings_snapshot());
  // Reads the file with a second JSON reader, so the check covers what is on disk and not the
  // store's memory. The path is passed as an argument in single quotes.
  const std::string out = test::command_output(
      "python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); "
      "print(d[\"connector_consent\"].get(\"acme\"), d[\"keybindings\"].get(\"open_settings\"), "
      "d[\"ssh_melt\"])' '" +
      file.string() + "'");
  // The chord went in as "ctrl+shift+o" and is stored in its normal form with a capital letter.
  // "False" is how python prints the switched-off value.
  EXPECT_EQ(out, "2 ctrl+shift+O False\n");
  // The window's copy takes over the outside change too, so its next commit does not see the
  // binding as a change of its own.
  EXPECT_EQ(v.settings.keybindings.at("open_settings"), "ctrl+shift+O");
}

// Calls the commit directly, without frames, which puts the outside write exactly between the
// making of the copy and its commit.
TEST_F(SettingsWindow, CommitWritesOnlyTheCopysOwnChanges) {
  SettingsView v = new_settings_view();
  // Between the copy's frame start and its commit another writer stores a field.
  settings::update_settings([](settings::DravSettings& s) { s.connector_consent["acme"] = 2; });
  // The one field in which the copy differs from its base, and so the one field the commit may
  // write.
  v.settings.dim_inactive_panes = true;
  commit_settings_view(v);
  const auto snap = settings::settings_snapshot();
  EXPECT_TRUE(snap->dim_inactive_panes);
  // The copy was made before this entry existed. Writing the whole copy back would have dropped
  // it.
  EXPECT_EQ(snap->connector_consent.at("acme"), 2u);
  // After a commit the copy and its base both equal the newest record, so the next comparison
  // starts without differences and does not write old values again.
  EXPECT_EQ(v.settings, *snap);
  EXPECT_EQ(v.base, *snap);
}

TEST(SettingsDispatch, ContentWidthAndPageTexts) {
  // The margin is not a fixed amount: 40 comes off a width of 150, but 82 off a width of 400.
  EXPECT_FLOAT_EQ(settings_content_width(150), 110);
  EXPECT_FLOAT_EQ(settings_content_width(400), 318);
  EXPECT_EQ(theme_description(settings::ThemePreference::System, true), "Following your OS \u2014 currently light.");
  // When the theme of the OS is unknown, the text says dark.
  EXPECT_EQ(theme_description(settings::ThemePreference::System, std::nullopt),
            "Following your OS \u2014 currently dark.");
  // With an explicit choice the OS state is left out of the text, even though it is given here.
  EXPECT_EQ(theme_description(settings::ThemePreference::Dark, true), "Pick a look, or follow your OS.");
  // The text with no known allowance and voice input on. The longer texts below are this one with
  // sentences added.
  const std::string base = voice_description(std::nullopt, true);
  EXPECT_TRUE(base.ends_with("Metered in audio seconds.")) << base;
  // An allowance of 0 reads like an unknown one: no sentence about minutes is added.
  EXPECT_EQ(voice_description(0, true), base);
  // Seconds are cut down to whole minutes: 3599 / 60 gives 59 and is not rounded up to 60.
  EXPECT_EQ(voice_description(3599, true), base + " Your plan includes 59 minutes a day.");
  EXPECT_EQ(voice_description(3599, false),
            base + " Your plan includes 59 minutes a day. Voice input is turned off in Settings \u25b8 AI.");
}

TEST_F(SettingsWindow, AboutCopiesTheVersionAndFollowsTheCommittedChannel) {
  Frame f;
  SettingsView v = new_settings_view();
  v.page = P::About;
  f.run(v, 2);
  const std::string stable = "v" + std::string(version()) + " \u00b7 Stable";
  EXPECT_TRUE(f.has_text(stable));
  // The copy button: the glyph's two rounded squares sit around its centre.
  std::optional<ui::Vec2> glyph;
  // The glyph is told apart by its unfilled outline of width 1.3. The centre of the first square
  // lies near enough to the button's middle to click on.
  for (const auto& r : f.rec.all<ui::RectShape>())
    if (r.fill.a == 0 && r.stroke.width == 1.3f && !glyph) glyph = r.rect.center();
  ASSERT_TRUE(glyph);
  (void)take_toasts();
  f.h.click(glyph->x, glyph->y);
  f.run(v, 4);
  // The build's processor, with the native one only when it differs.
  const auto native = platform::native_arch();
  const std::string arch = std::string(platform::build_arch()) + (native ? " (emulated on " + *native + ")" : "");
  // The copied line says more than the one on screen: it adds the platform and the processor to
  // the version and channel.
  EXPECT_EQ(f.h.clipboard(), "drav v" + std::string(version()) + " \u00b7 Stable channel \u00b7 linux \u00b7 " + arch);
  // Older toasts were taken out of the queue before the click, so the list has to hold exactly
  // this one.
  EXPECT_EQ(take_toasts(), std::vector<std::string>{"Copied the version"});
  // Changes the committed record and not the view. One more frame is enough for the page to show
  // the other channel.
  settings::update_settings([](settings::DravSettings& s) { s.beta_updates = true; });
  f.run(v, 1);
  EXPECT_TRUE(f.has_text("v" + std::string(version()) + " \u00b7 Beta"));
}

// The account data against the fake relay's /v1/me.
class AccountBlock : public test::TempHomeTest {
 protected:
  // Wraps the given entries, separated by commas, into a scenario, starts a relay with it and
  // signs in against it. Calling it again replaces the relay, which gives each case of a loop its
  // own log and counts from zero. A failed ASSERT leaves only this function, not the test that
  // called it.
  void start(const std::string& http) {
    test::FakeRelayOptions o;
    o.scenario_json = R"({"http":[)" + http + "]}";
    relay_ = std::make_unique<test::FakeRelay>(o);
    ASSERT_TRUE(relay_->started());
    // Can be set only now, because the port is read from the running relay.
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay_->port()));
    ASSERT_TRUE(settings::save_session("tok-acct", "ada@example.com"));
  }
  // Looks for two marks in each log line: the path, and the word request in quotes. The second is
  // needed because the log holds other events for a path too, such as its body.
  int me_requests() const {
    int n = 0;
    for (const auto& line : relay_->log_lines())
      n += line.find("/v1/me") != std::string::npos && line.find("\"request\"") != std::string::npos;
    return n;
  }
  // Drives frames until `done` or five seconds pass.
  template <class F>
  bool drive(SettingsView& v, F&& done) {
    // 250 steps with pauses of 20 ms make up the five seconds. Each check comes after a step, so
    // `done` sees a state that has been driven at least once.
    for (int i = 0; i < 250; ++i) {
      drive_account_data(v);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // Owned by the fixture, so the relay keeps answering until the test body has ended.
  std::unique_ptr<test::FakeRelay> relay_;
};

TEST_F(AccountBlock, FetchesOnceOnAnAccountPageAndNeverElsewhere) {
  start(R"({"method":"GET","path":"/v1/me","status":200,"body":"{\"email\":\"ada@example.com\",\"plan\":\"pro\",\"limits\":{\"voice_seconds_per_day\":3599}}"})");
  SettingsView v = new_settings_view();
  v.page = P::Appearance;
  // Several steps on a page without account data must not start a request.
  for (int i = 0; i < 5; ++i) drive_account_data(v);
  EXPECT_FALSE(v.account_fetch.in_flight());
  v.page = P::Profile;
  ASSERT_TRUE(drive(v, [&] { return v.account_loaded; }));
  ASSERT_TRUE(v.account);
  EXPECT_EQ(v.account->plan, "pro");
  // The answer names no credit count, and a missing one is read as -1, the value the credits badge
  // shows as unlimited.
  EXPECT_EQ(v.account->remaining, -1);
  EXPECT_EQ(cached_voice_allowance(), 3599);
  v.page = P::Appearance;
  drive_account_data(v);
  v.page = P::Profile;
  for (int i = 0; i < 5; ++i) drive_account_data(v);
  // Leaving the page and coming back uses the record already held; the one request is the one from
  // the first visit.
  EXPECT_EQ(me_requests(), 1);
}

TEST_F(AccountBlock, RefusalsShowTheirTextByStatus) {
  struct Case {
    int status;
    const char* text;
  };
  for (const Case& c : {Case{401, "Your session has expired \u2014 sign in again to see your plan and credits."},
                        Case{429, "Too many requests \u2014 wait a moment, then retry."}}) {
    SCOPED_TRACE(c.status);
    start(R"({"method":"GET","path":"/v1/me","status":)" + std::to_string(c.status) + R"(,"body":"{}"})");
    SettingsView v = new_settings_view();
    v.page = P::BillingAndUsage;
    // account_loaded means that the question is settled, not that a record came: it turns true for
    // a refusal as well, with the reason in account_error.
    ASSERT_TRUE(drive(v, [&] { return v.account_loaded; }));
    EXPECT_FALSE(v.account);
    EXPECT_EQ(v.account_error, c.text);
  }
  EXPECT_EQ(account_error_text(404), "Drav couldn't load your billing details (HTTP 404).");
  EXPECT_EQ(account_error_text(599), "Drav's billing service is having trouble \u2014 retry in a moment.");
}

TEST_F(AccountBlock, ALateAnswerForAnAccountSignedOutMeanwhileIsNeverShown) {
  // The two answers are given out in order. The first request gets the one held back for 800 ms,
  // and the request after the change of account gets the quick one.
  start(R"({"method":"GET","path":"/v1/me","answers":[
    {"status":200,"body":"{\"email\":\"ada@example.com\"}","delay_ms":800},
    {"status":200,"body":"{\"email\":\"bob@example.com\"}"}]})");
  SettingsView v = new_settings_view();
  v.page = P::Account;
  drive_account_data(v);
  // The pause after this gives the request time to reach the relay and take the slow answer before
  // the e-mail changes.
  ASSERT_TRUE(v.account_fetch.in_flight());
  // Another account signs in while the first answer is on its way.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  {
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the next step looks at it.
    std::ofstream(settings::user_data_root() / "auth_email") << "bob@example.com";
  }
  // Collected at each step, because a wrong record that is shown briefly and then replaced would
  // escape a check made only at the end.
  bool ada_shown = false;
  ASSERT_TRUE(drive(v, [&] {
    ada_shown |= v.account && v.account->email == "ada@example.com";
    return v.account_loaded;
  }));
  EXPECT_EQ(v.account_email, "bob@example.com");
  ASSERT_TRUE(v.account);
  EXPECT_EQ(v.account->email, "bob@example.com");
  // Longer than the delay of 800 ms, so the late answer has had its chance to arrive when the last
  // steps run.
  std::this_thread::sleep_for(std::chrono::milliseconds(900));
  for (int i = 0; i < 5; ++i) {
    drive_account_data(v);
    ada_shown |= v.account && v.account->email == "ada@example.com";
  }
  EXPECT_FALSE(ada_shown);
}

// Frames of a page without account data leave the session files alone; an account page looks
// at them again within a few seconds and sees the account another process signed in.
TEST_F(AccountBlock, AnotherProcessSignInIsSeenOnAnAccountPage) {
  start(R"({"method":"GET","path":"/v1/me","status":200,"body":"{\"email\":\"bob@example.com\"}"})");
  SettingsView v = new_settings_view();
  v.page = P::Appearance;
  drive_account_data(v);
  // The saved account is picked up in the first step even on this page, which gives the checks
  // below a known starting value.
  ASSERT_EQ(v.account_email, "ada@example.com");
  {
    std::ofstream(settings::user_data_root() / "auth_email") << "bob@example.com";
  }
  for (int i = 0; i < 20; ++i) {
    drive_account_data(v);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(v.account_email, "ada@example.com");
  v.page = P::Account;
  // Waits for both, as the changed e-mail can be seen before the record that belongs to it has
  // arrived.
  EXPECT_TRUE(drive(v, [&] { return v.account_email == "bob@example.com" && v.account_loaded; }));
  ASSERT_TRUE(v.account);
  EXPECT_EQ(v.account->email, "bob@example.com");
}

TEST_F(AccountBlock, StaleRepliesAreFetchedOnceMoreThenLeftEmpty) {
  start(R"({"method":"GET","path":"/v1/me","status":200,"body":"{}"})");
  SettingsView v = new_settings_view();
  v.page = P::Profile;
  // Replaces the receiving end with one that already holds a reply for an e-mail other than the
  // signed-in one. The next step then finds an answer at once, whatever a real request is doing.
  // The sender ends with the lambda, but the value it sent can still be received.
  auto stale = [&] {
    auto [tx, rx] = core::make_channel<AccountReply>(std::nullopt);
    (void)tx.send(AccountReply{std::string("old@example.com"), AccountInfo{}, true});
    v.account_fetch.receiver = std::move(rx);
  };
  stale();
  drive_account_data(v);
  // The first stale answer is dropped, and this flag records that the one extra fetch is used up.
  EXPECT_TRUE(v.account_refetched);
  EXPECT_FALSE(v.account);
  // The step after the stale answer starts the one extra fetch.
  ASSERT_TRUE(v.account_fetch.in_flight());
  stale();
  drive_account_data(v);
  // The second stale answer ends the matter: loaded, with neither a record nor an error and
  // nothing in flight. Without this limit, replies that keep coming back stale would be fetched
  // over and over.
  EXPECT_TRUE(v.account_loaded);
  EXPECT_FALSE(v.account);
  EXPECT_FALSE(v.account_error);
  EXPECT_FALSE(v.account_fetch.in_flight());
}

TEST_F(AccountBlock, AWorkerGoneWithoutAnAnswerIsNoConnection) {
  start(R"({"method":"GET","path":"/v1/me","status":200,"body":"{}"})");
  SettingsView v = new_settings_view();
  v.page = P::Security;
  {
    // The sender goes out of scope at the end of the block without having sent anything, which is
    // what a worker that ended early leaves behind.
    auto [tx, rx] = core::make_channel<AccountReply>(std::nullopt);
    v.account_fetch.receiver = std::move(rx);
  }
  drive_account_data(v);
  // A closed channel settles the question as an answer would; otherwise the page would wait for
  // good.
  EXPECT_TRUE(v.account_loaded);
  EXPECT_EQ(v.account_error, "Can't reach Drav right now \u2014 check your connection, then retry.");
  EXPECT_FALSE(v.account_fetch.in_flight());
}


TEST(AccountErrorText, ChosenByTheStatusAlone) {
  const std::string reach = "Can't reach Drav right now \u2014 check your connection, then retry.";
  const std::string session = "Your session has expired \u2014 sign in again to see your plan and credits.";
  const std::string busy = "Too many requests \u2014 wait a moment, then retry.";
  const std::string billing = "Drav's billing service is having trouble \u2014 retry in a moment.";
  // The text for a status without wording of its own; it shows the number.
  auto other = [](int s) { return "Drav couldn't load your billing details (HTTP " + std::to_string(s) + ")."; };
  struct Case {
    std::uint16_t status;
    std::string text;
  };
  // Tests both sides of the bounds: 500 and 599 share the text about the billing service, while
  // 499 and 600 fall outside it. 401 and 403 share a text that 402 between them does not get.
  // Status 0 gives the text for no connection.
  for (const Case& c : {Case{0, reach}, Case{401, session}, Case{403, session}, Case{429, busy}, Case{500, billing},
                        Case{599, billing}, Case{402, other(402)}, Case{404, other(404)}, Case{499, other(499)},
                        Case{600, other(600)}, Case{200, other(200)}}) {
    EXPECT_EQ(account_error_text(c.status), c.text) << c.status;
  }
}

TEST_F(AccountBlock, AnAnswerThatIsNotJsonCountsAsNoAnswer) {
  // One body is not JSON at all. The other is valid JSON, but an array where a record has to be an
  // object.
  for (const char* body : {"not json", "[1,2]"}) {
    SCOPED_TRACE(body);
    // The body has to be a JSON string inside the scenario, so it is written out with its quotes
    // and escapes.
    start(std::string(R"({"method":"GET","path":"/v1/me","status":200,"body":)") +
          json::write_value_text(json::Value(body)) + "}");
    SettingsView v = new_settings_view();
    v.page = P::Account;
    ASSERT_TRUE(drive(v, [&] { return v.account_loaded; }));
    EXPECT_FALSE(v.account);
    // The status was 200, yet the user gets the text for no connection, because nothing usable
    // arrived.
    EXPECT_EQ(v.account_error, "Can't reach Drav right now \u2014 check your connection, then retry.");
  }
}

TEST(AccountPageBadges, PlanNamesAreExactAndCreditsAreGrouped) {
  struct Case {
    const char* plan;
    const char* label;
    bool highlighted;
  };
  // Plan names are compared with their case, and an unknown one falls back to a plain Free badge.
  // "admin" shows that a known plan can have a label of its own without the highlight.
  for (const Case& c : {Case{"business", "Business", true}, Case{"Business", "Free", false}, Case{"admin", "Admin", false},
                        Case{"pro", "Pro", true}, Case{"Pro", "Free", false}, Case{"max", "Max", true},
                        Case{"", "Free", false}, Case{"free", "Free", false}}) {
    EXPECT_EQ(plan_badge(c.plan).label, c.label) << c.plan;
    EXPECT_EQ(plan_badge(c.plan).highlighted, c.highlighted) << c.plan;
  }
  // -1 marks an unlimited account, while 0 is a real count and is shown as one.
  EXPECT_EQ(credits_badge_text(-1), "Unlimited credits");
  EXPECT_EQ(credits_badge_text(0), "0 credits");
  EXPECT_EQ(credits_badge_text(1234), "1,234 credits");
}

// The Account page drawn against the fake relay.
class AccountPage : public AccountBlock {
 protected:
  // Frames until `done` or thirty seconds pass (a loaded machine answers slowly).
  template <class F>
  bool frames(Frame& f, SettingsView& v, F&& done) {
    // 1500 pauses of 20 ms make up the thirty seconds. Each step paints a whole frame, so earlier
    // clicks and keys take effect here and `done` can look at the shapes just painted.
    for (int i = 0; i < 1500; ++i) {
      f.run(v, 1);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // Finds the first shape with exactly this text, as has_text does, and returns its anchor. A
  // click there lands on the control that carries the label. Callers dereference the result
  // without a test of their own only after they have waited for the text.
  static std::optional<ui::Vec2> text_at(const Frame& f, std::string_view text) {
    for (const auto& t : f.rec.all<ui::TextShape>())
      if (t.text == text) return t.anchor;
    return std::nullopt;
  }
  // Parses each log line and counts the POST requests to exactly this path. If `auth` is given it
  // ends up with the header of the last match, in either spelling of the name, and stays as it was
  // when nothing matched.
  int posts_to(std::string_view path, std::string* auth = nullptr) const {
    int n = 0;
    for (const auto& line : relay_->log_lines()) {
      auto j = json::parse_value(line);
      if (!j || (*j)["event"] != "request" || (*j)["method"] != "POST" || (*j)["path"] != path) continue;
      ++n;
      if (auth)
        for (const auto& h : (*j)["headers"])
          if (h[0].get<std::string>() == "authorization" || h[0].get<std::string>() == "Authorization")
            *auth = h[1].get<std::string>();
    }
    return n;
  }
};

TEST_F(AccountPage, TheIdentityRowShowsThePlanAndCreditBadges) {
  start(R"({"method":"GET","path":"/v1/me","status":200,"body":"{\"email\":\"ada@example.com\",\"plan\":\"pro\",\"credits_remaining\":1234}"})");
  Frame f;
  SettingsView v = new_settings_view();
  // A new view opens on the Account page, which the tests below rely on without setting it.
  ASSERT_EQ(v.page, P::Account);
  ASSERT_TRUE(frames(f, v, [&] { return f.has_text("1,234 credits"); }));
  EXPECT_TRUE(f.has_text("Pro"));
  EXPECT_TRUE(f.has_text("Log out"));
  EXPECT_TRUE(f.has_text("Drav v" + std::string(version())));
}

TEST_F(AccountPage, RetryAfterAFailedReadLoadsTheRecord) {
  start(R"({"method":"GET","path":"/v1/me","answers":[{"status":503,"body":"{}"},
    {"status":200,"body":"{\"plan\":\"max\",\"credits_remaining\":-1}"}]})");
  Frame f;
  SettingsView v = new_settings_view();
  ASSERT_TRUE(frames(f, v, [&] { return f.has_text("Retry"); }));
  EXPECT_EQ(v.account_error, "Drav's billing service is having trouble \u2014 retry in a moment.");
  // A failed read must not look like a free plan, which is the badge an empty plan name would
  // give.
  EXPECT_FALSE(f.has_text("Free"));
  // frames() stopped at the frame that painted this text, so the position is there to dereference.
  const auto retry = text_at(f, "Retry");
  f.h.click(retry->x, retry->y);
  ASSERT_TRUE(frames(f, v, [&] { return f.has_text("Unlimited credits"); }));
  EXPECT_TRUE(f.has_text("Max"));
  // One failed read and one after the click: the error by itself does not make the page ask again.
  EXPECT_EQ(me_requests(), 2);
}

TEST_F(AccountPage, LogOutRaisesTheSignOutRequest) {
  start(R"({"method":"GET","path":"/v1/me","status":200,"body":"{}"})");
  Frame f;
  SettingsView v = new_settings_view();
  ASSERT_TRUE(frames(f, v, [&] { return f.has_text("Log out"); }));
  const auto at = text_at(f, "Log out");
  f.h.click(at->x, at->y);
  f.run(v, 4);
  // The click comes back to the caller as an action, whose kind tells it what to do.
  ASSERT_TRUE(f.action);
  const auto* request = f.action->get<settings_action::SettingsRequest>();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->kind, "sign_out");
}

// Signed out, the page holds the sign-in form; a completed sign-in asks the window to finish
// it with the e-mail, and the page turns to the signed-in layout with the account record.
TEST_F(AccountPage, SignedOutItHoldsTheSignInFormAndASignInTurnsThePage) {
  start(R"({"path":"/health","status":200,"body":"ok"},
           {"method":"POST","path":"/v1/auth/signin","status":200,"body":"{\"token\":\"tok-form\"}"},
           {"method":"GET","path":"/v1/me","status":200,"body":"{\"email\":\"grace@example.com\",\"plan\":\"pro\"}"})");
  // start() has signed in, so the session has to be dropped again before the view is made.
  settings::forget_saved_session();
  Frame f;
  SettingsView v = new_settings_view();
  f.run(v, 3);
  EXPECT_FALSE(f.has_text("Log out"));
  EXPECT_FALSE(f.has_text("Resend verification email"));
  EXPECT_TRUE(f.has_text("Drav v" + std::string(version())));
  ASSERT_TRUE(v.sign_in_form);
  // The framed box: 22 inside the kit's card colours, the form at most 420 wide within.
  const ui::Rect primary = sign_in_dialog_buttons().primary;
  ASSERT_GT(primary.width(), 0);
  // Keeps the last card-coloured rectangle in paint order that encloses the button on all four
  // sides.
  std::optional<ui::Rect> box;
  for (const ui::Rect& r : f.filled(account_colour::card_fill()))
    if (r.min.x <= primary.min.x && r.max.x >= primary.max.x && r.min.y <= primary.min.y && r.max.y >= primary.max.y)
      box = r;
  ASSERT_TRUE(box);
  // 420 for the form and 22 on either side make 464; the extra half point allows for rounding.
  EXPECT_LE(box->width(), 420 + 44 + 0.5f);
  EXPECT_LE(primary.max.x, box->max.x - 22 + 0.5f);
  EXPECT_GE(primary.min.x, box->min.x + 22 - 0.5f);
  const ui::Rect email_box = sign_in_dialog_buttons().email;
  f.h.click(email_box.min.x + 30, email_box.center().y);
  f.run(v, 3);
  f.h.type_text("grace@example.com");
  // Tab moves the focus from the e-mail to the password, so the second text goes into the other
  // field.
  f.h.chord(ImGuiKey_Tab);
  f.h.type_text("pw");
  f.run(v, 6);
  // Makes sure the typed text arrived before Enter sends the form.
  EXPECT_EQ(v.sign_in_form->email, "grace@example.com");
  f.h.chord(ImGuiKey_Enter);
  ASSERT_TRUE(frames(f, v, [&] { return f.action.has_value(); }))
      << v.sign_in_form->error.value_or("") << " busy=" << v.sign_in_form->busy << " pw=" << v.sign_in_form->password.str()
      << " job=" << v.sign_in_form->password_job.has_value() << " email=" << v.sign_in_form->email << " acct=" << v.account_email.value_or("-");
  const auto* request = f.action->get<settings_action::SettingsRequest>();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->kind, "signed_in");
  EXPECT_EQ(request->value, "grace@example.com");
  // When the action is raised, the token from the answer is already the saved one.
  EXPECT_EQ(settings::relay_token(), "tok-form");
  // The form is cleared for a later sign-out, and the page shows the account.
  EXPECT_TRUE(v.sign_in_form->email.empty());
  ASSERT_TRUE(frames(f, v, [&] { return f.has_text("Log out"); }));
  EXPECT_EQ(v.account_email, "grace@example.com");
}

TEST_F(AccountPage, ResultEmailSwitchShowsTheRelaysAnswer) {
  struct Case {
    const char* answer;
    const char* status;
    // Where the switch stands after the answer. It starts off, so false means that the change was
    // taken back.
    bool on_after;
  };
  // An answer without "suppressed", or with no body at all, reads as not knowing whether the
  // address works. That differs from an explicit false, which gives the plain success text. An
  // address that bounced still turns the switch on, with a warning; only the refusals leave it
  // off.
  for (const Case& c :
       {Case{R"({"status":200,"body":"{}"})",
             "On. Drav could not check whether this address is deliverable \u2014 send a test email to be sure.", true},
        Case{R"({"status":204,"body":""})",
             "On. Drav could not check whether this address is deliverable \u2014 send a test email to be sure.", true},
        Case{R"({"status":200,"body":"{\"suppressed\":true}"})",
             "On \u2014 but this address has bounced before, so mail to it may not arrive. Send a test email and check "
             "your inbox.",
             true},
        Case{R"({"status":200,"body":"{\"suppressed\":false}"})", "On. Drav will email you when a long turn finishes.",
             true},
        Case{R"({"status":401,"body":"{}"})", "Sign in to change this.", false},
        Case{R"({"status":500,"body":"{}"})", "The relay refused (500).", false}}) {
    SCOPED_TRACE(c.answer);
    std::string entry = c.answer;
    // Position 0 is the opening brace, so inserting at 1 puts the method and path inside the
    // object, ahead of the status.
    entry.insert(1, R"("method":"POST","path":"/v1/notify/preferences",)");
    start(R"({"method":"GET","path":"/v1/me","status":200,"body":"{\"email\":\"ada@example.com\",\"email_results\":false}"},)" +
          entry);
    // Tall enough that the section is painted without scrolling.
    Frame f(false, 2000);
    SettingsView v = new_settings_view();
    ASSERT_TRUE(frames(f, v, [&] { return v.account.has_value() && switch_centre(f.rec).has_value(); }));
    const auto at = switch_centre(f.rec);
    f.h.click(at->x, at->y);
    ASSERT_TRUE(frames(f, v, [&] { return v.email_status.has_value(); }));
    EXPECT_EQ(v.email_status, c.status);
    EXPECT_EQ(v.email_results_choice, c.on_after);
    // Bodies are logged as events of their own. They are compared as parsed JSON, so spacing in
    // the text sent does not matter.
    bool body_ok = false;
    for (const auto& line : relay_->log_lines()) {
      auto j = json::parse_value(line);
      if (j && (*j)["event"] == "body" && (*j)["path"] == "/v1/notify/preferences")
        body_ok = json::parse_value((*j)["body"].get<std::string>()).value() == json::Value{{"email_results", true}};
    }
    EXPECT_TRUE(body_ok);
  }
}

TEST_F(AccountPage, ATestMailTheRelayDidNotQueueAsksToTurnEmailsOn) {
  start(R"({"method":"GET","path":"/v1/me","status":200,"body":"{\"email\":\"ada@example.com\",\"email_results\":true}"},
    {"method":"POST","path":"/v1/notify/turn-done","status":200,"body":"{\"queued\":false}"})");
  Frame f(false, 2000);
  SettingsView v = new_settings_view();
  ASSERT_TRUE(frames(f, v, [&] { return v.account.has_value() && text_at(f, "Send test email").has_value(); }));
  f.run(v, 2);
  const auto at = text_at(f, "Send test email");
  f.h.click(at->x, at->y);
  ASSERT_TRUE(frames(f, v, [&] { return v.email_status.has_value(); }));
  // The relay answered 200, but with "queued" false, so the status alone does not count as
  // success.
  EXPECT_EQ(v.email_status, "Turn result emails on first, then send a test.");
  EXPECT_EQ(posts_to("/v1/notify/turn-done"), 1);
}

TEST_F(AccountPage, ResendShowsTheRelaysMessageTheFallbackOrSent) {
  struct Case {
    const char* answer;
    const char* status;
  };
  // A "message" from the relay is shown as it is. HTML, or an object with only an "error" field,
  // gives the fixed text instead.
  for (const Case& c :
       {Case{R"({"status":429,"body":"{\"message\":\"Wait a minute before asking again.\"}"})",
             "Wait a minute before asking again."},
        Case{R"({"status":500,"body":"<html>oops</html>"})", "Couldn't resend the verification email."},
        Case{R"({"status":403,"body":"{\"error\":\"x\"}"})", "Couldn't resend the verification email."},
        Case{R"({"status":204,"body":""})", "Sent \u2014 check your inbox."}}) {
    SCOPED_TRACE(c.answer);
    std::string entry = c.answer;
    // The delay keeps the job running long enough for the test to see the waiting label and click
    // on it.
    entry.insert(1, R"("method":"POST","path":"/v1/auth/resend-verification","delay_ms":300,)");
    start(R"({"method":"GET","path":"/v1/me","status":200,"body":"{}"},)" + entry);
    Frame f;
    SettingsView v = new_settings_view();
    ASSERT_TRUE(frames(f, v, [&] { return f.has_text("Resend verification email"); }));
    const auto at = text_at(f, "Resend verification email");
    f.h.click(at->x, at->y);
    ASSERT_TRUE(frames(f, v, [&] { return v.resend_verification_job.in_flight(); }));
    f.run(v, 1);
    EXPECT_TRUE(f.has_text("Sending\u2026"));
    // The disabled button takes no second click.
    const auto sending = text_at(f, "Sending\u2026");
    f.h.click(sending->x, sending->y);
    ASSERT_TRUE(frames(f, v, [&] { return v.verification_status.has_value(); }));
    EXPECT_EQ(v.verification_status, c.status);
    std::string auth;
    // Still one request after two clicks, sent with the token of the saved session.
    EXPECT_EQ(posts_to("/v1/auth/resend-verification", &auth), 1);
    EXPECT_EQ(auth, "Bearer tok-acct");
  }
}


// The cloud triggers section against the fake relay.
class TriggerSection : public AccountPage {
 protected:
  // The account answer alone, for the Telegram tests, which script the link route themselves.
  static constexpr const char* kMeOnly =
      R"({"method":"GET","path":"/v1/me","status":200,"body":"{\"email\":\"ada@example.com\"}"})";
  // The Telegram section above asks too; a quiet answer keeps its Retry off the page.
  static constexpr const char* kMe = R"({"method":"GET","path":"/v1/me","status":200,"body":"{\"email\":\"ada@example.com\"}"},
    {"method":"GET","path":"/v1/tg/link","status":200,"body":"{\"linked\":false}"})";
  // Compares method and path exactly as the relay logged them, so percent escapes in a path stay
  // visible. The parsed line is tested first, because a line that is not JSON must not be
  // dereferenced.
  int requests_to(std::string_view method, std::string_view path) const {
    int n = 0;
    for (const auto& line : relay_->log_lines()) {
      auto j = json::parse_value(line);
      n += j && (*j)["event"] == "request" && (*j)["method"] == method && (*j)["path"] == path;
    }
    return n;
  }
  // The position comes from the last painted frame, and the click works only in the frames run
  // after it. When the text is absent, the ASSERT leaves this helper but not the test.
  void click_text(Frame& f, std::string_view text) {
    const auto at = text_at(f, text);
    ASSERT_TRUE(at) << text;
    f.h.click(at->x, at->y);
  }
};

TEST_F(TriggerSection, ListAnswersThatDoNotMatchTheShapeShowNoTokens) {
  // The quotes are already escaped because the text is placed inside a JSON string. The bodies
  // have a wrong type for the list, no list, an entry with just an id and a name, and no JSON at
  // all.
  for (const char* body : {R"({\"tokens\":{}})", R"({\"tokens\":null})",
                           R"({\"tokens\":[{\"id\":\"t1\",\"name\":\"CI\"}]})", "not json"}) {
    SCOPED_TRACE(body);
    start(std::string(kMe) + R"(,{"method":"GET","path":"/v1/triggers/tokens","status":200,"body":")" + body + "\"}");
    Frame f(false, 2000);
    SettingsView v = new_settings_view();
    ASSERT_TRUE(frames(f, v, [&] { return f.has_text("No trigger tokens yet."); }));
    EXPECT_FALSE(f.has_text("Loading tokens\u2026"));
    // An answer of the wrong shape ends the loading like an empty list and is not asked for again.
    EXPECT_EQ(requests_to("GET", "/v1/triggers/tokens"), 1);
  }
}

TEST_F(TriggerSection, CreatingShowsTheValueOnceAndReloadsTheList) {
  // The first list is empty and the second holds the token, so its row can come only from a reload
  // after the creation.
  start(std::string(kMe) + R"(,{"method":"GET","path":"/v1/triggers/tokens","answers":[
      {"status":200,"body":"{\"tokens\":[]}"},
      {"status":200,"body":"{\"tokens\":[{\"id\":\"t9\",\"name\":\"default\",\"created_at\":951782400}]}"}]},
    {"method":"POST","path":"/v1/triggers/tokens","status":201,"delay_ms":200,
     "body":"{\"token\":\"drav_trg_SECRET42\",\"id\":\"t9\",\"name\":\"default\",\"created_at\":951782400}"})");
  (void)take_toasts();
  Frame f(false, 2000);
  SettingsView v = new_settings_view();
  ASSERT_TRUE(frames(f, v, [&] { return f.has_text("No trigger tokens yet."); }));
  // A name of spaces counts as no name: the request carries "default", while the field keeps what
  // was typed.
  v.trigger_name_draft = "   ";
  click_text(f, "Create token");
  ASSERT_TRUE(frames(f, v, [&] { return v.trigger_create_job.in_flight(); }));
  ASSERT_TRUE(frames(f, v, [&] { return f.has_text("drav_trg_SECRET42"); }));
  EXPECT_TRUE(f.has_text("New token \u201cdefault\u201d \u2014 copy now:"));
  EXPECT_EQ(v.trigger_status, "Created \u201cdefault\u201d. Copy the token now \u2014 Drav cannot show it again.");
  EXPECT_EQ(v.trigger_name_draft, "   ");  // the typed name stays
  bool body_ok = false;
  for (const auto& line : relay_->log_lines()) {
    auto j = json::parse_value(line);
    if (j && (*j)["event"] == "body" && (*j)["method"] == "POST" && (*j)["path"] == "/v1/triggers/tokens")
      body_ok = json::parse_value((*j)["body"].get<std::string>()).value() == json::Value{{"name", "default"}};
  }
  EXPECT_TRUE(body_ok);
  // Feb 29, 2000 00:00 UTC, from the reloaded list.
  ASSERT_TRUE(frames(f, v, [&] { return f.has_text("default \u00b7 t9 \u00b7 created Feb 29 at 12:00 AM"); }));
  // One request when the section first appeared and one after the creation.
  EXPECT_EQ(requests_to("GET", "/v1/triggers/tokens"), 2);
  click_text(f, "Copy token");
  f.run(v, 4);
  EXPECT_EQ(f.h.clipboard(), "drav_trg_SECRET42");
  EXPECT_EQ(take_toasts(), std::vector<std::string>{"Trigger token copied"});
  // Dismissing drops just the value shown once; the token's row stays in the list.
  click_text(f, "Dismiss");
  f.run(v, 4);
  EXPECT_FALSE(v.new_trigger_token);
  EXPECT_FALSE(f.has_text("drav_trg_SECRET42"));
  EXPECT_TRUE(f.has_text("default \u00b7 t9 \u00b7 created Feb 29 at 12:00 AM"));
}

// Creation counts as done only with 201. A 200 is refused even though its body holds a token, and
// so it neither shows a value nor reloads the list.
TEST_F(TriggerSection, ACreationAnswered200IsARefusal) {
  start(std::string(kMe) + R"(,{"method":"GET","path":"/v1/triggers/tokens","status":200,"body":"{\"tokens\":[]}"},
    {"method":"POST","path":"/v1/triggers/tokens","status":200,"body":"{\"token\":\"drav_trg_NOPE\"}"})");
  Frame f(false, 2000);
  SettingsView v = new_settings_view();
  ASSERT_TRUE(frames(f, v, [&] { return f.has_text("No trigger tokens yet."); }));
  click_text(f, "Create token");
  ASSERT_TRUE(frames(f, v, [&] { return v.trigger_status.has_value(); }));
  // The body gives no error text, so a general wording follows the status. An "error" field would
  // be quoted instead, as a later test shows with 429.
  EXPECT_EQ(v.trigger_status, "200: request failed");
  EXPECT_FALSE(v.new_trigger_token);
  EXPECT_EQ(requests_to("GET", "/v1/triggers/tokens"), 1);
}

TEST_F(TriggerSection, RevokeSendsTheIdAsOneSegmentAndOnly200Reloads) {
  // The row is given here as an array of id, name and creation time. The time 0 shows as Jan 1 at
  // 12:00 AM.
  start(std::string(kMe) + R"(,{"method":"GET","path":"/v1/triggers/tokens","status":200,
      "body":"{\"tokens\":[[\"a/b?c\",\"CI\",0]]}"},
    {"method":"DELETE","path_prefix":"/v1/triggers/tokens/","answers":[{"status":204,"body":""},
      {"status":200,"body":"{}"}]})");
  Frame f(false, 2000);
  SettingsView v = new_settings_view();
  ASSERT_TRUE(frames(f, v, [&] { return f.has_text("CI \u00b7 a/b?c \u00b7 created Jan 1 at 12:00 AM"); }));
  click_text(f, "Revoke");
  ASSERT_TRUE(frames(f, v, [&] { return v.trigger_status.has_value(); }));
  EXPECT_EQ(v.trigger_status, "204: request failed");
  // In the id "a/b?c" the slash becomes %2F and the question mark %3F. Sent as they are, the first
  // would split the path and the second would begin a query.
  EXPECT_EQ(requests_to("DELETE", "/v1/triggers/tokens/a%2Fb%3Fc"), 1);
  f.run(v, 3);
  // The refused 204 changed nothing, so the list is not fetched again.
  EXPECT_EQ(requests_to("GET", "/v1/triggers/tokens"), 1);
  click_text(f, "Revoke");
  ASSERT_TRUE(frames(f, v, [&] { return v.trigger_status == "Token revoked."; }));
  ASSERT_TRUE(frames(f, v, [&] { return requests_to("GET", "/v1/triggers/tokens") == 2; }));
}

TEST_F(TriggerSection, AFailedListOffersRetryAndSignOutForgetsTheNewToken) {
  start(std::string(kMe) + R"(,{"method":"GET","path":"/v1/triggers/tokens","answers":[
      {"status":429,"body":"{\"error\":\"slow down\"}"},{"status":200,"body":"{\"tokens\":[]}"}]},
    {"method":"POST","path":"/v1/triggers/tokens","status":201,"body":"{\"token\":\"drav_trg_GONE77\",\"name\":\"CI\"}"})");
  Frame f(false, 2000);
  SettingsView v = new_settings_view();
  // The status and the relay's own error text are shown together.
  ASSERT_TRUE(frames(f, v, [&] { return f.has_text("\u26a0 429: slow down"); }));
  EXPECT_FALSE(f.has_text("Loading tokens\u2026"));
  click_text(f, "Retry");
  ASSERT_TRUE(frames(f, v, [&] { return f.has_text("No trigger tokens yet."); }));
  EXPECT_FALSE(v.trigger_list_error);
  v.trigger_name_draft = "CI";
  click_text(f, "Create token");
  ASSERT_TRUE(frames(f, v, [&] { return f.has_text("drav_trg_GONE77"); }));
  // Only the saved session is dropped here; the view is left to notice it in the frames below.
  settings::forget_saved_session();
  f.run(v, 4);
  EXPECT_FALSE(v.new_trigger_token);
  EXPECT_FALSE(v.trigger_tokens);
  EXPECT_FALSE(f.has_text("drav_trg_GONE77"));
  // What the user typed outlives the sign-out, while the new token and the list do not.
  EXPECT_EQ(v.trigger_name_draft, "CI");
  // The value never reached the settings or the data folder.
  for (const auto& entry : fs::recursive_directory_iterator(settings::user_data_root())) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    // Reads the whole file as bytes, so the search works for files that are not text as well.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find("drav_trg_GONE77"), std::string::npos) << entry.path();
  }
}

// The Telegram approvals section against the fake relay.
class TelegramSection : public TriggerSection {
 protected:
  // The phone state is kept outside the view and the temporary home, so a link found in one test
  // would still be known in the next.
  void SetUp() override {
    TriggerSection::SetUp();
    agent::reset_phone_state_for_tests();
  }
  // Puts a local consent of the given version into the settings, with a fixed time, or removes it
  // when no version is given.
  void consent(std::optional<std::uint32_t> version) {
    settings::update_settings([&](settings::DravSettings& s) {
      s.tg_link_consent.reset();
      if (version) s.tg_link_consent = settings::ConsentRecord{1700000000, *version};
    });
  }
  // Returns the last body logged for the path. An empty string means a request sent without a
  // body, and no value means that no body event was logged.
  std::optional<std::string> body_of(std::string_view path) const {
    std::optional<std::string> out;
    for (const auto& line : relay_->log_lines()) {
      auto j = json::parse_value(line);
      if (j && (*j)["event"] == "body" && (*j)["path"] == path) out = (*j)["body"].get<std::string>();
    }
    return out;
  }
  // Takes the answer's fields without their braces, so that both a single status and a list of
  // "answers" fit. Further entries can be added after the result.
  static std::string link(const char* answer) {
    return std::string(kMeOnly) + R"(,{"method":"GET","path":"/v1/tg/link",)" + answer + "}";
  }
};

TEST_F(TelegramSection, OutdatedRelayTermsAreRenewedFromTheLocalConsentUnasked) {
  start(link(R"("status":200,"body":"{\"linked\":true,\"consent_version\":1,\"consent_version_required\":2}")") +
        R"(,{"method":"POST","path":"/v1/tg/consent","status":200,"body":"{}"})");
  // The local consent already covers version 2, which the relay requires, although the relay still
  // has version 1 on record. That is what lets the page send it without a question.
  consent(2);
  Frame f(false, 2000);
  SettingsView v = new_settings_view();
  ASSERT_TRUE(frames(f, v, [&] { return v.tg_status.has_value(); }));
  EXPECT_EQ(v.tg_status, "Accepted. Continue on my phone is available.");
  EXPECT_EQ(requests_to("POST", "/v1/tg/consent"), 1);
  ASSERT_TRUE(body_of("/v1/tg/consent"));
  EXPECT_EQ(json::parse_value(*body_of("/v1/tg/consent")).value(), (json::Value{{"version", 2}}));
  EXPECT_TRUE(f.has_text("\u2713 Linked to a Telegram chat."));
}

TEST_F(TelegramSection, WithoutALocalConsentTheLinkedViewAsksAgain) {
  start(link(R"("status":200,"body":"{\"linked\":true,\"consent_version\":1,\"consent_version_required\":2}")"));
  consent(std::nullopt);
  Frame f(false, 2000);
  SettingsView v = new_settings_view();
  ASSERT_TRUE(frames(f, v, [&] { return f.has_text("Accept and keep Telegram linked"); }));
  EXPECT_TRUE(f.has_text("Keep approvals only"));
  EXPECT_TRUE(f.has_text("Unlink"));
  // Frames go on after the question is up, and still nothing is sent without a click.
  f.run(v, 3);
  EXPECT_EQ(requests_to("POST", "/v1/tg/consent"), 0);
}

TEST_F(TelegramSection, ALinkedAnswerWithCurrentConsentShowsNoTermsNotice) {
  // The answer names no consent versions, and that counts as nothing to renew.
  start(link(R"("status":200,"body":"{\"linked\":true}")"));
  consent(2);
  Frame f(false, 2000);
  SettingsView v = new_settings_view();
  ASSERT_TRUE(frames(f, v, [&] { return f.has_text("\u2713 Linked to a Telegram chat."); }));
  EXPECT_FALSE(f.has_text("Accept and keep Telegram linked"));
  EXPECT_TRUE(f.has_text("Signing out of all devices, or changing your password, also unlinks this chat."));
}

TEST_F(TelegramSection, AnUnlinkTheRelayRefusedKeepsTheLinkedViewAndChecksAgain) {
  start(link(R"("status":200,"body":"{\"linked\":true}")") +
        R"(,{"method":"POST","path":"/v1/tg/unlink","status":500,"body":"{}"})");
  consent(2);
  Frame f(false, 2000);
  SettingsView v = new_settings_view();
  ASSERT_TRUE(frames(f, v, [&] { return f.has_text("Unlink"); }));
  click_text(f, "Unlink");
  ASSERT_TRUE(frames(f, v, [&] { return v.tg_status.has_value(); }));
  EXPECT_EQ(v.tg_status, "The relay refused (500).");
  EXPECT_EQ(v.tg_linked, true);
  // Waits until the second check has been sent and has also ended, because the view is judged by
  // what it shows after that.
  ASSERT_TRUE(frames(f, v, [&] { return requests_to("GET", "/v1/tg/link") == 2 && !v.tg_check_job.in_flight(); }));
  f.run(v, 2);
  EXPECT_TRUE(f.has_text("\u2713 Linked to a Telegram chat."));
  EXPECT_EQ(body_of("/v1/tg/unlink"), "");  // no body
}

TEST_F(TelegramSection, AnAnsweredUnlinkShowsTheNotLinkedView) {
  start(link(R"("answers":[{"status":200,"body":"{\"linked\":true}"}])") +
        R"(,{"method":"POST","path":"/v1/tg/unlink","status":200,"body":"{\"unlinked\":true}"})");
  consent(2);
  Frame f(false, 2000);
  SettingsView v = new_settings_view();
  ASSERT_TRUE(frames(f, v, [&] { return f.has_text("Unlink"); }));
  click_text(f, "Unlink");
  ASSERT_TRUE(frames(f, v, [&] { return v.tg_status == "Unlinked."; }));
  f.run(v, 2);
  EXPECT_EQ(v.tg_linked, false);
  // The cached state lives outside the view, so it has to change along with it.
  EXPECT_EQ(agent::telegram_link_state_cached(), agent::LinkState::NotLinked);
  EXPECT_TRUE(f.has_text("Link Telegram"));
}

TEST_F(TelegramSection, ConsentingLinksWithACodeAndOpensTheBotsChat) {
  // The space in the code shows how it is escaped in the address. The unusable bot name makes the
  // page use its built-in handle.
  start(link(R"("status":200,"body":"{\"linked\":false}")") +
        R"(,{"method":"POST","path":"/v1/tg/link/start","status":200,"body":"{\"code\":\"AB C\",\"bot_username\":\"x y\"}"})");
  consent(std::nullopt);
  const fs::path bin = temp_home_.root() / "bin";
  fs::create_directories(bin);
  const fs::path args = temp_home_.root() / "opened.txt";
  // The script writes its arguments to a temporary name and then renames the file, so the wait
  // further down finds it either complete or not at all.
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << args.string() << ".tmp' && mv '"
                                  << args.string() << ".tmp' '" << args.string() << "'\n";
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  // The test's folder comes first, so its xdg-open is found before one of the system. The other
  // two remain for the commands used here, such as mv and python3.
  temp_home_.set_env("PATH", bin.string() + ":/usr/bin:/bin");
  temp_home_.unset_env("DRAV_DISABLE_EXTERNAL_OPEN");
  Frame f(false, 2000);
  SettingsView v = new_settings_view();
  ASSERT_TRUE(frames(f, v, [&] { return f.has_text("Link Telegram and send approvals"); }));
  EXPECT_TRUE(f.has_text("Send approval requests to Telegram?"));
  click_text(f, "Link Telegram and send approvals");
  ASSERT_TRUE(frames(f, v, [&] { return f.has_text("AB C"); }));
  // A code-only answer is good for 600 s; "x y" is no Telegram handle.
  EXPECT_TRUE(f.has_text("Send this to @" + std::string(relay::kTelegramBotHandle) + " \u2014 it expires in 10m 00s.") ||
              f.has_text("Send this to @" + std::string(relay::kTelegramBotHandle) + " \u2014 it expires in 9m 59s."));
  EXPECT_EQ(requests_to("POST", "/v1/tg/link/start"), 1);
  EXPECT_EQ(body_of("/v1/tg/link/start"), "");
  // settings.json read by python's json: [accepted-at, 2].
  const std::string out = test::command_output("python3 -c \"import json,sys; c=json.load(open(sys.argv[1]))"
                                               "['tg_link_consent']; print(len(c), c[1], c[0] > 1700000000)\" '" +
                                               (settings::config_dir() / "settings.json").string() + "'");
  EXPECT_EQ(out, "2 2 True\n");
  click_text(f, "Open Telegram");
  std::string opened;
  ASSERT_TRUE(frames(f, v, [&] {
    if (!fs::exists(args)) return false;
    std::ifstream in(args);
    std::getline(in, opened);
    return true;
  }));
  // In the address the space is written as %20; the clipboard below gets the code as it is.
  EXPECT_EQ(opened, std::string(relay::kTelegramChatAddress) + std::string(relay::kTelegramBotHandle) + "?start=AB%20C");
  click_text(f, "Copy code");
  f.run(v, 4);
  EXPECT_EQ(f.h.clipboard(), "AB C");
  EXPECT_EQ(v.tg_status, "Copied.");
  // Signing out forgets the code; signed in again the section checks first.
  settings::forget_saved_session();
  // The view sees the missing session in these frames. They have to run before signing in again,
  // or it would never notice the gap.
  f.run(v, 2);
  EXPECT_FALSE(v.tg_link_code);
  ASSERT_TRUE(settings::save_session("tok-acct", "ada@example.com"));
  f.run(v, 1);
  EXPECT_TRUE(f.has_text("Checking\u2026"));
}

TEST_F(TelegramSection, AFailedFirstCheckOffersRetry) {
  // The delay on the second answer keeps the check running long enough for the waiting text to be
  // seen.
  start(link(R"("answers":[{"status":503,"body":"{}"},{"status":200,"delay_ms":400,"body":"{\"linked\":false}"}])"));
  consent(2);
  Frame f(false, 2000);
  SettingsView v = new_settings_view();
  ASSERT_TRUE(frames(f, v, [&] { return f.has_text("\u26a0 Telegram approvals are not enabled on this relay."); }));
  // A failed check leaves it open whether a chat is linked, so the page does not offer to link
  // one.
  EXPECT_FALSE(f.has_text("Link Telegram"));
  click_text(f, "Retry");
  ASSERT_TRUE(frames(f, v, [&] { return v.tg_check_job.in_flight(); }));
  f.run(v, 1);
  EXPECT_TRUE(f.has_text("Checking\u2026"));
  ASSERT_TRUE(frames(f, v, [&] { return f.has_text("Link Telegram"); }));
}

TEST_F(TelegramSection, AnExpiredCodeOffersAFreshOne) {
  start(link(R"("status":200,"body":"{\"linked\":false}")") +
        R"(,{"method":"POST","path":"/v1/tg/link/start","status":200,"body":"{\"code\":\"NEW1\",\"expires_in\":65}"})");
  // With a current consent the button reads "Link Telegram" and no question comes first.
  consent(2);
  Frame f(false, 2000);
  SettingsView v = new_settings_view();
  // The value is optional, so this holds only once an answer has said false, not while the state
  // is unknown.
  ASSERT_TRUE(frames(f, v, [&] { return v.tg_linked == false; }));
  relay::TelegramLinkCode old;
  old.code = "OLD9";
  old.expires_in = 65;
  // Issued 65 seconds ago with a life of 65, so nothing is left of it: a code counts as expired
  // right at its end.
  old.issued_at = std::chrono::steady_clock::now() - std::chrono::seconds(65);
  v.tg_link_code = old;
  f.run(v, 2);
  EXPECT_TRUE(f.has_text("This code has expired \u2014 get another one."));
  click_text(f, "Link Telegram");
  ASSERT_TRUE(frames(f, v, [&] { return f.has_text("NEW1"); }));
  // 65 seconds read as 1m 05s; the second text covers a frame painted after a second has passed.
  EXPECT_TRUE(f.has_text("Send this to @" + std::string(relay::kTelegramBotHandle) + " \u2014 it expires in 1m 05s.") ||
              f.has_text("Send this to @" + std::string(relay::kTelegramBotHandle) + " \u2014 it expires in 1m 04s."));
  // The only start request is the one from the click; an expired code is not replaced unasked.
  EXPECT_EQ(requests_to("POST", "/v1/tg/link/start"), 1);
}
}  // namespace
}  // namespace drav::app
