// Browser sign-in in the real window under Xvfb, against the fake relay: the account menu opens
// the sign-in card, its browser button brings the code up large, and the relay's approval saves
// the session and closes the card.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "settings/data_dirs.h"
#include "support/fake_relay.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class SignInDialogWindow : public drav::test::TempHomeTest {};

TEST_F(SignInDialogWindow, TheBrowserButtonShowsTheCodeAndTheApprovalSignsIn) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3"}), "");
  // Each poll answers the file's text: pending until the script has seen the code and puts the
  // approval there, so no count of pending answers has to outlast a slow machine.
  const auto poll = home() / "poll.json";
  const auto approval = home() / "approval.json";
  {
    std::ofstream(poll) << R"({"status":"pending"})";
    std::ofstream(approval) << R"({"status":"approved","token":"tok-window","email":"ada@x.test"})";
  }
  drav::test::FakeRelayOptions o;
  o.scenario_json = R"({"http":[{"method":"GET","path":"/health","status":200,"body":"ok"},
    {"method":"POST","path":"/v1/device/start","status":200,
     "body":"{\"user_code\":\"WXYZ9876\",\"device_token\":\"dt-w\",\"expires_in\":300}"},
    {"method":"POST","path":"/v1/device/poll","body_file":")" + poll.string() + R"("}]})";
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  const std::string out = drav::test::run_window_script(
      "tests/app/dialogs/sign_in_window.sh", "drav", home(), 240,
      "POLL_FILE=" + poll.string() + " APPROVAL_FILE=" + approval.string() +
          " DRAV_DISABLE_EXTERNAL_OPEN=1 DRAV_RELAY_URL=http://127.0.0.1:" + std::to_string(relay.port()));
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  ASSERT_NE(out.find("card_before=none"), std::string::npos) << out;
  ASSERT_EQ(out.find("primary=none"), std::string::npos) << out;
  EXPECT_GT(drav::test::output_number(out, "code_pixels"), 40) << out;
  EXPECT_NE(out.find("card_gone=yes"), std::string::npos) << out;
  EXPECT_EQ(drav::test::slurp(drav::settings::user_data_root() / "auth_token"), "tok-window") << out;
  EXPECT_EQ(drav::test::slurp(drav::settings::user_data_root() / "auth_email"), "ada@x.test") << out;
  bool polled = false;
  for (const auto& line : relay.log_lines()) polled |= line.find(R"({\"device_token\":\"dt-w\"})") != std::string::npos;
  EXPECT_TRUE(polled) << out;
}

}  // namespace
