// The account caches and the initials shown before anything was fetched.
#include "app/account/identity.h"
#include "app/services/export_bundle.h"

#include <gtest/gtest.h>

#include <fstream>

#include "agent/relay_client/account/account_cache.h"
#include "agent/remote/remote.h"
#include "settings/data_dirs.h"
#include "settings/session.h"
#include "support/fake_relay.h"
#include "support/temp_home.h"

namespace drav::app {
namespace {

// First and last name stay empty, so initials from such a record can only come from the display
// name or an e-mail.
AccountInfo with_names(std::string display, std::string email, std::uint64_t per_hour) {
  AccountInfo a;
  a.display_name = std::move(display);
  a.email = std::move(email);
  a.compute_credits_per_hour = per_hour;
  return a;
}

// A blank display name counts as none: the third row skips its two spaces and takes Z from the
// e-mail. With no source at all the result is D. The last row needs whole characters rather than
// bytes, since the accented letter takes two bytes in UTF-8 and still has to be upper-cased.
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
  // The caches belong to the whole process, so whatever an earlier test stored has to go first.
  reset_identity_caches();
  AccountInfo a;
  a.display_name = "";
  a.first_name = "Ada";
  a.last_name = "Byron";
  a.email = "ada@y.test";
  a.compute_credits_per_hour = 0;
  store_account_info(a);
  EXPECT_EQ(account_initials(), "AB");
  EXPECT_EQ(account_profile_display_name(), std::nullopt);  // empty name is none
  EXPECT_EQ(compute_credits_per_hour_limit(), std::nullopt);  // zero is not kept
  // The display name outranks first and last name, which are still set: the initials turn from AB
  // into C, a single letter for a single word.
  a.display_name = "Countess";
  a.compute_credits_per_hour = 40;
  store_account_info(a);
  EXPECT_EQ(account_initials(), "C");
  EXPECT_EQ(account_profile_display_name(), "Countess");
  EXPECT_EQ(compute_credits_per_hour_limit(), 40u);
  a.plan = "pro";
  store_account_info(a);
  EXPECT_EQ(cached_plan_name(), "pro");  // the export's meta.json names it
  reset_identity_caches();
  EXPECT_EQ(account_profile_display_name(), std::nullopt);
  EXPECT_EQ(compute_credits_per_hour_limit(), std::nullopt);
  EXPECT_EQ(cached_plan_name(), std::nullopt);
}

// The hourly limit is kept only as a positive whole number: 40 passes, while 0, -5 and 12.5 leave
// none. In the last row the name is a number and limits is an array, yet the record is still read
// and the initials end at D.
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
    // If storing wrote only usable limits, this 99 would still be there in the rows that expect
    // none.
    store_account_info(with_names("", "", 99));  // an older answer with a limit
    auto a = read_account_info(c.body);
    ASSERT_TRUE(a);
    store_account_info(*a);
    EXPECT_EQ(account_profile_display_name(), c.display);
    EXPECT_EQ(account_initials(), c.initials);
    EXPECT_EQ(compute_credits_per_hour_limit(), c.credits);  // the newest answer decides
  }
  // Valid JSON that is not an object has a message of its own; text that does not parse is an
  // error as well.
  EXPECT_EQ(read_account_info("[1]").error().message, "not an object");
  EXPECT_FALSE(read_account_info("not json"));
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
    // Each row starts from the opposite value, so it passes only if the answer wrote the
    // preference. A missing field therefore has to switch it off, not leave it alone.
    agent::set_email_results_enabled(!c.on);  // what an older answer left
    auto a = read_account_info(c.body);
    ASSERT_TRUE(a);
    store_account_info(*a);
    EXPECT_EQ(agent::email_results_enabled(), c.on);
  }
}

// Sign-in and sign-out empty the caches through the account reset.
TEST(IdentityCaches, SessionChangesEmptyThem) {
  test::TempHome home;
  // The hook ties the caches to the session: the test never resets them itself after this, so the
  // empty values below come from saving and forgetting the session.
  install_identity_reset_hook();
  store_account_info(with_names("Ada Lovelace", "", 40));
  ASSERT_TRUE(settings::save_session("tok", "zoe@x.test").has_value());
  // The cached name would give AL; Z comes from the e-mail just saved, so the name is gone.
  EXPECT_EQ(account_initials(), "Z");
  EXPECT_EQ(compute_credits_per_hour_limit(), std::nullopt);
  // Filled again because the sign-in emptied the caches, and the sign-out would otherwise have
  // nothing to remove.
  store_account_info(with_names("Ada Lovelace", "", 40));
  settings::forget_saved_session();
  EXPECT_EQ(account_initials(), "D");
  EXPECT_EQ(account_profile_display_name(), std::nullopt);
  EXPECT_EQ(compute_credits_per_hour_limit(), std::nullopt);
}

// Before the first fetch the initials come from the signed-in e-mail, or the product's "D" signed out.
TEST(IdentityCaches, InitialsFallBackToTheEmail) {
  test::TempHome home;
  // A name cached by an earlier test would win over the e-mail, so it is dropped before the first
  // check.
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
    // Writes the file without save_session, so its content changes while the program is told of no
    // session change.
    std::ofstream(settings::user_data_root() / "auth_email") << "ann@x.test";
  }
  // An A here would mean that the file was read again on this call.
  EXPECT_EQ(account_initials(), "Z");
  // A sign-in through save_session is noticed, so the remembered letter is not kept for good.
  ASSERT_TRUE(settings::save_session("tok", "bob@x.test").has_value());
  EXPECT_EQ(account_initials(), "B");
  settings::forget_saved_session();
  EXPECT_EQ(account_initials(), "D");
}


