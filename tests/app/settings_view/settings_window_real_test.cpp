// The settings window in the real window under Xvfb: Ctrl+comma opens it, a click on the page
// list moves the selection, a click on the Appearance page's switch writes settings.json and
// Escape closes it again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "drav/core/json/value.h"
#include "app/account/avatar.h"
#include "drav/core/image_decode.h"
#include "settings/data_dirs.h"
#include "support/x_session.h"
#include "settings/session.h"
#include "support/fake_relay.h"
#include "support/file_bytes.h"
#include "support/skill_template.h"
#include "support/temp_home.h"
#include "support/screenshot.h"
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

// Move, press and release in one go: the frame that takes the release changes the page after
// the list was drawn, so without a frame after it the old row stayed blue until the next input.
TEST_F(SettingsWindowReal, QuickClicksMoveTheSelectedRowAtOnce) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3"}), "");
  const std::string out = drav::test::run_window_script("tests/app/settings_view/nav_quick_click_window.sh", "drav",
                                                          home(), 240, "DRAV_RELAY_URL=http://127.0.0.1:9");
  ASSERT_NE(out.find("opened=yes"), std::string::npos) << out;
  for (const char* row : {"ssh", "shortcuts", "features"})
    EXPECT_EQ(drav::test::output_value(out, row), "2 38 251") << row << "\n" << out;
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

// The Account page's cloud triggers in the real window: a click on "Create token" posts to the
// relay, and "Copy token" under the shown value puts it on the X clipboard.
TEST_F(SettingsWindowReal, CreatesATriggerTokenAndCopiesItsValue) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3", "xclip"}), "");
  drav::test::FakeRelayOptions o;
  o.scenario_json = R"({"http":[{"method":"GET","path":"/v1/me","status":200,"body":"{\"email\":\"ada@example.com\"}"},
    {"method":"GET","path":"/v1/tg/link","status":200,"body":"{\"linked\":false}"},
    {"method":"GET","path":"/v1/triggers/tokens","status":200,"body":"{\"tokens\":[]}"},
    {"method":"POST","path":"/v1/triggers/tokens","status":201,
     "body":"{\"token\":\"drav_trg_W1nd0wT0ken\",\"id\":\"t1\",\"name\":\"default\",\"created_at\":5}"}]})";
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  ASSERT_TRUE(drav::settings::save_session("tok-window", "ada@example.com"));
  const std::string out = drav::test::run_window_script("tests/app/settings_view/trigger_tokens_window.sh", "drav", home(),
                                                          240, "DRAV_RELAY_URL=http://127.0.0.1:" + std::to_string(relay.port()));
  ASSERT_NE(out.find("opened=yes"), std::string::npos) << out;
  // Each wheel notch moved the page.
  EXPECT_NE(out.find("wheel_notches=9\n"), std::string::npos) << out;
  EXPECT_NE(out.find("clipboard=drav_trg_W1nd0wT0ken\n"), std::string::npos) << out;
  int posts = 0;
  for (const auto& line : relay.log_lines()) {
    auto j = drav::json::parse_value(line);
    if (j && (*j)["event"] == "body" && (*j)["method"] == "POST" && (*j)["path"] == "/v1/triggers/tokens")
      posts += drav::json::parse_value((*j)["body"].get<std::string>()).value() == drav::json::Value{{"name", "default"}};
  }
  EXPECT_EQ(posts, 1) << out;
}

