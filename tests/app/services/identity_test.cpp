// The account caches and the initials shown before anything was fetched.
#include "app/identity.h"

#include <gtest/gtest.h>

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
      {"", "", "", "", "?"},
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

// Before the first fetch the initials come from the signed-in e-mail, or "?" signed out.
TEST(IdentityCaches, InitialsFallBackToTheEmail) {
  test::TempHome home;
  reset_identity_caches();
  EXPECT_EQ(account_initials(), "?");
  ASSERT_TRUE(settings::save_session("tok", "zoe@x.test").has_value());
  EXPECT_EQ(account_initials(), "Z");

}

}  // namespace
}  // namespace drav::app
