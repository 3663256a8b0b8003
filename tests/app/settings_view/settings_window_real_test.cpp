// The settings window in the real window under Xvfb: Ctrl+comma opens it, a click on the page
// list moves the selection, a click on the Appearance page's switch writes settings.json and
// Escape closes it again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "settings/data_dirs.h"
#include "settings/session.h"
#include "support/fake_relay.h"
#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class SettingsWindowReal : public drav::test::TempHomeTest {};

TEST_F(SettingsWindowReal, OpensNavigatesCommitsAndCloses) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3"}), "");
  // The window opens on Account, which fetches the account: from a loopback port nothing answers.
  const std::string out = drav::test::run_window_script("tests/app/settings_view/settings_window.sh", "drav", home(), 240,
                                                          "DRAV_RELAY_URL=http://127.0.0.1:9");
  ASSERT_NE(out.find("opened=yes"), std::string::npos) << out;
  // The page list's column in the dark theme, and the blue row moved from Account to Appearance.
  EXPECT_NE(out.find("nav_fill=17 17 17\n"), std::string::npos) << out;
  EXPECT_EQ(drav::test::output_number(out, "selected_shift"), 154) << out;
  // The script read settings.json with python's json module after the click.
  EXPECT_NE(out.find("dim_committed=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("closed=yes"), std::string::npos) << out;
}

TEST_F(SettingsWindowReal, AccountPageShowsThePlanAndLogsOut) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3"}), "");
  drav::test::FakeRelayOptions o;
  o.scenario_json = R"({"http":[{"method":"GET","path":"/v1/me","status":200,
    "body":"{\"email\":\"ada@example.com\",\"plan\":\"pro\",\"credits_remaining\":1234}"}]})";
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  ASSERT_TRUE(drav::settings::save_session("tok-window", "ada@example.com"));
  const auto token = drav::settings::user_data_root() / "auth_token";
  ASSERT_TRUE(std::filesystem::exists(token));
  const std::string out =
      drav::test::run_window_script("tests/app/settings_view/account_page.sh", "drav", home(), 240,
                                    "TOKEN_FILE=" + token.string() + " DRAV_RELAY_URL=http://127.0.0.1:" + std::to_string(relay.port()));
  ASSERT_NE(out.find("opened=yes"), std::string::npos) << out;
  // The highlighted badge is drawn only for the record's plan "pro".
  EXPECT_EQ(out.find("plan_badge=none"), std::string::npos) << out;
  EXPECT_NE(out.find("token_before=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("token_gone=yes"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(token));
  bool fetched = false;
  for (const auto& line : relay.log_lines()) fetched |= line.find("\"/v1/me\"") != std::string::npos;
  EXPECT_TRUE(fetched);
}

}  // namespace

