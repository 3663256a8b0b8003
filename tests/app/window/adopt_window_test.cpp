// Signing in over a conversation held while signed out, in the real window under Xvfb against
// the fake relay: the conversation moved into the account is listed once, and the composer has
// the keyboard again once the cards are gone.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "agent/convo/saved_conversation.h"
#include "drav/core/json/value.h"
#include "settings/data_dirs.h"
#include "settings/session.h"
#include "support/fake_relay.h"
#include "support/file_bytes.h"
#include "support/screenshot.h"
#include "support/switcher_rows.h"
#include "support/temp_home.h"
#include "support/window_script.h"

namespace adopt_window {

namespace fs = std::filesystem;
namespace json = drav::json;

class AdoptWindow : public drav::test::TempHomeTest {};

// Both turns answer at once; the relay signs anyone in.
constexpr const char* kAdoptScenario = R"({
 "http":[{"method":"GET","path":"/health","status":200,"body":"ok"},
  {"method":"POST","path":"/v1/auth/signin","status":200,"body":{"token":"tok-adopt"}},
  {"method":"GET","path":"/v1/me","status":200,"body":{"email":"ada@example.com"}}],
 "connections":[{"upgrade":{"status":101,"protocol":"23"},"steps":[
  {"expect":"turn_start","timeout_ms":90000},
  {"send":{"type":"stream","part":"text","text":"Measure twice."}},
  {"send":{"type":"turn_end","reason":{"reason":"completed"}}}]}]})";

// The user texts of every turn_start the relay received, in order.
std::vector<std::string> adopt_turn_prompts(const drav::test::FakeRelay& relay) {
  std::vector<std::string> prompts;
  for (const std::string& line : relay.log_lines()) {
    auto entry = json::parse_value(line);
    if (!entry || !entry->is_object()) continue;
    auto ev = entry->find("event"), data = entry->find("data");
    if (ev == entry->end() || *ev != "recv" || data == entry->end() || !data->is_string()) continue;
    auto frame = json::parse_value(data->get<std::string>());
    if (!frame || !frame->is_object()) continue;
    auto type = frame->find("type");
    if (type == frame->end() || *type != "turn_start") continue;
    prompts.push_back(data->get<std::string>());
  }
  return prompts;
}

using drav::test::script_values;
using drav::test::switcher_highlight_rows;

TEST_F(AdoptWindow, TheMovedConversationIsListedOnceAndTheComposerKeepsTheKeyboard) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import"}), "");
  drav::test::FakeRelayOptions o;
  o.scenario_json = kAdoptScenario;
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
  const std::string env = "RELAY_LOG='" + relay.log_path().string() +
                          "' PROMPT='plan the garden shed' NEXT_PROMPT='now the roof' QUERY='garden shed'";
  const std::string out =
      drav::test::run_window_script("tests/app/window/adopt_window.sh", "drav", home(), 240, env);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  ASSERT_NE(out.find("done=yes"), std::string::npos) << out;
  for (const char* missed : {"prompt_sent=no", "signin_sent=no", "move_button=no", "done_button=no"})
    EXPECT_EQ(out.find(missed), std::string::npos) << missed << "\n" << out;

  // Signed out, the conversation was saved in the signed-out folder.
  const auto signed_out = script_values(out, "signed_out_file");
  ASSERT_EQ(signed_out.size(), 1u) << out;

  // The prompt typed right after the card closed reached the relay: the composer had the keyboard.
  const auto prompts = adopt_turn_prompts(relay);
  ASSERT_EQ(prompts.size(), 2u) << out;
  EXPECT_NE(prompts[0].find("plan the garden shed"), std::string::npos) << prompts[0];
  EXPECT_NE(prompts[1].find("now the roof"), std::string::npos) << prompts[1];

  // On disk: one file for the conversation, in the account, under its old name and owned by it;
  // nothing left in the signed-out folder.
  EXPECT_TRUE(script_values(out, "left_behind").empty()) << out;
  const auto files = script_values(out, "account_file");
  ASSERT_EQ(files.size(), 1u) << out;
  EXPECT_EQ(files[0], signed_out[0]) << out;
  ASSERT_TRUE(drav::settings::save_session("tok-adopt", "ada@example.com"));
  const fs::path file = drav::settings::account_conversations_dir() / files[0];
  auto record = drav::agent::read_saved_conversation(drav::test::slurp(file));
  ASSERT_TRUE(record) << file;
  EXPECT_EQ(record->owner_uid, *drav::settings::current_account_key());
  EXPECT_NE(record->title.find("garden shed"), std::string::npos) << record->title;
  bool second = false;
  for (const auto& item : record->items) second |= item.plain_text() == "now the roof";
  EXPECT_TRUE(second) << "the second turn was not saved into the moved file";

  // In the window: the switcher shows a row for the query, and Down finds no second row.
  const auto before = switcher_highlight_rows(drav::test::load_png(home() / "adopt-switcher-0.png"));
  const auto after = switcher_highlight_rows(drav::test::load_png(home() / "adopt-switcher-1.png"));
  ASSERT_GE(before.size(), 20u) << "no selected row in the switcher\n" << out;
  EXPECT_EQ(before, after) << "Down moved the selection: the conversation is listed more than once";
}

}  // namespace adopt_window
