// A share link from the real window under Xvfb, against the fake relay: the answered prompt's
// pane, its information card's Share button, the X clipboard and what the relay was sent.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "settings/data_dirs.h"
#include "settings/session.h"
#include "support/fake_relay.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/window_script.h"

namespace {

class ShareWindow : public drav::test::TempHomeTest {};

TEST_F(ShareWindow, TheCardsShareButtonCopiesTheLinkOfAMaskedTranscript) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "xclip", "openbox", "import"}), "");
  const std::string secret = "ghp_a1B2c3D4e5F6g7H8i9J0k1L2m3N4o5P6q7R8";
  const std::string url = "https://share.example/s/w1";
  std::ifstream in(std::string(DRAV_SOURCE_DIR) + "/tests/relay/scenarios/streamed_answer.json");
  nlohmann::json scenario = nlohmann::json::parse(in);
  scenario["account"] = {{"token", "tok-share"}, {"share", {{"status", 201}, {"body", {{"url", url}}}}}};
  drav::test::FakeRelayOptions o;
  o.scenario_json = scenario.dump();
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
  temp_home_.set_env("DRAV_DISABLE_CONVO_SYNC", "1");
  ASSERT_TRUE(drav::settings::save_session("tok-share", "ada@example.com"));
  const std::string cmd = "RELAY_LOG='" + relay.log_path().string() + "' PROMPT='push it with " + secret + "' URL='" +
                          url + "' timeout 200 " + std::string(DRAV_SOURCE_DIR) + "/tests/support/x-run 1280x800x24 bash " +
                          std::string(DRAV_SOURCE_DIR) + "/tests/app/window/share_window.sh " +
                          std::string(DRAV_BINARY_DIR) + "/drav " + home().string() + " 2>&1";
  const std::string out = drav::test::command_output(cmd);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("clipboard=" + url + "\n"), std::string::npos) << out;
  std::string posted;
  for (const auto& line : relay.log_lines()) {
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_object() && j.value("event", "") == "body" && j.value("path", "") == "/v1/share")
      posted = nlohmann::json::parse(j["body"].get<std::string>()).value("transcript_md", "");
  }
  EXPECT_NE(posted.find("push it with [REDACTED]"), std::string::npos) << posted;
  EXPECT_EQ(posted.find(secret), std::string::npos) << posted;
  const std::string log = drav::test::slurp(drav::settings::user_data_root() / "support.log");
  // The title and the run's id repeat the prompt, so the secret is masked more than once.
  const auto at = log.find(R"({"event":"share_scrubbed","masked":)");
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find(R"("event":"share_scrubbed")", at + 10), std::string::npos) << log;
  EXPECT_GT(std::stoi(log.substr(at + std::string_view(R"({"event":"share_scrubbed","masked":)").size())), 0);
}

}  // namespace
