// The account caches and the initials shown before anything was fetched.
#include "app/account/identity.h"

#include <gtest/gtest.h>

#include <fstream>

#include "agent/around_turn.h"
#include "settings/data_dirs.h"
#include "settings/session.h"
#include "support/temp_home.h"

namespace drav::app {
namespace {

TEST(IdentityCaches, ComposeInitials) {
  struct Case {
    const char* display;
    const char* first;
    const char* last;
    const char* email;
    const char* want;
  } cases[] = {
      {"ada lovelace", "", "", "x@y.test", "AL"},
      {"", "grace", "hopper", "x@y.test", "GH"},
      {"  ", "", "", "zed@y.test", "Z"},
      {"", "", "", "", "D"},
      {"émile zola", "", "", "", "ÉZ"},
  };
  for (const auto& c : cases) EXPECT_EQ(compose_initials(c.display, c.first, c.last, c.email), c.want) << c.display;
}

TEST(IdentityCaches, FetchFillsResetEmpties) {
  reset_identity_caches();
  AccountFetchAnswer a;
  a.display_name = "";
  a.first_name = "Ada";
  a.last_name = "Byron";
  a.email = "ada@y.test";
  a.compute_credits_per_hour = 0;
  store_account_info(a);
  EXPECT_EQ(account_initials(), "AB");
  EXPECT_EQ(account_profile_display_name(), std::nullopt);  // empty name is none
  EXPECT_EQ(compute_credits_per_hour_limit(), std::nullopt);  // zero is not kept
  a.display_name = "Countess";
  a.compute_credits_per_hour = 40;
  store_account_info(a);
  EXPECT_EQ(account_initials(), "C");
  EXPECT_EQ(account_profile_display_name(), "Countess");
  EXPECT_EQ(compute_credits_per_hour_limit(), 40u);
  reset_identity_caches();
  EXPECT_EQ(account_profile_display_name(), std::nullopt);
  EXPECT_EQ(compute_credits_per_hour_limit(), std::nullopt);
}

TEST(IdentityCaches, AccountAnswerFields) {
  struct Case {
    const char* body;
    std::optional<std::string> display;
    const char* initials;
    std::optional<std::uint64_t> credits;
  } cases[] = {
      {R"({"display_name":"Ada Lovelace","limits":{"compute_credits_per_hour":40}})", "Ada Lovelace", "AL", 40},
      {R"({"display_name":"","first_name":"grace","last_name":"hopper","limits":{"compute_credits_per_hour":0}})",
       std::nullopt, "GH", std::nullopt},
      {R"({"email":"zoe@x.test","limits":{"compute_credits_per_hour":-5}})", std::nullopt, "Z", std::nullopt},
      {R"({"email":"zoe@x.test","limits":{"compute_credits_per_hour":12.5}})", std::nullopt, "Z", std::nullopt},
      {R"({"display_name":7,"limits":[]})", std::nullopt, "D", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    reset_identity_caches();
    store_account_info({std::nullopt, "", "", "", 99});  // an older answer with a limit
    auto a = parse_account_answer(c.body);
    ASSERT_TRUE(a);
    store_account_info(*a);
    EXPECT_EQ(account_profile_display_name(), c.display);
    EXPECT_EQ(account_initials(), c.initials);
    EXPECT_EQ(compute_credits_per_hour_limit(), c.credits);  // the newest answer decides
  }
  EXPECT_FALSE(parse_account_answer("[1]"));
  EXPECT_FALSE(parse_account_answer("not json"));
}

// The fetched account decides whether finished turns are e-mailed; only a boolean true turns it on.
TEST(IdentityCaches, AccountAnswerSetsTheResultEmailPreference) {
  struct Case {
    const char* body;
    bool on;
  } cases[] = {
      {R"({"email_results":true})", true},
      {R"({"email_results":false})", false},
      {R"({"email":"zoe@x.test"})", false},
      {R"({"email_results":"true"})", false},
      {R"({"email_results":1})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    agent::set_email_results_enabled(!c.on);  // what an older answer left
    auto a = parse_account_answer(c.body);
    ASSERT_TRUE(a);
    store_account_info(*a);
    EXPECT_EQ(agent::email_results_enabled(), c.on);
  }
}

// Sign-in and sign-out empty the caches through the account reset.
TEST(IdentityCaches, SessionChangesEmptyThem) {
  test::TempHome home;
  install_identity_reset_hook();
  store_account_info({std::string("Ada Lovelace"), "", "", "", 40});
  ASSERT_TRUE(settings::save_session("tok", "zoe@x.test").has_value());
  EXPECT_EQ(account_initials(), "Z");
  EXPECT_EQ(compute_credits_per_hour_limit(), std::nullopt);
  store_account_info({std::string("Ada Lovelace"), "", "", "", 40});
  settings::forget_saved_session();
  EXPECT_EQ(account_initials(), "D");
  EXPECT_EQ(account_profile_display_name(), std::nullopt);
  EXPECT_EQ(compute_credits_per_hour_limit(), std::nullopt);
}

// Before the first fetch the initials come from the signed-in e-mail, or the product's "D" signed out.
TEST(IdentityCaches, InitialsFallBackToTheEmail) {
  test::TempHome home;
  reset_identity_caches();
  EXPECT_EQ(account_initials(), "D");
  ASSERT_TRUE(settings::save_session("tok", "zoe@x.test").has_value());
  EXPECT_EQ(account_initials(), "Z");

}

// The title bar asks for the initials on every frame: the session files are read when the
// session changes, not on each call.
TEST(IdentityCaches, InitialsReadTheSessionOnlyWhenItChanges) {
  test::TempHome home;
  reset_identity_caches();
  ASSERT_TRUE(settings::save_session("tok", "zoe@x.test").has_value());
  EXPECT_EQ(account_initials(), "Z");
  // Written behind the program's back: not a sign-in, so nothing is read again.
  {
    std::ofstream(settings::user_data_root() / "auth_email") << "ann@x.test";
  }
  EXPECT_EQ(account_initials(), "Z");
  ASSERT_TRUE(settings::save_session("tok", "bob@x.test").has_value());
  EXPECT_EQ(account_initials(), "B");
  settings::forget_saved_session();
  EXPECT_EQ(account_initials(), "D");
}

}  // namespace
}  // namespace drav::app