// The Telegram consent prompt in the real window: its button writes [now, 2] to settings.json
// and asks the relay for a link code.
TEST_F(SettingsWindowReal, TelegramConsentIsStoredAndALinkCodeAsked) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3"}), "");
  drav::test::FakeRelayOptions o;
  o.scenario_json = R"({"http":[{"method":"GET","path":"/v1/me","status":200,"body":"{\"email\":\"ada@example.com\"}"},
    {"method":"GET","path":"/v1/tg/link","status":200,"body":"{\"linked\":false}"},
    {"method":"POST","path":"/v1/tg/link/start","status":200,"body":"{\"code\":\"K7Q\"}"}]})";
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  ASSERT_TRUE(drav::settings::save_session("tok-window", "ada@example.com"));
  const std::string out = drav::test::run_window_script("tests/app/settings_view/telegram_window.sh", "drav", home(),
                                                          240, "DRAV_RELAY_URL=http://127.0.0.1:" + std::to_string(relay.port()));
  ASSERT_NE(out.find("opened=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("wheel_notches=3\n"), std::string::npos) << out;
  const auto at = out.find("consent=[");
  ASSERT_NE(at, std::string::npos) << out;
  const auto consent = drav::json::parse_value(out.substr(at + 8, out.find('\n', at) - at - 8));
  ASSERT_TRUE(consent && consent->is_array() && consent->size() == 2) << out;
  EXPECT_EQ((*consent)[1], 2) << out;
  const auto now = drav::test::output_number(out, "now");
  EXPECT_LE((*consent)[0].get<std::int64_t>(), now) << out;
  EXPECT_GT((*consent)[0].get<std::int64_t>(), now - 600) << out;
  int starts = 0;
  for (const auto& line : relay.log_lines()) {
    auto j = drav::json::parse_value(line);
    starts += j && (*j)["event"] == "request" && (*j)["method"] == "POST" && (*j)["path"] == "/v1/tg/link/start";
  }
  EXPECT_EQ(starts, 1) << out;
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

// "Add server" writes mcp.json on a worker and the list is read again on another; the card
// must show as those end, not at the next input or caret blink.
TEST_F(ConnectorsPageWindow, AnAddedCustomServerIsListedAsSoonAsItIsSaved) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3"}), "");
  temp_home_.unset_env("DBUS_SESSION_BUS_ADDRESS");
  const std::string out = drav::test::run_window_script("tests/app/settings_view/connectors_own_server_window.sh", "drav",
                                                          home(), 240, "DRAV_RELAY_URL=http://127.0.0.1:9");
  ASSERT_NE(out.find("opened=yes"), std::string::npos) << out;
  ASSERT_EQ(drav::test::output_number(out, "selected_shift"), 154 + 5 * 31) << out;
  ASSERT_EQ(out.find("custom_button=none"), std::string::npos) << out;
  EXPECT_NE(out.find("wheel_notches=3\n"), std::string::npos) << out;
  ASSERT_EQ(out.find("add_button=none"), std::string::npos) << out;
  EXPECT_NE(out.find("saved=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("listed=yes"), std::string::npos) << out;
}

}  // namespace

namespace {

class SecurityPageWindow : public drav::test::TempHomeTest {};

// The page list's Security row, the sign-in history's failed row, three typed passwords and the
// "Change Password" button, all in the real window; the relay's log shows what was sent.
TEST_F(SecurityPageWindow, ChangesThePasswordByTypingAndClicking) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3"}), "");
  drav::test::FakeRelayOptions o;
  o.scenario_json = R"({"http":[
    {"path":"/health","status":200,"body":"ok"},
    {"method":"GET","path":"/v1/me","status":200,"body":"{\"email\":\"ada@example.com\",\"plan\":\"pro\"}"},
    {"method":"GET","path":"/v1/sessions","status":200,"body":"{\"sessions\":[{\"id\":\"s1\",\"browser\":\"Drav\",\"os\":\"Linux\",\"current\":true},{\"id\":\"s2\",\"browser\":\"Firefox\",\"os\":\"Windows\",\"last_active\":1700000000}]}"},
    {"method":"GET","path":"/v1/login-history","status":200,"body":"{\"events\":[{\"ts\":1700000000,\"outcome\":\"failed\",\"reason\":\"bad_credentials\",\"ip\":\"10.0.0.x\"},{\"ts\":1700000100,\"reason\":\"oauth\"}]}"},
    {"method":"POST","path":"/v1/auth/change-password","status":200,"body":"{\"revoked\":2}"}]})";
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  ASSERT_TRUE(drav::settings::save_session("tok-window", "ada@example.com"));
  const std::string out = drav::test::run_window_script(
      "tests/app/settings_view/security_window.sh", "drav", home(), 240,
      "RELAY_LOG=" + relay.log_path().string() + " DRAV_RELAY_URL=http://127.0.0.1:" + std::to_string(relay.port()));
  ASSERT_NE(out.find("opened=yes"), std::string::npos) << out;
  // Each wheel notch moved the page.
  EXPECT_NE(out.find("wheel_notches=4\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("failed_row=none"), std::string::npos) << out;
  EXPECT_NE(out.find("boxes=3"), std::string::npos) << out;
  EXPECT_EQ(out.find("button=none"), std::string::npos) << out;
  EXPECT_NE(out.find("changed=yes"), std::string::npos) << out;
  EXPECT_EQ(drav::test::output_number(out, "box_ink"), 0) << out;
  std::string body;
  for (const auto& line : relay.log_lines())
    if (line.find("\"event\": \"body\"") != std::string::npos && line.find("/v1/auth/change-password") != std::string::npos)
      body = line;
  EXPECT_NE(body.find(R"(\"current\":\"old-secret\",\"new\":\"new-secret-1\")"), std::string::npos) << body;
}

}  // namespace