namespace {

class McpGrantsReal : public drav::test::TempHomeTest {};

TEST_F(McpGrantsReal, TypedFolderIsGrantedAndTheBlockLimitClamped) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3"}), "");
  const std::string out = drav::test::run_window_script("tests/app/settings_view/mcp_grants_window.sh", "drav", home(),
                                                          240, "DRAV_RELAY_URL=http://127.0.0.1:9");
  ASSERT_NE(out.find("opened=yes"), std::string::npos) << out;
  // settings.json read back with python's json, keys in the file's order; the path trimmed.
  EXPECT_NE(out.find("added=[{\"path\": \"/srv/granted\", \"edit\": false, \"run\": false}]\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("run=[{\"path\": \"/srv/granted\", \"edit\": false, \"run\": true}]\n"), std::string::npos)
      << out;
  // 50 typed into the block limit is stored as its floor, 100.
  EXPECT_EQ(drav::test::output_number(out, "max_blocks"), 100) << out;
}

}  // namespace

namespace {

class ConnectorsPageWindow : public drav::test::TempHomeTest {};

// The page list's Connectors row, the card's Connect face, the consent panel's button, the
// relay's consent route and settings.json, all in the real window.
TEST_F(ConnectorsPageWindow, ConnectsAConnectorThatNeedsNoSignInByClicks) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3"}), "");
  temp_home_.unset_env("DBUS_SESSION_BUS_ADDRESS");
  drav::test::FakeRelayOptions o;
  o.scenario_json = R"({"http":[
    {"method":"GET","path":"/v1/connectors","status":200,"body":"{\"connectors\":[{\"id\":\"acme\",\"name\":\"Acme\",\"endpoint\":\"https://acme.example/mcp\",\"auth\":\"none\",\"disclosure\":\"Acme reads your tickets.\",\"disclosure_version\":1,\"status\":\"published\"}]}"},
    {"method":"POST","path":"/v1/connectors/acme/consent","status":200,"body":"{\"disclosure_version\":1}"}]})";
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
  ASSERT_TRUE(drav::settings::save_session("tok-conn", "ada@example.com"));
  const std::string out =
      drav::test::run_window_script("tests/app/settings_view/connectors_window.sh", "drav", home(), 240);
  ASSERT_NE(out.find("opened=yes"), std::string::npos) << out;
  EXPECT_EQ(drav::test::output_number(out, "selected_shift"), 154 + 5 * 31) << out;
  // The face is as wide as "Connect" plus 28, at least 96.
  EXPECT_GE(drav::test::output_number(out, "connect_width"), 96) << out;
  EXPECT_NE(out.find("consent_saved=yes"), std::string::npos) << out;
  // "✓ Connected" against "Disconnect": the wider text plus 28, at least 112.
  const int x0 = drav::test::output_number(out, "connected_face");
  EXPECT_GT(x0, 0) << out;
  int consents = 0;
  for (const auto& line : relay.log_lines())
    consents += line.find("/v1/connectors/acme/consent") != std::string::npos &&
                line.find("\"request\"") != std::string::npos;
  EXPECT_EQ(consents, 1) << out;
}

}  // namespace

namespace {

class LibraryPageWindow : public drav::test::TempHomeTest {};

// The page list's Library row, the import section's folder "Choose…", the review dialog over
// its backdrop and its "Enable", all in the real window; library.json records the answer.
TEST_F(LibraryPageWindow, ImportsAFolderAndEnablesTheFirstSkillByClicks) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3"}), "");
  const std::filesystem::path incoming = home() / "incoming";
  for (const char* name : {"alpha", "beta"}) {
    std::filesystem::create_directories(incoming / name);
    std::ofstream(incoming / name / "SKILL.md") << "---\nname: " << name << "\ndescription: The " << name
                                                << " steps.\n---\n\nStep one.\n";
  }
  temp_home_.set_env("DRAV_TEST_LIBRARY_PICK", incoming.string());
  const std::string out =
      drav::test::run_window_script("tests/app/settings_view/library_window.sh", "drav", home(), 300);
  ASSERT_NE(out.find("opened=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("enable="), std::string::npos) << out;
  // The backdrop: the page list's (17, 17, 17) at 115/255 of itself.
  EXPECT_NE(out.find("behind=8,8,8"), std::string::npos) << out;
  EXPECT_NE(out.find("alpha_enabled=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("second_review=yes"), std::string::npos) << out;
}

}  // namespace

namespace {

class LibraryNewFormWindow : public drav::test::TempHomeTest {};

// "New…" in the Skills section, a typed name, and "Create": the skill's SKILL.md is written from
// its template and the settings window gives way to the editor.
TEST_F(LibraryNewFormWindow, CreatesASkillFromTheFormByClicksAndKeys) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3"}), "");
  const std::string out =
      drav::test::run_window_script("tests/app/settings_view/library_new_window.sh", "drav", home(), 300);
  ASSERT_NE(out.find("opened=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("created=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("settings_closed=yes"), std::string::npos) << out;
  const std::filesystem::path conf = drav::settings::config_dir();
  std::ifstream in(conf / "skills" / "release-notes" / "SKILL.md");
  std::string first;
  std::getline(in, first);
  std::getline(in, first);
  EXPECT_EQ(first, "name: release-notes") << out;
}

}  // namespace
