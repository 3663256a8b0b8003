#include "app/account/account_menu.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include "app/chrome/chrome_frame.h"
#include "app/chrome/update_worker.h"
#include "app/chrome/fake_updates.h"
#include "drav/ui/widgets.h"
#include "settings/settings_store.h"
#include "support/app_window.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

class AccountMenu : public test_support::UpdatesTest {
 protected:
  // Draws the menu for `frames` frames, remembering the last action.
  void frames(int n, AccountMenuView view = {}) {
    ui.run_bare(n, [&] {
      if (auto a = show_account_menu(AccountMenuState{open, anchor}, escape, view)) last = a;
      escape = false;
    });
  }

  test::UiHarness ui;
  bool open = true;
  bool escape = false;
  ui::Vec2 anchor{8, 36};
  std::optional<AccountMenuAction> last;
};

TEST_F(AccountMenu, HeaderLayoutWithAndWithoutAName) {
  const ui::Rect row{{100, 50}, {360, 50}};
  struct Case {
    std::optional<std::string> name;
    std::string email;
    float height;
    const char* initial;
  };
  for (const auto& c : {Case{"Ada Lovelace", "ada@example.com", 40, "A"}, Case{std::nullopt, "émile@example.com", 34, "É"},
                        Case{"", "zed@example.com", 34, "Z"}}) {
    const auto l = account_header_layout(row, c.name, c.email);
    EXPECT_FLOAT_EQ(l.height, c.height) << c.email;
    EXPECT_EQ(l.initial, c.initial);
    EXPECT_EQ(l.avatar_centre, (ui::Vec2{125, 50 + c.height / 2}));
    EXPECT_FLOAT_EQ(l.text_x, 145);
    EXPECT_FLOAT_EQ(l.text_width, 360 - 145 - 14);
    const float mid = 50 + c.height / 2;
    EXPECT_FLOAT_EQ(l.email_cy, c.height == 40 ? mid + 7.5f : mid);
  }
  // A very narrow row still leaves 40 points for the texts.
  EXPECT_FLOAT_EQ(account_header_layout(ui::Rect{{0, 0}, {60, 0}}, std::nullopt, "a@b").text_width, 40);
}

TEST_F(AccountMenu, HeaderTextsAreShortenedToTheColumn) {
  ui.run_bare(1, [&] {
    const ui::FontId f = ui::proportional_font(12.5f);
    EXPECT_EQ(truncate_to_width("short", 200, f), "short");
    const std::string long_text = "a.very.long.address.that.never.fits@example.com";
    const std::string cut = truncate_to_width(long_text, 80, f);
    EXPECT_TRUE(cut.ends_with("\u2026")) << cut;
    EXPECT_LE(ui::text_width(cut, f), 80.0f);
    EXPECT_TRUE(long_text.starts_with(cut.substr(0, cut.size() - 3)));
    EXPECT_EQ(truncate_to_width(long_text, 0, f), "\u2026");
  });
}

TEST_F(AccountMenu, OpensAtItsAnchorAndClosesOnEscapeOrAClickOutside) {
  frames(2);
  ImGuiWindow* menu = ImGui::FindWindowByName("##account_menu");
  ASSERT_NE(menu, nullptr);
  EXPECT_FLOAT_EQ(menu->Pos.x, 8);
  EXPECT_FLOAT_EQ(menu->Pos.y, 36);
  EXPECT_FLOAT_EQ(menu->Size.x, kAccountMenuWidth);
  EXPECT_TRUE(open);
  ui.click(900, 600);
  frames(4);
  EXPECT_FALSE(open);
  EXPECT_FALSE(last);

  open = true;
  frames(1);
  escape = true;
  frames(1);
  EXPECT_FALSE(open);
  EXPECT_FALSE(last);
}

TEST_F(AccountMenu, AChoiceClosesTheMenuButTheUpdateCheckKeepsItOpen) {
  // Signed out, nothing checked: "Check for updates" is the first row, 4 below the top; a
  // separator of 9 follows, then "What's new".
  frames(2);
  ui.click(60, 36 + 4 + 13);
  frames(4);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->choice, AccountMenuChoice::CheckForUpdates);
  EXPECT_TRUE(open);
  last.reset();
  ui.click(60, 36 + 4 + 26 + 9 + 13);
  frames(4);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->choice, AccountMenuChoice::WhatsNew);
  EXPECT_FALSE(open);
}

TEST_F(AccountMenu, TheTitleBarToggleOpensTheMenuAtTheAvatarsAnchor) {
  App app = test::window_of(1, 1);
  test::RecordingWindow window;
  FrameInput input;
  FrameEnv env{input};
  env.window = &window;
  const ui::Rect avatar{{100, 8}, {120, 28}};
  apply_title_bar_actions(app, env, {{TitleBarActionKind::ToggleAccountMenu, account_menu_anchor(avatar)}});
  EXPECT_TRUE(app.window.account_menu_open);
  EXPECT_EQ(app.chrome.account_menu_anchor, (ui::Vec2{8, 36}));
  apply_title_bar_actions(app, env, {{TitleBarActionKind::ToggleAccountMenu, account_menu_anchor(avatar)}});
  EXPECT_FALSE(app.window.account_menu_open);
}

TEST_F(AccountMenu, ChoicesAndTheirEffects) {
  struct Case {
    AccountMenuChoice choice;
    std::function<bool(const App&)> effect;
  };
  const Case cases[] = {
      {AccountMenuChoice::Settings, [](const App& a) { return a.window.settings_page == 0u && a.settings_view && a.settings_view->page == SettingsPage::Account; }},
      {AccountMenuChoice::Usage, [](const App& a) { return a.window.settings_page == 14u && a.settings_view && a.settings_view->page == SettingsPage::BillingAndUsage; }},
      {AccountMenuChoice::AiSettings, [](const App& a) { return a.window.settings_page == 4u && a.settings_view && a.settings_view->page == SettingsPage::AI; }},
      {AccountMenuChoice::KeyboardShortcuts, [](const App& a) { return a.window.shortcuts_open; }},
      {AccountMenuChoice::WhatsNew, [](const App& a) { return a.chrome.whats_new_open; }},
      {AccountMenuChoice::SignIn, [](const App& a) { return a.window.sign_in_open; }},
      {AccountMenuChoice::CheckForUpdates,
       [](const App& a) {
         return a.window.manual_update_check && a.window.update_receiver &&
                a.window.update_status.state == UpdateState::Checking;
       }},
  };
  for (const auto& c : cases) {
    App app = test::window_of(1, 1);
    apply_account_menu_action(app, {c.choice, {}});
    EXPECT_TRUE(c.effect(app)) << int(c.choice);
  }
  // Install starts the worker only for an offer, and only once.
  App app = test::window_of(1, 1);
  apply_account_menu_action(app, {AccountMenuChoice::InstallUpdate, {}});
  EXPECT_TRUE(updates->workers.empty());
  app.window.update_status = UpdateStatus{UpdateState::Offer, "Drav 9.0", "https://drav.invalid/9", ""};
  apply_account_menu_action(app, {AccountMenuChoice::InstallUpdate, {}});
  EXPECT_EQ(updates->workers, std::vector<std::string>{"Drav 9.0"});
}

}  // namespace
}  // namespace drav::app
