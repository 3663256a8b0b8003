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

class AgentPromptBoxWindow : public drav::test::TempHomeTest {
 protected:
  // Runs a script of this folder against drav signed in to the fake relay; its output.
  std::string run_signed_in(drav::test::FakeRelay& relay, const std::string& script) {
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
    EXPECT_TRUE(drav::settings::save_session("tok-composer", "ada@example.com"));
    // The script waits for the prompt to reach the relay's log before it ends drav.
    const std::string cmd = "RELAY_LOG='" + relay.log_path().string() + "' timeout 150 " + std::string(DRAV_SOURCE_DIR) +
                            "/tests/support/x-run 1280x800x24 bash " +
                            std::string(DRAV_SOURCE_DIR) + "/tests/app/agent/ui/composer/" + script + " " +
                            std::string(DRAV_BINARY_DIR) + "/drav " + home().string() + " 2>&1";
    return drav::test::command_output(cmd);
  }
  // The turn frame the relay received whose text holds `prompt`, or "".
  static std::string turn_frame_with(const drav::test::FakeRelay& relay, const std::string& prompt) {
    std::string frame;
    for (const auto& line : relay.log_lines()) {
      const auto j = nlohmann::json::parse(line);
      if (j.value("event", "") == "recv" && j.value("kind", "") == "text") {
        const std::string data = j.value("data", "");
        if (data.find(prompt) != std::string::npos) frame = data;
      }
    }
    return frame;
  }
  static std::size_t pngs_in(const std::string& frame) {
    std::size_t n = 0;
    for (std::size_t at = frame.find("image/png"); at != std::string::npos; at = frame.find("image/png", at + 1)) ++n;
    return n;
  }
  static drav::test::FakeRelayOptions quiet_relay() {
    drav::test::FakeRelayOptions o;
    o.scenario_json = R"({"connections":[{"steps":[{"sleep_ms":20000}]}]})";
    return o;
  }
};

TEST_F(AgentPromptBoxWindow, PastedPngIsSentWithTheTypedPrompt) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "xclip", "openbox", "import", "convert"}), "");
  drav::test::FakeRelay relay(quiet_relay());
  ASSERT_TRUE(relay.started());
  const std::string out = run_signed_in(relay, "composer_window.sh");
  EXPECT_NE(out.find("window=yes"), std::string::npos) << out;
  // The empty clipboard left the warning notice; the image's batch cleared it.
  EXPECT_GT(drav::test::output_number(out, "notice_pixels"), 5) << out;
  EXPECT_EQ(drav::test::output_number(out, "notice_after"), 0) << out;
  // The turn frame carries the prompt and exactly one PNG.
  const std::string frame = turn_frame_with(relay, "hello from the window");
  ASSERT_FALSE(frame.empty()) << out;
  EXPECT_EQ(pngs_in(frame), 1u) << frame.substr(0, 2000);
}

// The attach chip through the real zenity file window (no DRAV_TEST_ATTACH stand-in).
TEST_F(AgentPromptBoxWindow, AttachChipPicksAFileInTheZenityWindow) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "zenity"}), "");
  drav::test::FakeRelay relay(quiet_relay());
  ASSERT_TRUE(relay.started());
  const std::string out = run_signed_in(relay, "attach_zenity_window.sh");
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  // "auto" accepts PDFs, so the window asks for images or PDFs.
  EXPECT_NE(out.find("dialog_title=Attach images or PDFs"), std::string::npos) << out;
  EXPECT_NE(out.find("dialog_closed=yes"), std::string::npos) << out;
  const std::string frame = turn_frame_with(relay, "picked through the file window");
  ASSERT_FALSE(frame.empty()) << out;
  EXPECT_EQ(pngs_in(frame), 1u) << frame.substr(0, 2000);
}

}  // namespace