namespace {

class ProfilePageWindow : public drav::test::TempHomeTest {};

// The page list's Profile row, the record's names in the boxes, a typed first name and "Save
// Changes", in the real window; the relay's log shows the PATCH.
TEST_F(ProfilePageWindow, SavesATypedFirstName) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3"}), "");
  drav::test::FakeRelayOptions o;
  o.scenario_json = R"({"http":[
    {"path":"/health","status":200,"body":"ok"},
    {"method":"GET","path":"/v1/me","status":200,"body":"{\"email\":\"ada@example.com\",\"first_name\":\"Ann\",\"last_name\":\"Lee\",\"timezone\":\"UTC\"}"},
    {"method":"PATCH","path":"/v1/me","status":200,"body":"{}"}]})";
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  ASSERT_TRUE(drav::settings::save_session("tok-window", "ada@example.com"));
  // A 300 × 200 PNG the photo row stores as its 200 × 200 centre.
  const auto picture = home() / "me.png";
  ASSERT_EQ(drav::test::command_output("/usr/bin/python3 -c 'import sys; from PIL import Image; "
                                       "Image.new(\"RGB\", (300, 200), (200, 30, 30)).save(sys.argv[1]); print(1)' '" +
                                       picture.string() + "'"),
            "1\n");
  const auto avatar = drav::app::avatar_path(drav::settings::account_folder_name(drav::settings::current_account_key()));
  const std::string out = drav::test::run_window_script(
      "tests/app/settings_view/profile_window.sh", "drav", home(), 240,
      "AVATAR_FILE=" + avatar.string() + " DRAV_TEST_AVATAR=" + picture.string() + " RELAY_LOG=" + relay.log_path().string() + " DRAV_RELAY_URL=http://127.0.0.1:" + std::to_string(relay.port()));
  ASSERT_NE(out.find("opened=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("wheel_notches=4\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("button=none"), std::string::npos) << out;
  EXPECT_NE(out.find("saved=yes"), std::string::npos) << out;
  std::string body;
  for (const auto& line : relay.log_lines())
    if (line.find("\"event\": \"body\", \"method\": \"PATCH\"") != std::string::npos) body = line;
  EXPECT_NE(body.find(R"(\"first_name\":\"Grace\",\"last_name\":\"Lee\")"), std::string::npos) << body;
  EXPECT_NE(body.find(R"(\"timezone\":\"UTC\")"), std::string::npos) << body;
  // The photo row's button stored the picture, cropped to its square.
  ASSERT_NE(out.find("photo_stored=yes"), std::string::npos) << out;
  auto stored = drav::core::load_image_file_capped(home() / "stored_avatar.png");
  ASSERT_TRUE(stored) << out;
  EXPECT_EQ(stored->width, 200);
  EXPECT_EQ(stored->height, 200);
  // "Remove" beside the button ran the removal job: the file is gone, and with the cache let go
  // the page no longer offers "Remove" where it stood.
  EXPECT_NE(out.find("photo_removed=yes"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(avatar));
  std::istringstream box(drav::test::output_value(out, "photo_box"));
  int bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
  ASSERT_TRUE(box >> bx0 >> by0 >> bx1 >> by1) << out;
  const auto ink_right_of_button = [&](const char* shot) {
    const drav::test::Image im = drav::test::load_png(home() / shot);
    int ink = 0;
    // The outline's top row, and the 24-high button beneath it.
    for (int y = by0; y <= by0 + 24 && y < im.h; ++y)
      for (int x = bx1 + 4; x < bx1 + 70 && x < im.w; ++x)
        if (im.at(x, y)[0] > 110) ++ink;
    return ink;
  };
  EXPECT_GT(ink_right_of_button("profile_photo.png"), 20) << out;
  EXPECT_EQ(ink_right_of_button("profile_removed.png"), 0) << out;
}

}  // namespace

