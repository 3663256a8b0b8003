// The Billing and Usage page in the real window under Xvfb: the page list reaches it, the
// fake relay's record draws the credits section, and "One-time purchase" opens the relay's
// payment page in the browser (a fake xdg-open that records what it was given).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "drav/core/json/value.h"
#include "settings/data_dirs.h"
#include "settings/session.h"
#include "support/fake_opener.h"
#include "support/fake_relay.h"
#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

// The base fixture supplies fake(), args() and dir_, used below. home_ belongs to the single test,
// so the session a test saves is what the window started on that home finds.
class BillingWindowReal : public drav::test::FakeOpenerTest {
 protected:
  drav::test::TempHome home_;
};

TEST_F(BillingWindowReal, OneTimePurchaseOpensTheRelaysPaymentPage) {
  // missing_tool answers with an empty string when the tools are there, so a machine lacking one
  // fails here with its name and not later with a puzzling transcript.
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3"}), "");
  drav::test::FakeRelayOptions o;
  o.scenario_json = R"({"http":[
    {"method":"GET","path":"/health","status":200,"body":"ok"},
    {"method":"GET","path":"/v1/me","status":200,
     "body":"{\"email\":\"ada@example.com\",\"plan\":\"pro\",\"credits_remaining\":700,\"credits_allotment\":1000}"},
    {"method":"GET","path":"/v1/usage","status":200,"body":"{\"days\":[{\"date\":\"2025-03-07\",\"credits\":5,\"turns\":2}]}"},
    {"method":"GET","path":"/v1/team","status":404,"body":""},
    {"method":"POST","path":"/v1/billing/buy-credits","status":200,"body":"{\"url\":\"https://pay.example/c/window\"}"}]})";
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  // The window is started by a script on the same home, so the session has to be saved before the
  // script runs.
  ASSERT_TRUE(drav::settings::save_session("tok-window", "ada@example.com"));
  fake("xdg-open", 0);
  // The last argument is a list of NAME=value pairs for the script. The relay's port is known only
  // at run time, so its address is put together here.
  const std::string out = drav::test::run_window_script(
      "tests/app/settings_view/billing_window.sh", "drav", home_.home(), 240,
      "OPENED=" + (dir_ / "xdg-open.args").string() + " DRAV_RELAY_URL=http://127.0.0.1:" + std::to_string(relay.port()));
  ASSERT_NE(out.find("opened=yes"), std::string::npos) << out;
  ASSERT_NE(out.find("billing_page=yes"), std::string::npos) << out;
  // Each wheel notch moved the page.
  EXPECT_NE(out.find("wheel_notches=3\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("buy_button=none"), std::string::npos) << out;
  EXPECT_NE(out.find("browser_opened=yes"), std::string::npos) << out;
  EXPECT_EQ(args("xdg-open"), "https://pay.example/c/window\n") << out;
  // The default pack, 400 credits, went to the relay.
  bool posted = false;
  for (const auto& line : relay.log_lines()) {
    auto j = drav::json::parse_value(line);
    // A line that does not parse leaves j empty and is passed over. The body is compared as text,
    // so {"pack":400} must match to the character; a space after the colon would not count.
    posted |= j && (*j)["event"] == "body" && (*j)["path"] == "/v1/billing/buy-credits" && (*j)["body"] == R"({"pack":400})";
  }
  EXPECT_TRUE(posted) << out;
}

TEST_F(BillingWindowReal, TheTeamPageMakesAnInviteLink) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3"}), "");
  drav::test::FakeRelayOptions o;
  // The record describes an active admin with one member in three seats, so there is a team to
  // invite to.
  o.scenario_json = R"({"http":[
    {"method":"GET","path":"/health","status":200,"body":"ok"},
    {"method":"GET","path":"/v1/me","status":200,"body":"{\"email\":\"ada@example.com\",\"plan\":\"pro\"}"},
    {"method":"GET","path":"/v1/team","status":200,
     "body":"{\"enabled\":true,\"offer\":{\"min_seats\":2},\"team\":{\"name\":\"Acme\",\"role\":\"admin\",\"status\":\"active\",\"seats\":3,\"members\":[{\"email\":\"ada@example.com\",\"role\":\"admin\"}]}}"},
    {"method":"POST","path":"/v1/team/invite","status":200,
     "body":"{\"url\":\"https://drav.dev/team/join#dtj_abcdefghijklmnopqrstu\",\"expires_at\":1700000000}"}]})";
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  ASSERT_TRUE(drav::settings::save_session("tok-window", "ada@example.com"));
  // Nothing opens a browser here, so the script gets the path of the relay's log in place of the
  // opener's.
  const std::string out = drav::test::run_window_script(
      "tests/app/settings_view/team_window.sh", "drav", home_.home(), 240,
      "RELAY_LOG=" + relay.log_path().string() + " DRAV_RELAY_URL=http://127.0.0.1:" + std::to_string(relay.port()));
  ASSERT_NE(out.find("team_page=yes"), std::string::npos) << out;
  EXPECT_EQ(out.find("new_link=none"), std::string::npos) << out;
  EXPECT_NE(out.find("invite_sent=yes"), std::string::npos) << out;
  int invites = 0;
  for (const auto& line : relay.log_lines()) {
    auto j = drav::json::parse_value(line);
    // The bool adds 0 or 1. The relay logs a request and its body as separate events, so asking
    // for "request" keeps one POST from counting twice.
    invites += j && (*j)["event"] == "request" && (*j)["method"] == "POST" && (*j)["path"] == "/v1/team/invite";
  }
  // Exactly one: a click that posted twice would pass the script's checks but fail here.
  EXPECT_EQ(invites, 1) << out;
}

}  // namespace
