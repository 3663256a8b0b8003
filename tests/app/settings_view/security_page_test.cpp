// The Security page: the password rules and the change's answers, the two lists and their row
// texts, against the loopback fake relay.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

#include "agent/relay_client/account/security_calls.h"
#include "agent/relay_client/channel/relay_http.h"
#include "app/settings_view/security.h"
#include "drav/core/json/value.h"
#include "support/fake_relay.h"
#include "support/loopback_server.h"
#include "support/temp_home.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace relay = drav::relay;
using drav::app::SecurityBlock;

// --- Row texts --------------------------------------------------------------------------

TEST(RowTexts, RelativeTimesAtTheirBoundaries) {
  const std::uint64_t now = 1'000'000;
  const std::pair<std::uint64_t, const char*> cases[] = {
      {119, "active now"},     {120, "2 min ago"},     {3599, "59 min ago"},  {3600, "1 hour ago"},
      {7200, "2 hours ago"},   {86399, "23 hours ago"}, {86400, "1 day ago"},  {172800, "2 days ago"},
  };
  for (auto [d, want] : cases) EXPECT_EQ(relay::relative_time_text(now, now - d), want) << d;
  EXPECT_EQ(relay::relative_time_text(now, now + 500), "active now");
  EXPECT_EQ(relay::relative_time_text(now, 0), "\u2014");
}

TEST(RowTexts, UtcTimestamps) {
  EXPECT_EQ(relay::utc_timestamp_text(1'700'000'000), "2023-11-14 22:13 UTC");
  EXPECT_EQ(relay::utc_timestamp_text(0), "1970-01-01 00:00 UTC");
  EXPECT_EQ(relay::utc_timestamp_text(951'782'400), "2000-02-29 00:00 UTC");
}

TEST(RowTexts, DeviceLabels) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"Drav", "Linux", "Drav desktop app \u00b7 Linux"}, {"Drav", "", "Drav desktop app"},
      {"", "macOS", "macOS"},                             {"", "", "Unknown device"},
      {"Firefox", "Windows", "Firefox \u00b7 Windows"},   {"Firefox", "", "Firefox"},
  };
  for (auto [b, os, want] : cases) EXPECT_EQ(relay::device_label(b, os), want) << b << "/" << os;
}