namespace {

class ReferralsPageWindow : public drav::test::TempHomeTest {};

// The search field finds the Referrals page; Return in its e-mail box hands the mail link to
// xdg-open (a fake one on PATH that records its arguments), in the real window.
TEST_F(ReferralsPageWindow, ReturnInTheEmailBoxOpensTheMailLink) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3"}), "");
  const auto bin = home() / "fake-bin";
  std::filesystem::create_directories(bin);
  const auto args = home() / "xdg-open.args";
  {
    std::ofstream s(bin / "xdg-open");
    s << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << args.string() << ".tmp' && mv '" << args.string() << ".tmp' '"
      << args.string() << "'\n";
  }
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  const char* path = std::getenv("PATH");
  const std::string out = drav::test::run_window_script(
      "tests/app/settings_view/referrals_window.sh", "drav", home(), 240,
      "OPENER_ARGS=" + args.string() + " PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin") +
          " DRAV_RELAY_URL=http://127.0.0.1:9");
  ASSERT_NE(out.find("opened=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("boxes=2"), std::string::npos) << out;
  ASSERT_NE(out.find("sent=yes"), std::string::npos) << out;
  std::ifstream in(args);
  std::string link;
  std::getline(in, link);
  EXPECT_TRUE(link.starts_with("mailto:ada%2Bx@example.com?subject=Try%20Drav&body=I%27ve%20been%20using%20Drav%2C%20"))
      << link;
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
  // The import installed a copy with its record; Python's hashlib gives the same digest.
  const std::filesystem::path installed = drav::settings::config_dir() / "skills" / "alpha";
  auto record = drav::json::parse_value(drav::test::slurp(installed / ".drav-import.json"));
  ASSERT_TRUE(record && record->is_object());
  EXPECT_EQ((*record)["imported_from"], incoming.string());
  const std::string oracle =
      "/usr/bin/python3 -c 'import hashlib,sys\nb=open(sys.argv[1],\"rb\").read()\n"
      "h=hashlib.sha256(len(b\"SKILL.md\").to_bytes(8,\"little\")+b\"SKILL.md\"+len(b).to_bytes(8,\"little\")+b)\n"
      "print(h.hexdigest(), end=\"\")' '" + (incoming / "alpha" / "SKILL.md").string() + "' > '" + (home() / "digest").string() + "'";
  ASSERT_EQ(std::system(oracle.c_str()), 0);
  EXPECT_EQ((*record)["sha256"], drav::test::slurp(home() / "digest"));
  EXPECT_EQ(drav::test::slurp(installed / "SKILL.md"), drav::test::slurp(incoming / "alpha" / "SKILL.md"));
}

}  // namespace

