/*
 * Tests the account menu from its layout up to the effects of its choices. Some cases call the
 * pure functions for header, texts and rows directly; others draw the menu in a UI harness, click
 * at computed positions and look at the action returned and at whether the menu stayed open. A
 * further group applies actions to an App and checks its state. The last test covers the pointer
 * tooltip, which has to stay inside the window wherever the pointer is.
 */
#include "app/account/account_menu.h"

#include "app/account/sign_in_form.h"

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

// The members are the menu's state between frames. The menu itself clears open when it closes, so
// a test reads open after drawing to see whether a click or key closed it.
class AccountMenu : public test_support::UpdatesTest {
 protected:
  // Draws the menu for `frames` frames, remembering the last action.
  void frames(int n, AccountMenuView view = {}) {
    // escape is cleared after the first drawn frame, so it acts as a single key press. last is
    // overwritten only when an action arrives, so an action from an early frame is still there at
    // the end.
    ui.run_bare(n, [&] {
      if (auto a = show_account_menu(AccountMenuState{open, anchor}, escape, view)) last = a;
      escape = false;
    });
  }

  test::UiHarness ui;
  bool open = true;
  bool escape = false;
  // The click positions in the tests below start from this y of 36.
  ui::Vec2 anchor{8, 36};
  std::optional<AccountMenuAction> last;
};

// The rectangle is given by its corners, so the row runs from x 100 to 360 and starts at y 50.
// With a name the header is 40 high, so the avatar centre is at y 70 and the email sits lower, at
// 77.5. Without one it is 34 high and both are at 67. An empty name counts as no name.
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
    // Without a name the initial comes from the email, and "é" must become "É", so upper-casing
    // has to work beyond ASCII.
    EXPECT_EQ(l.initial, c.initial);
    EXPECT_EQ(l.avatar_centre, (ui::Vec2{125, 50 + c.height / 2}));
    EXPECT_FLOAT_EQ(l.text_x, 145);
    // 360 - 145 - 14 = 201 points, the space from the text's left edge to a right margin of 14.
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
    // The ellipsis takes three bytes in UTF-8; without them the rest must be an untouched start of
    // the original text.
    EXPECT_TRUE(long_text.starts_with(cut.substr(0, cut.size() - 3)));
    // Even with no room at all the result is the ellipsis, not an empty text.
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
  // Far outside the menu, so it must close without reporting an action.
  ui.click(900, 600);
  frames(4);
  EXPECT_FALSE(open);
  EXPECT_FALSE(last);

  // Opened again by the flag alone, so that Escape is tested apart from the click.
  open = true;
  frames(1);
  escape = true;
  frames(1);
  EXPECT_FALSE(open);
  EXPECT_FALSE(last);
}

TEST_F(AccountMenu, AChoiceClosesTheMenuButTheUpdateCheckKeepsItOpen) {
  // Signed out, nothing checked: "Sign in / Create account" is the first row, 6 + 4 below the
  // top, then "Check for updates", then "What's new".
  frames(2);
  // Rows are 26 high: 36 + 10 + 26 + 13 = 85 is the middle of the second row, which spans 72 to
  // 98.
  ui.click(60, 36 + 10 + 26 + 13);
  frames(4);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->choice, AccountMenuChoice::CheckForUpdates);
  EXPECT_TRUE(open);
  // Cleared so that the next check cannot pass on the action of the first click.
  last.reset();
  // One row further down: 36 + 10 + 52 + 13 = 111, the middle of the third row.
  ui.click(60, 36 + 10 + 52 + 13);
  frames(4);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->choice, AccountMenuChoice::WhatsNew);
  EXPECT_FALSE(open);
}

