// Signing out and back in to the same account in the real window under Xvfb, against the fake
// relay in account mode: the open conversation keeps one file, is listed once after a restart,
// and only that one conversation reaches the relay.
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

namespace same_account_again {

namespace fs = std::filesystem;
namespace json = drav::json;
using drav::test::script_values;

class SameAccountAgainWindow : public drav::test::TempHomeTest {};

// Every turn answers at once; the relay signs the same account in again with the same token and
// keeps the conversations it is sent.
constexpr const char* kScenario = R"({
 "account":{"token":"tok-same","conversations":{}},
 "http":[{"method":"GET","path":"/health","status":200,"body":"ok"},
  {"method":"POST","path":"/v1/auth/signin","status":200,"body":{"token":"tok-same"}},
  {"method":"POST","path":"/v1/auth/signout","status":200,"body":{}},
  {"method":"GET","path":"/v1/me","status":200,"body":{"email":"ada@example.com"}}],
 "connections":[{"upgrade":{"status":101,"protocol":"23"},"steps":[
  {"expect":"turn_start","timeout_ms":90000},
  {"send":{"type":"stream","part":"text","text":"Measure twice."}},
  {"send":{"type":"turn_end","reason":{"reason":"completed"}}}]}]})";

// The ids of the conversations the relay stored.
std::set<std::string> stored_ids(const drav::test::FakeRelay& relay) {
  std::set<std::string> ids;
  for (const std::string& line : relay.log_lines()) {
    auto entry = json::parse_value(line);
    if (!entry || !entry->is_object()) continue;
    auto ev = entry->find("event"), id = entry->find("id");
    if (ev != entry->end() && *ev == "stored" && id != entry->end() && id->is_string())
      ids.insert(id->get<std::string>());
  }
  return ids;
}

TEST_F(SameAccountAgainWindow, OneFilePerConversationListedOnceAfterARestart) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import"}), "");
  drav::test::FakeRelayOptions o;
  o.scenario_json = kScenario;
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
  ASSERT_TRUE(drav::settings::save_session("tok-same", "ada@example.com"));
  const std::string env = "RELAY_LOG='" + relay.log_path().string() +
                          "' EMAIL=ada@example.com PROMPT='sketch the bird feeder' NEXT_PROMPT='now the perch'"
                          " QUERY='bird feeder'";
  const std::string out =
      drav::test::run_window_script("tests/app/account/same_account_again_window.sh", "drav", home(), 300, env);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  ASSERT_NE(out.find("done=yes"), std::string::npos) << out;
  for (const char* missed : {"prompt_sent=no", "first_saved=no", "first_done=no", "signed_out=no", "sign_in_card=no",
                             "signin_sent=no", "signed_in=no", "next_prompt=no", "next_saved=no"})
    EXPECT_EQ(out.find(missed), std::string::npos) << missed << "\n" << out;

  // On disk: the one file of the first turn, still the only one after signing in again, a turn
  // and a restart; nothing in the signed-out folder.
  const auto first = script_values(out, "first_file");
  ASSERT_EQ(first.size(), 1u) << out;
  EXPECT_EQ(script_values(out, "after_turn_file"), first) << out;
  EXPECT_EQ(script_values(out, "account_file"), first) << out;
  EXPECT_TRUE(script_values(out, "signed_out_file").empty()) << out;
  const fs::path file = drav::settings::account_conversations_dir() / first[0];
  auto record = drav::agent::read_saved_conversation(drav::test::slurp(file));
  ASSERT_TRUE(record) << file;
  EXPECT_EQ(record->owner_uid, *drav::settings::current_account_key());
  bool second = false;
  for (const auto& item : record->items) second |= item.plain_text() == "now the perch";
  EXPECT_TRUE(second) << "the turn after signing in again is not in the conversation's file";

  // In the window after the restart: a row for the query, and Down finds no second row.
  const auto before = drav::test::switcher_highlight_rows(drav::test::load_png(home() / "again-switcher-0.png"));
  const auto after = drav::test::switcher_highlight_rows(drav::test::load_png(home() / "again-switcher-1.png"));
  ASSERT_GE(before.size(), 20u) << "no selected row in the switcher\n" << out;
  EXPECT_EQ(before, after) << "Down moved the selection: the conversation is listed more than once";

  // The relay was sent that one conversation, no copy beside it.
  EXPECT_EQ(stored_ids(relay), std::set<std::string>{fs::path(first[0]).stem().string()}) << out;
}

}  // namespace same_account_again