namespace {

class LibraryServerListWindow : public drav::test::TempHomeTest {};

// A cut-off mcp.json: the Library page's MCP servers section says it could not read the list,
// not that there are no servers, and the file keeps every byte.
TEST_F(LibraryServerListWindow, ACutOffServerListIsToldNotShownEmpty) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "tesseract"}), "");
  const std::filesystem::path file = drav::settings::config_dir() / "mcp.json";
  std::filesystem::create_directories(file.parent_path());
  const std::string cut = "{\n  \"servers\": {\n    \"notes\": {\n      \"command\": \"node\",\n      \"ar";
  std::ofstream(file, std::ios::binary) << cut;
  const std::string out =
      drav::test::run_window_script("tests/app/settings_view/library_unreadable_servers_window.sh", "drav", home(), 240);
  ASSERT_NE(out.find("opened=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("Drav could not read your server list"), std::string::npos) << out;
  // Read off the screen: the reader now and then takes a letter amiss inside the sentence.
  EXPECT_NE(out.find("Open the file"), std::string::npos) << out;
  EXPECT_NE(out.find("check it"), std::string::npos) << out;
  EXPECT_EQ(out.find("No MCP servers in your Library"), std::string::npos) << out;
  EXPECT_EQ(drav::test::slurp(file), cut);
}

class ConnectorsLargeListWindow : public drav::test::TempHomeTest {};

// An mcp.json a byte past 64 KB, good JSON of 600 servers: Settings → Connectors lists none of
// them and says the list is too large, as `drav mcp list` does; the agent is offered none.
TEST_F(ConnectorsLargeListWindow, AListPastTheCapIsToldAsTooLargeAndNoServerShown) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "tesseract"}), "");
  const std::filesystem::path file = drav::settings::config_dir() / "mcp.json";
  std::filesystem::create_directories(file.parent_path());
  std::string text = "{\"servers\": {";
  for (int i = 1; i <= 600; ++i) text += fmt::format("\"srv{:04}\": {{\"command\": \"node\", \"args\": [\"s.js\"]}}, ", i);
  text += "\"pad\": {\"command\": \"node\", \"args\": [\"";
  text += std::string(65537 - text.size() - 5, 'x') + "\"]}}}";
  ASSERT_EQ(text.size(), 65537u);
  std::ofstream(file, std::ios::binary) << text;
  const std::string out = drav::test::run_window_script("tests/app/settings_view/connectors_large_list_window.sh", "drav",
                                                        home(), 240, "DRAV_RELAY_URL=http://127.0.0.1:9");
  ASSERT_NE(out.find("opened=yes"), std::string::npos) << out;
  // Read off the screen: the sentence is checked in parts the reader takes whole.
  EXPECT_NE(out.find("could not read your server list"), std::string::npos) << out;
  EXPECT_NE(out.find("larger than 64 KB"), std::string::npos) << out;
  EXPECT_NE(out.find("was not read"), std::string::npos) << out;
  // No card: each would carry its "Remove".
  EXPECT_EQ(out.find("Remove"), std::string::npos) << out;
  EXPECT_EQ(out.find("srv0"), std::string::npos) << out;
  EXPECT_EQ(drav::test::slurp(file), text);
}

class ConnectorsBesideCliWindow : public drav::test::TempHomeTest {};

// The window removes its own servers by clicks on Connectors while `drav mcp add` runs in a loop
// for 30 s on the same mcp.json: every removal the window made stays made, every server the
// CLI said it added is there, and the servers neither touched are all kept.
TEST_F(ConnectorsBesideCliWindow, RemovalsAndAddsAtOnceAreAllKept) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "tesseract", "python3"}), "");
  const std::filesystem::path file = drav::settings::config_dir() / "mcp.json";
  std::filesystem::create_directories(file.parent_path());
  std::vector<std::string> own;
  {
    std::ofstream out(file);
    out << "{\"servers\": {";
    for (int i = 1; i <= 40; ++i) {
      own.push_back(fmt::format("srv{:02}", i));
      out << (i > 1 ? ", " : "") << "\"" << own.back() << "\": {\"command\": \"node\", \"args\": [\"s.js\"]}";
    }
    out << "}}";
  }
  const std::string out =
      drav::test::run_window_script("tests/app/settings_view/connectors_remove_beside_cli_window.sh", "drav", home(), 240);
  ASSERT_NE(out.find("opened=yes"), std::string::npos) << out;
  EXPECT_EQ(drav::test::output_value(out, "unanswered"), "0") << out;
  auto names = [](const std::string& line) {
    std::vector<std::string> v;
    std::istringstream in(line);
    for (std::string n; in >> n;) v.push_back(n);
    return v;
  };
  const std::vector<std::string> removed = names(drav::test::output_value(out, "removed"));
  const std::vector<std::string> added = names(drav::test::output_value(out, "added"));
  EXPECT_GE(removed.size(), 3u) << out;
  EXPECT_GE(added.size(), 20u) << out;
  auto doc = drav::json::parse_value(drav::test::slurp(file));
  ASSERT_TRUE(doc && doc->is_object() && doc->contains("servers")) << drav::test::slurp(file);
  const auto& servers = (*doc)["servers"];
  for (const std::string& n : removed) EXPECT_FALSE(servers.contains(n)) << n << " came back";
  for (const std::string& n : added) EXPECT_TRUE(servers.contains(n)) << n << " was lost";
  for (const std::string& n : own) {
    if (std::find(removed.begin(), removed.end(), n) == removed.end()) {
      EXPECT_TRUE(servers.contains(n)) << n << " was lost";
    }
  }
}