// The rows for each account and update state, as texts with their action and tooltip.
TEST_F(AccountMenu, RowsForEveryAccountAndUpdateState) {
  using C = AccountMenuChoice;
  // Flattens the rows to strings, with "--" for a divider and "note:" before a note, so a whole
  // menu compares in one go and a wrong line kind shows up too.
  auto texts = [](const std::vector<AccountMenuItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items)
      out.push_back(i.line == AccountMenuLine::Divider ? "--" : (i.line == AccountMenuLine::Note ? "note:" : "") + i.text);
    return out;
  };
  // The rows that stay the same in all the states below; only the head, and "Log out" at the end,
  // vary.
  const std::vector<std::string> tail = {"What's new", "Settings", "Keyboard shortcuts", "--", "Documentation",
                                         "Feedback", "View app data", "--", "Provider keys (BYOK)", "Billing and Usage"};
  auto with = [&](std::vector<std::string> head, bool signed_in) {
    head.insert(head.end(), tail.begin(), tail.end());
    if (signed_in) head.push_back("Log out");
    return head;
  };
  const std::string ver = std::string("v") + DRAV_VERSION;
  struct Case {
    const char* name;
    UpdateStatus update;
    std::optional<std::string> age;
    std::vector<std::string> head;
  };
  const Case cases[] = {
      {"checking", {UpdateState::Checking, "", "", ""}, std::nullopt, {"Checking for updates\u2026", ""}},
      {"up to date", {UpdateState::UpToDate, "", "", ""}, std::nullopt, {"Drav is up to date", "Check for updates"}},
      {"up to date, checked", {UpdateState::UpToDate, "", "", ""}, "2 hours ago",
       {"Drav is up to date", "Check for updates", "note:" + ver + " \u00b7 Stable \u00b7 checked 2 hours ago"}},
      {"available", {UpdateState::Offer, "Drav 9.0", "https://x", ""}, "just now", {"Update and relaunch Drav"}},
      {"failed", {UpdateState::Failed, "", "", "timed out"}, std::nullopt, {"Couldn't check for updates", "Check again"}},
  };
  // Each update state is tried signed out and signed in. Signed out adds "Sign in / Create
  // account" at the top; signed in adds "Log out" at the bottom.
  for (bool signed_in : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (signed_in ? ", signed in" : ", signed out"));
      AccountMenuView view;
      if (signed_in) view.email = "ada@x.test";
      view.update = c.update;
      view.last_checked = c.age;
      std::vector<std::string> head = c.head;
      if (!signed_in) head.insert(head.begin(), "Sign in / Create account");
      const auto items = account_menu_items(view, false);
      EXPECT_EQ(texts(items), with(head, signed_in));
    }
  AccountMenuView view;
  view.update = {UpdateState::Offer, "Drav 9.0", "https://x", ""};
  // Returns a default item when no row has the text, so a missing row shows up as a wrong tooltip
  // or action rather than a crash.
  auto find = [](const std::vector<AccountMenuItem>& items, std::string_view text) {
    for (const auto& i : items)
      if (i.text == text) return i;
    return AccountMenuItem{};
  };
  // The second argument selects the channel named in the tooltip: true gives Beta, false gives
  // Stable.
  const auto beta = account_menu_items(view, true);
  EXPECT_EQ(find(beta, "Update and relaunch Drav").tooltip, "Drav 9.0 is ready to install (Beta channel)");
  EXPECT_EQ(find(beta, "Update and relaunch Drav").action, (AccountMenuAction{C::InstallUpdate, {}}));
  EXPECT_EQ(find(account_menu_items(view, false), "Update and relaunch Drav").tooltip,
            "Drav 9.0 is ready to install (Stable channel)");
  view.update = {UpdateState::Failed, "", "", "timed out"};
  const auto failed = account_menu_items(view, false);
  EXPECT_EQ(find(failed, "Couldn't check for updates").tooltip, "timed out");
  // The failure row only informs and carries no action. The tooltip check just before proves the
  // row exists, so this cannot pass on the default item from find.
  EXPECT_FALSE(find(failed, "Couldn't check for updates").action);
  for (const auto& i : failed) EXPECT_EQ(i.text.find("timed out"), std::string::npos);  // only in the tooltip
  EXPECT_EQ(find(failed, "Check again").action, (AccountMenuAction{C::CheckForUpdates, {}}));
  EXPECT_EQ(find(failed, "Feedback").action, (AccountMenuAction{C::OpenLink, std::string(website_url()) + "/contact"}));
  EXPECT_EQ(find(failed, "Documentation").action, (AccountMenuAction{C::OpenLink, std::string(website_url())}));
  EXPECT_EQ(find(failed, "Provider keys (BYOK)").tooltip,
            "Use the agent on your own OpenAI / Anthropic / Groq key \u2014\nno Drav credits, no Drav markup.");
}

// "Check again" keeps the menu open; "Feedback" closes it even when no opener starts.
TEST_F(AccountMenu, CheckAgainStaysOpenAndFeedbackCloses) {
  AccountMenuView view;
  view.email = "ada@x.test";
  view.update = {UpdateState::Failed, "", "", "timed out"};
  frames(2, view);
  ImGuiWindow* menu = ImGui::FindWindowByName("##account_menu");
  ASSERT_NE(menu, nullptr);
  // Header 34 and its separator 9 below the 10 of margin and space; then the failure row.
  const float failed_row = 36 + 10 + 34 + 9;
  ui.move_mouse(60, failed_row + 13);
  frames(3, view);
  // This is the name Dear ImGui gives its first tooltip window. A window is still found after it
  // was last drawn, hence the separate check of Active.
  ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
  ASSERT_NE(tip, nullptr);
  EXPECT_TRUE(tip->Active);
  // 89 + 26 + 13 = 128, the middle of the "Check again" row just below.
  ui.click(60, failed_row + 26 + 13);
  frames(4, view);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->choice, AccountMenuChoice::CheckForUpdates);
  EXPECT_TRUE(open);
  // The next click lands at 89 + 130 + 9 + 26 + 13 = 267: five rows of 26 from the failure row to
  // "Keyboard shortcuts", the separator of 9, "Documentation", and half of the "Feedback" row.
  last.reset();
  // Feedback: after "What's new", "Settings", "Keyboard shortcuts", a separator, "Documentation".
  ui.click(60, failed_row + 26 * 5 + 9 + 26 + 13);
  frames(4, view);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->choice, AccountMenuChoice::OpenLink);
  EXPECT_EQ(last->url, std::string(website_url()) + "/contact");
  EXPECT_FALSE(open);
}