TEST(RowTexts, DetailLines) {
  EXPECT_EQ(relay::session_details_text("Drav", "ada-laptop", "10.0.0.x", 1'700'000'000),
            "IP 10.0.0.x \u00b7 signed in 2023-11-14 22:13 UTC");
  EXPECT_EQ(relay::session_details_text("Chrome", "Pixel", "", 0), "IP unknown \u00b7 Pixel \u00b7 sign-in time unknown");
  EXPECT_EQ(relay::login_event_details_text(0, "", "", "", ""),
            "date unknown \u00b7 Unknown device \u00b7 IP unknown");
  EXPECT_EQ(relay::login_event_details_text(1'700'000'000, "Safari", "iOS", "iPhone", "1.2.3.x"),
            "2023-11-14 22:13 UTC \u00b7 Safari \u00b7 iOS \u00b7 iPhone \u00b7 IP 1.2.3.x");
}

TEST(RowTexts, LoginEventTitlesAndFailedRows) {
  auto title = [](const char* outcome, const char* reason) {
    relay::LoginEvent e;
    e.outcome = outcome;
    e.reason = reason;
    return relay::login_event_title(e);
  };
  auto t = title("failed", "bad_credentials");
  EXPECT_TRUE(t.failed);
  EXPECT_EQ(t.mark, "\u2717");
  EXPECT_EQ(t.title, "Failed sign-in attempt");
  EXPECT_EQ(t.suffix, "(bad credentials)");
  EXPECT_EQ(title("failed", "locked").suffix, "");
  EXPECT_EQ(title("ok", "oauth").title, "Signed in with browser");
  EXPECT_EQ(title("ok", "signup").title, "Account created");
  // Only the exact outcome "failed" is a failure.
  t = title("FAILED", "bad_credentials");
  EXPECT_FALSE(t.failed);
  EXPECT_EQ(t.mark, "\u2713");
  EXPECT_EQ(t.title, "Signed in");
}

TEST(RowTexts, RecordsTakeDefaultsForMembersOfTheWrongKind) {
  auto v = drav::json::parse_value(
      R"({"id":7,"browser":"Drav","os":"Linux","created":-5,"last_active":1.5,"current":"yes","ip":null})");
  ASSERT_TRUE(v);
  const relay::SessionInfo s = relay::session_from_json(*v);
  EXPECT_EQ(s.id, "");
  EXPECT_EQ(s.browser, "Drav");
  EXPECT_EQ(s.created, 0u);
  EXPECT_EQ(s.last_active, 0u);
  EXPECT_FALSE(s.current);
  EXPECT_EQ(relay::session_details_text(s.browser, s.device, s.ip, s.created), "IP unknown \u00b7 sign-in time unknown");
  auto n = drav::json::parse_value("[1,2]");
  EXPECT_EQ(relay::login_event_from_json(*n).ts, 0u);
}

// --- Password form --------------------------------------------------------------------

TEST(PasswordForm, ValidationLines) {
  using drav::app::password_validation_line;
  EXPECT_EQ(password_validation_line("abcdefg", ""), "Use at least 8 characters.");
  // Eight two-byte characters are eight characters.
  EXPECT_FALSE(password_validation_line("\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", ""));
  EXPECT_EQ(password_validation_line("\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", ""), "Use at least 8 characters.");
  EXPECT_EQ(password_validation_line("", "x"), "New passwords don't match.");
  EXPECT_FALSE(password_validation_line("", ""));
  EXPECT_EQ(password_validation_line("abcdefgh", "abcdefgh "), "New passwords don't match.");
  // The mismatch wins over the length rule.
  EXPECT_EQ(password_validation_line("abc", "abd"), "New passwords don't match.");
}

TEST(PasswordForm, ButtonRule) {
  SecurityBlock b;
  b.password_new = b.password_confirm = "abcdefgh";
  EXPECT_FALSE(drav::app::password_change_allowed(b));  // no current password
  b.password_current = "old";
  EXPECT_TRUE(drav::app::password_change_allowed(b));
  b.password_confirm = "abcdefgh ";
  EXPECT_FALSE(drav::app::password_change_allowed(b));
  b.password_new = b.password_confirm = "abcdefg";
  EXPECT_FALSE(drav::app::password_change_allowed(b));
}

TEST(PasswordForm, RefusalTexts) {
  const std::tuple<int, const char*, const char*> cases[] = {
      {401, R"({"error":"wrong_current"})", "Current password is incorrect."},
      {400, R"({"error":"weak_password"})", "New password must be 8\u2013200 characters."},
      {400, R"({"error":"other","message":"Try later."})", "Try later."},
      {400, R"({"error":"other"})", "Could not change password."},
      {400, R"({"message":"no error member"})", "Could not change password (400)."},
      {502, "<html>bad gateway</html>", "Could not change password (502)."},
  };
  for (auto [status, body, want] : cases)
    EXPECT_EQ(relay::change_password_refusal(std::uint16_t(status), body), want) << body;
  EXPECT_EQ(drav::app::password_changed_text(2), "Password changed \u2014 signed out 2 other device(s).");
  EXPECT_EQ(drav::app::password_changed_text(0), "Password changed.");
  EXPECT_TRUE(drav::app::password_status_is_success("Password changed."));
  EXPECT_FALSE(drav::app::password_status_is_success("Current password is incorrect."));
}

// --- Against the fake relay -----------------------------------------------------------

class SecurityPage : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    temp_home_.set_env("DRAV_TOKEN", "tok");
    relay::testing::reset_relay_http();
  }
  void TearDown() override { relay::testing::reset_relay_http(); }

  // A relay with a healthy /health and the given extra answers, ahead of the defaults.
  std::unique_ptr<drav::test::FakeRelay> relay_with(json http) {
    http.push_back({{"path", "/health"}, {"status", 200}, {"body", "ok"}});
    http.push_back({{"method", "GET"}, {"path", "/v1/sessions"}, {"status", 200}, {"body", R"({"sessions":[]})"}});
    http.push_back({{"method", "GET"}, {"path", "/v1/login-history"}, {"status", 200}, {"body", R"({"events":[]})"}});
    drav::test::FakeRelayOptions o;
    o.scenario_json = json{{"http", http}}.dump();
    auto r = std::make_unique<drav::test::FakeRelay>(o);
    EXPECT_TRUE(r->started());
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(r->port()));
    relay::testing::reset_relay_http();
    return r;
  }

  // Drives the block until no slot waits (at most a minute).
  static void settle(SecurityBlock& b) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    do {
      drav::app::drive_security_block(b);
      if (!b.password_job.in_flight() && !b.sessions_job.in_flight() && !b.sign_out_others_job.in_flight() &&
          !b.login_history_job.in_flight())
        return;
      std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < end);
    ADD_FAILURE() << "the jobs never answered";
  }

  static std::vector<json> requests(const drav::test::FakeRelay& r, const std::string& path) {
    std::vector<json> out;
    for (const auto& line : r.log_lines()) {
      auto j = json::parse(line, nullptr, false);
      if (j.is_object() && j.value("event", "") == "body" && j.value("path", "").starts_with(path)) out.push_back(j);
    }
    return out;
  }
};

