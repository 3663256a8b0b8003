// The composer in the real window under Xvfb, against the fake relay: paste and send.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "settings/session.h"
#include "support/fake_relay.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/window_script.h"

namespace {

class AgentPromptBoxWindow : public drav::test::TempHomeTest {};

TEST_F(AgentPromptBoxWindow, PastedPngIsSentWithTheTypedPrompt) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "xclip", "openbox", "import", "convert"}), "");
  drav::test::FakeRelayOptions o;
  o.scenario_json = R"({"connections":[{"steps":[{"sleep_ms":20000}]}]})";
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
  ASSERT_TRUE(drav::settings::save_session("tok-composer", "ada@example.com"));
  const std::string cmd = "timeout 150 " + std::string(DRAV_SOURCE_DIR) + "/tests/support/x-run 1280x800x24 bash " +
                          std::string(DRAV_SOURCE_DIR) + "/tests/app/agent/ui/composer/composer_window.sh " +
                          std::string(DRAV_BINARY_DIR) + "/drav " + home().string() + " 2>&1";
  const std::string out = drav::test::command_output(cmd);
  EXPECT_NE(out.find("window=yes"), std::string::npos) << out;
  // The empty clipboard left the warning notice; the image's batch cleared it.
  EXPECT_GT(drav::test::output_number(out, "notice_pixels"), 5) << out;
  EXPECT_EQ(drav::test::output_number(out, "notice_after"), 0) << out;
  // The turn frame carries the prompt and exactly one PNG.
  std::string frame;
  for (const auto& line : relay.log_lines()) {
    const auto j = nlohmann::json::parse(line);
    if (j.value("event", "") == "recv" && j.value("kind", "") == "text") {
      const std::string data = j.value("data", "");
      if (data.find("hello from the window") != std::string::npos) frame = data;
    }
  }
  ASSERT_FALSE(frame.empty()) << out;
  std::size_t pngs = 0;
  for (std::size_t at = frame.find("image/png"); at != std::string::npos; at = frame.find("image/png", at + 1)) ++pngs;
  EXPECT_EQ(pngs, 1u) << frame.substr(0, 2000);
}

// The attach chip through the real zenity file window (no DRAV_TEST_ATTACH stand-in).
TEST_F(AgentPromptBoxWindow, AttachChipPicksAFileInTheZenityWindow) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "zenity"}), "");
  drav::test::FakeRelayOptions o;
  o.scenario_json = R"({"connections":[{"steps":[{"sleep_ms":20000}]}]})";
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
  ASSERT_TRUE(drav::settings::save_session("tok-composer", "ada@example.com"));
  const std::string cmd = "timeout 150 " + std::string(DRAV_SOURCE_DIR) + "/tests/support/x-run 1280x800x24 bash " +
                          std::string(DRAV_SOURCE_DIR) + "/tests/app/agent/ui/composer/attach_zenity_window.sh " +
                          std::string(DRAV_BINARY_DIR) + "/drav " + home().string() + " 2>&1";
  const std::string out = drav::test::command_output(cmd);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  // "auto" accepts PDFs, so the window asks for images or PDFs.
  EXPECT_NE(out.find("dialog_title=Attach images or PDFs"), std::string::npos) << out;
  EXPECT_NE(out.find("dialog_closed=yes"), std::string::npos) << out;
  std::string frame;
  for (const auto& line : relay.log_lines()) {
    const auto j = nlohmann::json::parse(line);
    if (j.value("event", "") == "recv" && j.value("kind", "") == "text") {
      const std::string data = j.value("data", "");
      if (data.find("picked through the file window") != std::string::npos) frame = data;
    }
  }
  ASSERT_FALSE(frame.empty()) << out;
  EXPECT_NE(frame.find("image/png"), std::string::npos) << frame.substr(0, 2000);
}

}  // namespace