// The anchor's y lies 8 below the avatar's bottom edge: 28 + 8 = 36. Sending the same action a
// second time must close the menu again.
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
  // The settings choices check the stored page number and the page of the open view together, so
  // that the two cannot drift apart: Usage must store 14 and show BillingAndUsage.
  const Case cases[] = {
      {AccountMenuChoice::Settings, [](const App& a) { return a.window.settings_page == 0u && a.settings_view && a.settings_view->page == SettingsPage::Account; }},
      {AccountMenuChoice::Usage, [](const App& a) { return a.window.settings_page == 14u && a.settings_view && a.settings_view->page == SettingsPage::BillingAndUsage; }},
      {AccountMenuChoice::AiSettings, [](const App& a) { return a.window.settings_page == 4u && a.settings_view && a.settings_view->page == SettingsPage::AI; }},
      {AccountMenuChoice::KeyboardShortcuts, [](const App& a) { return a.window.shortcuts_open; }},
      {AccountMenuChoice::WhatsNew, [](const App& a) { return a.chrome.whats_new_open; }},
      {AccountMenuChoice::SignIn, [](const App& a) { return a.window.sign_in_open; }},
      {AccountMenuChoice::CheckForUpdates,
       [](const App& a) {
         // A manual check has to set all three at once: the flag, the receiver for the answer and
         // the Checking state.
         return a.window.manual_update_check && a.window.update_receiver &&
                a.window.update_status.state == UpdateState::Checking;
       }},
  };
  for (const auto& c : cases) {
    // A new App for each choice, so that no effect can be left over from the one before.
    App app = test::window_of(1, 1);
    apply_account_menu_action(app, {c.choice, {}});
    EXPECT_TRUE(c.effect(app)) << int(c.choice);
  }
  // Install starts the worker only for an offer, and only once.
  App app = test::window_of(1, 1);
  // No offer has been set yet, so this request must start no worker.
  apply_account_menu_action(app, {AccountMenuChoice::InstallUpdate, {}});
  EXPECT_TRUE(updates->workers.empty());
  app.window.update_status = UpdateStatus{UpdateState::Offer, "Drav 9.0", "https://drav.invalid/9", ""};
  apply_account_menu_action(app, {AccountMenuChoice::InstallUpdate, {}});
  // Comparing the whole list proves that exactly one worker was started, and that it was given the
  // offer's title.
  EXPECT_EQ(updates->workers, std::vector<std::string>{"Drav 9.0"});
}

// The tooltip of a row near the window's right edge (the update check's error) stays inside the
// window, wrapped where it is long.
TEST(PointerTooltip, StaysInsideTheWindowWhereverThePointerIs) {
  const std::string error =
      "Couldn't reach the release channel at https://updates.example.invalid/channels/stable.json: "
      "the name could not be resolved (check your network or proxy settings)";
  struct Case {
    float x, y;
  };
  // Near the right edge, near the bottom right corner, near the left edge, and in the middle of a
  // window of 1280 by 800.
  const Case cases[] = {{1270, 20}, {1200, 790}, {5, 400}, {640, 400}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    // A new harness for each position, so the search below cannot meet a tooltip from an earlier
    // one.
    test::UiHarness ui;
    ui.move_mouse(c.x, c.y);
    ImGuiWindow* tip = nullptr;
    // Dear ImGui knows an auto-sized window's size only after drawing it once, so several frames
    // let size and position settle before they are measured.
    ui.run_bare(3, [&] {
      show_pointer_tooltip("row", error);
      for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if ((w->Flags & ImGuiWindowFlags_Tooltip) && w->Active) tip = w;
    });
    // Without a tooltip the bounds below would read through a null pointer, so the test stops
    // here.
    ASSERT_NE(tip, nullptr);
    EXPECT_GE(tip->Pos.x, 0.0f);
    EXPECT_GE(tip->Pos.y, 0.0f);
    EXPECT_LE(tip->Pos.x + tip->Size.x, 1280.0f);
    EXPECT_LE(tip->Pos.y + tip->Size.y, 800.0f);
    // Not over the pointer itself.
    EXPECT_FALSE(c.x > tip->Pos.x && c.x < tip->Pos.x + tip->Size.x && c.y > tip->Pos.y && c.y < tip->Pos.y + tip->Size.y);
  }
}

}  // namespace
}  // namespace drav::app