TEST_F(SecurityPage, PasswordChangeSignsOutOthersWipesTheBoxesAndReadsTheDevicesAgain) {
  auto r = relay_with({{{"method", "POST"}, {"path", "/v1/auth/change-password"}, {"status", 200}, {"body", R"({"revoked":2})"}}});
  SecurityBlock b;
  settle(b);  // the first frame fetches both lists
  ASSERT_EQ(requests(*r, "/v1/sessions").size(), 1u);
  b.password_current = "old-secret";
  b.password_new = b.password_confirm = "new-secret-1";
  ASSERT_TRUE(drav::app::password_change_allowed(b));
  ASSERT_TRUE(relay::start_account_job(
      b.password_job, "test-change",
      [] {
        auto x = relay::change_password("old-secret", "new-secret-1");
        return x ? drav::app::RevokeOutcome{true, *x, {}} : drav::app::RevokeOutcome{false, 0, x.error().message};
      },
      drav::app::RevokeOutcome{}));
  settle(b);
  EXPECT_EQ(b.password_status, "Password changed \u2014 signed out 2 other device(s).");
  EXPECT_EQ(b.password_current, "");
  EXPECT_EQ(b.password_new, "");
  EXPECT_EQ(b.password_confirm, "");
  settle(b);
  EXPECT_EQ(requests(*r, "/v1/sessions").size(), 2u);
  const auto sent = requests(*r, "/v1/auth/change-password");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(json::parse(sent[0]["body"].get<std::string>()), (json{{"current", "old-secret"}, {"new", "new-secret-1"}}));
}

TEST_F(SecurityPage, PasswordChangeAnswers) {
  const std::tuple<int, const char*, const char*> cases[] = {
      {200, R"({"revoked":-1})", "ok:0"},
      {200, "{}", "ok:0"},
      {200, "not json", "ok:0"},
      {200, R"({"revoked":3})", "ok:3"},
      {401, R"({"error":"wrong_current"})", "Current password is incorrect."},
      {400, R"({"error":"weak_password"})", "New password must be 8\u2013200 characters."},
  };
  for (auto [status, body, want] : cases) {
    auto r = relay_with({{{"method", "POST"}, {"path", "/v1/auth/change-password"}, {"status", status}, {"body", body}}});
    auto x = relay::change_password("a", "b");
    EXPECT_EQ(x ? "ok:" + std::to_string(*x) : x.error().message, want) << body;
  }
}

TEST_F(SecurityPage, AClosedPortIsNoAnswer) {
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(drav::test::closed_loopback_port()));
  relay::testing::reset_relay_http();
  auto x = relay::fetch_sessions();
  ASSERT_FALSE(x);
  EXPECT_EQ(x.error().message, "relay unreachable");
}

TEST_F(SecurityPage, FailedChangeKeepsTheBoxes) {
  auto r = relay_with({{{"method", "POST"}, {"path", "/v1/auth/change-password"}, {"status", 401},
                        {"body", R"({"error":"wrong_current"})"}}});
  SecurityBlock b;
  settle(b);
  b.password_current = "wrong";
  b.password_new = b.password_confirm = "new-secret-1";
  ASSERT_TRUE(relay::start_account_job(
      b.password_job, "test-change",
      [] {
        auto x = relay::change_password("wrong", "new-secret-1");
        return x ? drav::app::RevokeOutcome{true, *x, {}} : drav::app::RevokeOutcome{false, 0, x.error().message};
      },
      drav::app::RevokeOutcome{}));
  settle(b);
  EXPECT_EQ(b.password_status, "Current password is incorrect.");
  EXPECT_FALSE(drav::app::password_status_is_success(*b.password_status));
  EXPECT_EQ(b.password_current, "wrong");
  EXPECT_EQ(b.password_new, "new-secret-1");
  EXPECT_EQ(requests(*r, "/v1/sessions").size(), 1u);
}

class DevicesHistory : public SecurityPage {};

