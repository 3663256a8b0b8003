// The team-shared mirror reached by the running window: a signed-in Drav under Xvfb refreshes
// it from the fake relay at start-up and writes the mirror and the item files to disk.
#include <gtest/gtest.h>

#include <string>

#include "drav/core/json/value.h"
#include "settings/data_dirs.h"
#include "settings/session.h"
#include "support/fake_relay.h"
#include "support/file_bytes.h"
#include "support/team_shared_items.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/window_script.h"

namespace {

namespace fs = std::filesystem;

class TeamMirrorWindow : public drav::test::TempHomeTest {};

// The text opens three objects before the items, so the closing text needs exactly three braces,
// and kTeamSharedItems has to be a complete JSON value by itself.
const std::string kScenario =
    R"({"account":{"team_shared":{"items":)" + std::string(drav::test::kTeamSharedItems) + "}}}";

TEST_F(TeamMirrorWindow, TheStartUpRefreshWritesTheMirror) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import"}), "");
  drav::test::FakeRelayOptions o;
  o.scenario_json = kScenario;
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  // The relay picks its port by starting, so the address can be put in the environment only after
  // that. The session is saved before account_dir() is asked for and before the program runs,
  // since the program has to start signed in.
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
  ASSERT_TRUE(drav::settings::save_session("tok-team", "ada@example.com"));
  const fs::path team = drav::settings::account_dir() / "team-shared";
  // MIRROR reaches the script through the environment, quoted so that a space in the path does no
  // harm. Standard error is joined to the output, so a failed check prints it too.
  const std::string cmd = "MIRROR='" + (team / "mirror.json").string() + "' timeout 200 " +
                          std::string(DRAV_SOURCE_DIR) + "/tests/support/x-run 1280x800x24 bash " +
                          std::string(DRAV_SOURCE_DIR) + "/tests/app/window/team_shared_window.sh " +
                          std::string(DRAV_BINARY_DIR) + "/drav " + home().string() + " 2>&1";
  const std::string out = drav::test::command_output(cmd);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("mirror=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("running=yes"), std::string::npos) << out;
  // The comparison is of whole files, so a change in the mirror's key order or spacing fails here
  // as well.
  EXPECT_EQ(drav::test::slurp(team / "mirror.json"),
            drav::test::slurp(fs::path(DRAV_SOURCE_DIR) / "tests/fixtures/team/mirror.json"));
  EXPECT_EQ(drav::test::slurp(team / "drive" / "Style.rules.md"), "Use tabs.");
  EXPECT_EQ(drav::test::slurp(team / "tab_configs" / "dev.toml"), "name = \"dev\"\n");
  EXPECT_TRUE(fs::exists(team / "library" / "prompts" / "fix-tests.md"));
  bool authorized = false;
  for (const auto& line : relay.log_lines()) {
    // Log lines that are not JSON, or record something other than a request for the shared items,
    // are passed over. Headers are name and value pairs, and one request with the right token is
    // enough.
    auto v = drav::json::parse_value(line);
    if (!v || (*v)["event"] != "request" || (*v)["path"] != "/v1/team/shared") continue;
    for (const auto& h : (*v)["headers"])
      authorized |= h[0] == "authorization" && h[1] == "Bearer tok-team";
  }
  EXPECT_TRUE(authorized) << out;
}

}  // namespace
