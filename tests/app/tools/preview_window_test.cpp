// The live preview in the real window under Xvfb: the agent opens a loopback page (fake relay),
// and the Preview tab, opened with a click on its icon, shows it live through Debian's chromium.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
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

// A relay turn in which the agent opens `url` with `tool` ("browser_navigate" or
// "browser_screenshot"), then the window script run with PREVIEW_STEPS=`steps`; gives its output.
std::string run_preview_window(drav::test::TempHome& home, const std::filesystem::path& dir, const std::string& url,
                               const std::string& tool, const std::string& steps) {
  drav::test::FakeRelayOptions o;
  o.scenario_json = R"({"connections":[{"upgrade":{"status":101,"protocol":"23"},"steps":[
  {"expect":"turn_start","timeout_ms":60000},
  {"send":{"type":"tool_request","id":"p1","name":")" + tool + R"(","args":"{\"url\":\")" + url +
                    R"(\"}","deadline_ms":120000}},
  {"expect":"tool_result","match":{"id":"p1"},"timeout_ms":120000},
  {"send":{"type":"stream","part":"text","text":"It is open."}},
  {"send":{"type":"turn_end","reason":{"reason":"completed"}}}]}]})";
  drav::test::FakeRelay relay(o);
  if (!relay.started()) return "relay=no";
  home.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
  home.set_env("DRAV_BROWSER", std::string(DRAV_SOURCE_DIR) + "/tests/support/chromium-wrapper");
  // The script pokes the preview's page from a second DevTools client, through a test port.
  home.set_env("DRAV_TEST_CDP_PORT", "1");
  home.set_env("TMPDIR", dir.string());
  if (!drav::settings::save_session("tok-preview", "ada@example.com")) return "session=no";
  const std::string cmd = "PREVIEW_STEPS='" + steps + "' RELAY_LOG='" + relay.log_path().string() + "' timeout 300 " +
                          std::string(DRAV_SOURCE_DIR) + "/tests/support/x-run 1280x800x24 bash " +
                          std::string(DRAV_SOURCE_DIR) + "/tests/app/tools/preview_window.sh " +
                          std::string(DRAV_BINARY_DIR) + "/drav " + dir.string() + " 2>&1";
  return drav::test::command_output(cmd);
}

TEST_F(PreviewWindow, AgentPageShowsLive) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "/usr/bin/chromium"}), "");
  drav::test::LoopbackServer page;
  page.routes().Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content(kPage, "text/html"); });
  page.start();
  const std::string out = run_preview_window(temp_home_, home(), page.url("/"), "browser_navigate", "");
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  // The page's magenta fills the picture in the panel (about 260 x 600 points).
  EXPECT_GT(drav::test::output_number(out, "magenta_pixels"), 5000) << out;
}

// Magenta with a green text field on top that logs the keys it is sent.
constexpr const char* kFieldPage =
    "<html><body style='margin:0;background:rgb(255,0,255);height:100vh'>"
    "<input id=f style='display:block;box-sizing:border-box;width:100%;height:80px;font-size:30px;border:0;"
    "outline:none;color:rgb(0,255,0);background:rgb(0,255,0)'>"
    "<script>var keys=[];addEventListener('keydown',function(e){keys.push(e.key+(e.ctrlKey?'+c':'')+"
    "(e.shiftKey?'+s':''))},true)</script></body></html>";

TEST_F(PreviewWindow, TypedKeysReachTheFocusedPage) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "/usr/bin/chromium"}), "");
  drav::test::LoopbackServer page;
  page.routes().Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content(kFieldPage, "text/html"); });
  page.start();
  const std::string out = run_preview_window(temp_home_, home(), page.url("/"), "browser_navigate", "keys");
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  ASSERT_GT(drav::test::output_number(out, "magenta_pixels"), 5000) << out;
  // The click on the picture put the caret in the page's field and the keys typed there.
  EXPECT_EQ(drav::test::output_value(out, "field_focused"), "\"f\"") << out;
  EXPECT_EQ(drav::test::output_value(out, "typed"), "\"hello drav\"") << out;
  // With the picture focused, Ctrl+Shift+P and the palette's query went to the page...
  EXPECT_EQ(drav::test::output_value(out, "page_keys"), "\"p+c+s Enter\"") << out;
  EXPECT_EQ(drav::test::output_value(out, "typed_after_chord"), "\"hello dravtvt\"") << out;
  EXPECT_EQ(drav::test::output_value(out, "palette_ran_while_focused"), "no") << out;
  // ...and once a click elsewhere took the keys back, the same keys ran the palette's command.
  EXPECT_EQ(drav::test::output_value(out, "palette_ran_after"), "yes") << out;
  EXPECT_EQ(drav::test::output_value(out, "field_after"), "\"hello dravtvt\"") << out;
}

TEST_F(PreviewWindow, ClosedPageFallsBackToTheAgentsScreenshot) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "/usr/bin/chromium"}), "");
  // The agent's screenshot is the first load of the page, cyan; the live preview's are magenta.
  std::atomic<int> loads{0};
  drav::test::LoopbackServer page;
  page.routes().Get("/", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(loads++ == 0 ? "<html><body style='margin:0;background:rgb(0,255,255);height:100vh'></body></html>"
                                 : kPage,
                    "text/html");
  });
  page.start();
  const std::string out = run_preview_window(temp_home_, home(), page.url("/"), "browser_screenshot", "shot");
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  ASSERT_GT(drav::test::output_number(out, "magenta_pixels"), 5000) << out;
  // The 1280 x 800 screenshot, shrunk to the card's width (about 240 points), replaces the page.
  EXPECT_GT(drav::test::output_number(out, "cyan_pixels"), 20000) << out;
  EXPECT_EQ(drav::test::output_number(out, "magenta_after"), 0) << out;
}

}  // namespace
