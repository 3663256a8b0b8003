// The live preview in the real window under Xvfb: the agent opens a loopback page (fake relay),
// and the Preview tab, opened with a click on its icon, shows it live through Debian's chromium.
#include <gtest/gtest.h>

#include <string>

#include "settings/session.h"
#include "support/fake_relay.h"
#include "support/loopback_server.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/window_script.h"

namespace {

class PreviewWindow : public drav::test::TempHomeTest {};

// A page all magenta.
constexpr const char* kPage =
    "<html><body style='margin:0;background:rgb(255,0,255);height:100vh'></body></html>";

TEST_F(PreviewWindow, AgentPageShowsLive) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "/usr/bin/chromium"}), "");
  drav::test::LoopbackServer page;
  page.routes().Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content(kPage, "text/html"); });
  page.start();
  const std::string url = page.url("/");
  drav::test::FakeRelayOptions o;
  o.scenario_json = R"({"connections":[{"upgrade":{"status":101,"protocol":"23"},"steps":[
  {"expect":"turn_start","timeout_ms":60000},
  {"send":{"type":"tool_request","id":"p1","name":"browser_navigate","args":"{\"url\":\")" + url +
                    R"(\"}","deadline_ms":120000}},
  {"expect":"tool_result","match":{"id":"p1"},"timeout_ms":120000},
  {"send":{"type":"stream","part":"text","text":"It is open."}},
  {"send":{"type":"turn_end","reason":{"reason":"completed"}}}]}]})";
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
  temp_home_.set_env("DRAV_BROWSER", std::string(DRAV_SOURCE_DIR) + "/tests/support/chromium-wrapper");
  temp_home_.set_env("TMPDIR", home().string());
  ASSERT_TRUE(drav::settings::save_session("tok-preview", "ada@example.com"));
  const std::string cmd = "RELAY_LOG='" + relay.log_path().string() + "' timeout 240 " + std::string(DRAV_SOURCE_DIR) +
                          "/tests/support/x-run 1280x800x24 bash " + std::string(DRAV_SOURCE_DIR) +
                          "/tests/app/tools/preview_window.sh " + std::string(DRAV_BINARY_DIR) + "/drav " +
                          home().string() + " 2>&1";
  const std::string out = drav::test::command_output(cmd);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  // The page's magenta fills the picture in the panel (about 260 x 600 points).
  EXPECT_GT(drav::test::output_number(out, "magenta_pixels"), 5000) << out;
}

}  // namespace