class LibrarySwitchWindow : public drav::test::TempHomeTest {};

// A click on the first row's switch turns it off and the row stays where it was on the screen,
// so a second click at the same point turns the same item back on.
TEST_F(LibrarySwitchWindow, AClickLeavesTheRowsWhereTheyWere) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "python3"}), "");
  const std::string out =
      drav::test::run_window_script("tests/app/settings_view/library_switch_window.sh", "drav", home(), 240);
  ASSERT_NE(out.find("opened=yes"), std::string::npos) << out;
  const std::string before = drav::test::output_value(out, "track_before");
  ASSERT_NE(before, "none") << out;
  ASSERT_NE(before, "") << out;
  EXPECT_EQ(drav::test::output_value(out, "track_after"), before) << out;
  const std::string off = drav::test::output_value(out, "first_click_disabled");
  EXPECT_TRUE(off.starts_with("skill:") && off.find(' ') == std::string::npos) << out;
  EXPECT_EQ(drav::test::output_value(out, "second_click_disabled"), "none") << out;
}

class LibraryNewFormWindow : public drav::test::TempHomeTest {};

// "New…" in the Skills section, a typed name, and "Create": the skill's SKILL.md is written from
// its template and the settings window gives way to the editor.
TEST_F(LibraryNewFormWindow, CreatesASkillFromTheFormByClicksAndKeys) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3"}), "");
  const std::string out =
      drav::test::run_window_script("tests/app/settings_view/library_new_window.sh", "drav", home(), 300);
  ASSERT_NE(out.find("opened=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("wheel_notches=11\n"), std::string::npos) << out;
  EXPECT_NE(out.find("created=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("settings_closed=yes"), std::string::npos) << out;
  const std::string want = drav::test::expected_skill_template("release-notes", "Release notes");
  const std::filesystem::path conf = drav::settings::config_dir();
  EXPECT_EQ(drav::test::slurp(conf / "skills" / "release-notes" / "SKILL.md"), want) << out;
}

class AccountSignInWindow : public drav::test::TempHomeTest {};

// Signed out, the Account page's own form signs in through the browser against the fake relay:
// the code shows on the page, the approval saves the session and the page asks for the record.
TEST_F(AccountSignInWindow, TheEmbeddedFormSignsInThroughTheBrowser) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3"}), "");
  // Each poll answers the file's text: pending until the script has seen the code and puts the
  // approval there, so no count of pending answers has to outlast a slow machine.
  const auto poll = home() / "poll.json";
  const auto approval = home() / "approval.json";
  {
    std::ofstream(poll) << R"({"status":"pending"})";
    std::ofstream(approval) << R"({"status":"approved","token":"tok-page","email":"ada@x.test"})";
  }
  drav::test::FakeRelayOptions o;
  o.scenario_json = R"({"http":[{"method":"GET","path":"/health","status":200,"body":"ok"},
    {"method":"POST","path":"/v1/device/start","status":200,
     "body":"{\"user_code\":\"WXYZ9876\",\"device_token\":\"dt-a\",\"expires_in\":300}"},
    {"method":"POST","path":"/v1/device/poll","body_file":")" + poll.string() + R"("},
    {"method":"GET","path":"/v1/me","status":200,"body":"{\"email\":\"ada@x.test\",\"plan\":\"pro\"}"}]})";
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  const std::string out = drav::test::run_window_script(
      "tests/app/settings_view/account_sign_in_window.sh", "drav", home(), 240,
      "POLL_FILE=" + poll.string() + " APPROVAL_FILE=" + approval.string() +
          " DRAV_DISABLE_EXTERNAL_OPEN=1 RELAY_LOG=" + relay.log_path().string() +
          " DRAV_RELAY_URL=http://127.0.0.1:" + std::to_string(relay.port()));
  ASSERT_NE(out.find("opened=yes"), std::string::npos) << out;
  ASSERT_EQ(out.find("primary=none"), std::string::npos) << out;
  EXPECT_GT(drav::test::output_number(out, "code_pixels"), 40) << out;
  EXPECT_NE(out.find("record_asked=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("form_gone=yes"), std::string::npos) << out;
  EXPECT_EQ(drav::test::slurp(drav::settings::user_data_root() / "auth_token"), "tok-page") << out;
}

}  // namespace