TEST_F(DevicesHistory, SessionAnswers) {
  const std::string two =
      R"({"sessions":[{"id":"s1","browser":"Drav","os":"Linux","device":"ada-laptop","ip":"10.0.0.x",)"
      R"("created":1700000000,"last_active":0,"current":true},{"id":"s2","browser":"Firefox","device":"Pixel"}]})";
  struct Case {
    int status;
    std::string body;
    std::size_t count;
    std::string error;  // empty: no error
  };
  const Case cases[] = {
      {200, two, 2, ""},
      {200, R"({"sessions":{}})", 0, ""},
      {200, "{}", 0, ""},
      {503, "down", 0, "sessions failed (503)"},
  };
  for (const auto& c : cases) {
    auto r = relay_with({{{"method", "GET"}, {"path", "/v1/sessions"}, {"status", c.status}, {"body", c.body}}});
    SecurityBlock b;
    settle(b);
    EXPECT_TRUE(b.sessions_loaded);
    EXPECT_EQ(b.sessions_error.value_or(""), c.error) << c.body;
    if (c.error.empty()) {
      EXPECT_EQ(b.sessions.size(), c.count) << c.body;
    }
  }
  // An HTML body of a 2xx answer fails with the JSON reader's description.
  auto r = relay_with({{{"method", "GET"}, {"path", "/v1/sessions"}, {"status", 200}, {"body", "<html>hi</html>"}}});
  auto x = relay::fetch_sessions();
  ASSERT_FALSE(x);
  EXPECT_FALSE(x.error().message.empty());
  EXPECT_EQ(x.error().message, drav::json::parse_value("<html>hi</html>").error().message);
}

TEST_F(DevicesHistory, TwoSessionsReadInOrder) {
  auto r = relay_with({{{"method", "GET"}, {"path", "/v1/sessions"}, {"status", 200},
                        {"body", R"({"sessions":[{"id":"s1","browser":"Drav","os":"Linux","current":true},)"
                                 R"({"id":"s2","browser":"Firefox","created":-5}]})"}}});
  auto x = relay::fetch_sessions();
  ASSERT_TRUE(x) << x.error().message;
  ASSERT_EQ(x->size(), 2u);
  EXPECT_EQ((*x)[0].id, "s1");
  EXPECT_TRUE((*x)[0].current);
  EXPECT_EQ(relay::device_label((*x)[0].browser, (*x)[0].os), "Drav desktop app \u00b7 Linux");
  EXPECT_EQ((*x)[1].created, 0u);
}

TEST_F(DevicesHistory, HistoryAsksForFiftyAndSignOutRefetchesTheDevices) {
  auto r = relay_with({{{"method", "GET"}, {"path", "/v1/login-history"}, {"status", 200},
                        {"body", R"({"events":[{"ts":0,"outcome":"failed","reason":"bad_credentials"},{"ts":5,"outcome":"FAILED"}]})"}},
                       {{"method", "POST"}, {"path", "/v1/sessions/revoke-others"}, {"status", 200}, {"body", R"({"revoked":1})"}}});
  SecurityBlock b;
  settle(b);
  ASSERT_EQ(b.login_events.size(), 2u);
  EXPECT_EQ(b.login_events[0].reason, "bad_credentials");
  bool asked_fifty = false;
  for (const auto& line : r->log_lines()) {
    auto j = json::parse(line, nullptr, false);
    if (j.is_object() && j.value("event", "") == "request") asked_fifty |= j.value("path", "") == "/v1/login-history?limit=50";
  }
  EXPECT_TRUE(asked_fifty);
  ASSERT_TRUE(relay::start_account_job(
      b.sign_out_others_job, "test-revoke",
      [] {
        auto x = relay::sign_out_other_devices();
        return x ? drav::app::RevokeOutcome{true, *x, {}} : drav::app::RevokeOutcome{false, 0, x.error().message};
      },
      drav::app::RevokeOutcome{}));
  settle(b);
  settle(b);
  EXPECT_FALSE(b.sessions_error);
  EXPECT_EQ(requests(*r, "/v1/sessions/revoke-others").size(), 1u);
  EXPECT_EQ(requests(*r, "/v1/sessions").size() - 1, 2u);  // the revoke itself matches the prefix
}

TEST_F(DevicesHistory, RefusedSignOutLandsInTheSessionsError) {
  auto r = relay_with({{{"method", "POST"}, {"path", "/v1/sessions/revoke-others"}, {"status", 500}, {"body", "x"}},
                       {{"method", "GET"}, {"path", "/v1/login-history"}, {"status", 404}, {"body", ""}}});
  SecurityBlock b;
  settle(b);
  EXPECT_EQ(b.login_history_error, "history failed (404)");
  auto x = relay::sign_out_other_devices();
  ASSERT_FALSE(x);
  EXPECT_EQ(x.error().message, "revoke failed (500)");
}

}  // namespace
