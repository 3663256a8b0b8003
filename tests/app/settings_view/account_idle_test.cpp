// Idle frames of the Account page allocate nothing: signed in as Pro, in each Telegram view,
// with trigger tokens listed.
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/settings_view/account_page.h"
#include "settings/session.h"
#include "settings/settings_store.h"
#include "support/account_view.h"
#include "support/counted_new.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

class AccountPageIdle : public ::testing::Test {
 protected:
  void SetUp() override {
    home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:9");
    ASSERT_TRUE(settings::save_session("tok-idle", "ada@example.com"));
  }
  // A signed-in view whose record and Telegram state have answered, so no job starts.
  static SettingsView signed_in_view() { return test::signed_in_account_view(std::nullopt); }
  test::TempHome home_;
};

TEST_F(AccountPageIdle, IdleFramesOfEachTelegramViewAllocateNothing) {
  struct Case {
    const char* name;
    bool consent;
    std::optional<bool> linked;
    bool code;
  };
  const Case cases[] = {
      {"linked", true, true, false},
      {"linked, terms to accept again", false, true, false},
      {"not linked, consent given", true, false, false},
      {"consent prompt", false, false, false},
      {"code shown", true, false, true},
      {"checking", true, std::nullopt, false},
  };
  for (const auto& c : cases) {
    settings::update_settings([&](settings::DravSettings& s) {
      s.tg_link_consent = c.consent ? std::optional(settings::ConsentRecord{1700000000, 2}) : std::nullopt;
    });
    SettingsView view = signed_in_view();
    if (c.linked) view.tg_linked = *c.linked;
    if (c.code)
      view.tg_link_code = relay::TelegramLinkCode{"ABCD1234", "drav_bot", 600, std::chrono::steady_clock::now()};
    std::optional<SettingsAction> action;
    test::UiHarness h;
    auto draw = [&] { account_section(view, action); };
    h.run(8, draw);
    long during = 0;
    h.run(3, [&] { during += test::allocations_in(draw); });
    EXPECT_EQ(during, 0) << c.name;
  }
}

}  // namespace
// Token rows out of view are passed over, yet the page keeps its length: as long in a short
// view as in one tall enough for every row.
TEST_F(AccountPageIdle, TokenRowsOutOfViewAreSkippedAndThePageKeepsItsLength) {
  struct Seen {
    float length = 0;
  };
  auto frame_of = [&](float view_height) {
    SettingsView view = signed_in_view();
    view.tg_linked = true;
    std::optional<SettingsAction> action;
    test::UiHarness h{test::HarnessOptions{.width = 1000, .height = 4200}};
    Seen seen;
    auto draw = [&] {
      ImGui::BeginChild("page", ImVec2(900, view_height));
      account_section(view, action);
      seen.length = ImGui::GetCursorPosY();  // the page's length, whatever the scroll
      ImGui::EndChild();
    };
    h.run(6, draw);
    return seen;
  };
  const Seen tall = frame_of(4000), short_view = frame_of(400);
  EXPECT_GT(tall.length, 1500.0f);  // 50 rows of about 30 points and the rest of the page
  EXPECT_LT(tall.length, 4000.0f);   // all of it in the tall view
  EXPECT_NEAR(short_view.length, tall.length, 0.5f);
}

}  // namespace drav::app