// A bad field does not fail the record; it takes its default while its neighbours keep their
// values. The limit given here is 2^64 - 1, too large for a signed 64-bit number, and becomes 0
// just as the quoted "3" of used does.
TEST(AccountRecord, EachFieldFallsBackToItsDefaultOnAWrongTypeOrRange) {
  auto a = read_account_info(R"({"email":"ada@x.test","plan":"Pro","remaining":2.5,"credits_remaining":2.5,
    "limit":18446744073709551615,"used":"3","personal_remaining":-7,"auto_reload":1,"email_results":true,
    "first_name":null,"timezone":"Europe/Paris","created":1700000000,"extra":{"x":1}})");
  ASSERT_TRUE(a) << a.error().message;
  EXPECT_EQ(a->email, "ada@x.test");
  EXPECT_EQ(a->plan, "Pro");
  // The plan is stored as it came, but the label lookup is case-sensitive, so Pro is labelled Free
  // like an unknown plan.
  EXPECT_EQ(account_plan_label(a->plan), "Free");
  // The default of remaining is -1 where the other counts fall back to 0; the empty record below
  // gives the same -1.
  EXPECT_EQ(a->remaining, -1);
  EXPECT_EQ(a->credits_remaining, 0);
  EXPECT_EQ(a->limit, 0);
  EXPECT_EQ(a->used, 0);
  // A negative whole number is a valid value for this field, unlike the hourly limit, which drops
  // -5.
  EXPECT_EQ(a->personal_remaining, -7);
  // The 1 in the answer is a number, not a boolean, and does not count as true.
  EXPECT_FALSE(a->auto_reload);
  EXPECT_TRUE(a->email_results);
  EXPECT_EQ(a->first_name, "");
  EXPECT_EQ(a->timezone, "Europe/Paris");
  EXPECT_EQ(a->created, 1700000000);
  auto empty = read_account_info("{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->plan, "free");
  EXPECT_EQ(empty->remaining, -1);
  EXPECT_FALSE(empty->voice_seconds_per_day);
  auto repeated = read_account_info(R"({"remaining":4,"remaining":9})");
  ASSERT_TRUE(repeated);
  EXPECT_EQ(repeated->remaining, 9);  // the last of a repeated key, as the relay's reader takes it
  for (const char* plan : {"business", "admin", "pro", "max", "free", "Pro", "", "team"}) {
    // Wrapped in string_view because == on two char pointers would compare addresses, not text.
    const std::string_view want = std::string_view(plan) == "business" ? "Business"
                                  : std::string_view(plan) == "admin"  ? "Admin"
                                  : std::string_view(plan) == "pro"    ? "Pro"
                                  : std::string_view(plan) == "max"    ? "Max"
                                                                       : "Free";
    EXPECT_EQ(account_plan_label(plan), want) << plan;
  }
}

// Against the fake relay: one fetch fills the six caches (and the hourly limit and voice
// allowance); a refused one leaves them as they were; a sign-out empties them.
class AccountRecordFetch : public test::TempHomeTest {};

// The relay gives its three answers in order, one per request: a full record, a 503, then a 200
// whose body is not JSON. The same check runs after each, so a cache changed by a failed fetch
// shows up.
TEST_F(AccountRecordFetch, AFetchFillsTheCachesAndARefusalLeavesThem) {
  test::FakeRelayOptions o;
  o.scenario_json = R"({"http":[{"method":"GET","path":"/v1/me","answers":[
    {"status":200,"body":"{\"plan\":\"max\",\"display_name\":\"ada lovelace\",\"credits_remaining\":1234,\"personal_remaining\":56,\"email_results\":true,\"limits\":{\"compute_credits_per_hour\":12,\"voice_seconds_per_day\":60}}"},
    {"status":503,"body":"{}"},{"status":200,"body":"<html>"}]}]})";
  test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  // The port is known only once the relay has started, and the address has to be set before the
  // first fetch.
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
  // Installed before the session is saved, and needed again at the end, where the sign-out has to
  // empty the caches.
  install_identity_reset_hook();
  ASSERT_TRUE(settings::save_session("tok-me", "ada@x.test"));
  EXPECT_FALSE(cached_plan_label());
  auto got = fetch_account_info();
  ASSERT_TRUE(got) << got.error().text;
  auto check = [] {
    EXPECT_EQ(agent::cached_credits_remaining(), 1234);
    EXPECT_EQ(agent::cached_personal_remaining(), 56);
    // Both letters have to come from the fetched name; the session's e-mail would give A alone.
    EXPECT_EQ(account_initials(), "AL");
    EXPECT_EQ(account_profile_display_name(), "ada lovelace");
    EXPECT_TRUE(agent::email_results_enabled());
    EXPECT_EQ(cached_plan_label(), "Max");
    EXPECT_EQ(compute_credits_per_hour_limit(), 12u);
    EXPECT_EQ(agent::cached_voice_allowance(), 60);
  };
  check();
  EXPECT_EQ(fetch_account_info().error().status, 503);
  check();
  const auto unreadable = fetch_account_info();
  ASSERT_FALSE(unreadable);
  // The relay did answer 200, so the fault lies in the body and the status is reported as 0,
  // unlike the 503 before.
  EXPECT_EQ(unreadable.error().status, 0);
  EXPECT_TRUE(unreadable.error().text.starts_with("unreadable /v1/me response: ")) << unreadable.error().text;
  check();
  settings::forget_saved_session();
  EXPECT_FALSE(cached_plan_label());
  // The sign-out also reaches the values read through the agent namespace, not only those of the
  // identity caches.
  EXPECT_FALSE(agent::cached_credits_remaining());
  EXPECT_EQ(account_profile_display_name(), std::nullopt);
  EXPECT_EQ(account_initials(), "D");
}
}  // namespace
}  // namespace drav::app
