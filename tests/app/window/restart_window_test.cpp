// A conversation across a crash of the real window under Xvfb, against the fake relay: the
// model picked before the crash, the answer streamed before a SIGKILL and the note that the
// run was cut off all come back when the conversation is continued in a new drav.
#include <gtest/gtest.h>

#include <string>

#include "agent/convo/saved_conversation.h"
#include "drav/core/json/value.h"
#include "settings/data_dirs.h"
#include "settings/session.h"
#include "support/fake_relay.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/window_script.h"

namespace {

namespace fs = std::filesystem;

class RestartWindow : public drav::test::TempHomeTest {};

// The first turn streams two pieces and then holds the turn open until the client goes away;
// the second connection answers the prompt sent after the restart.
constexpr const char* kCrashScenario = R"({"connections":[
 {"upgrade":{"status":101,"protocol":"23"},"steps":[
  {"expect":"turn_start","timeout_ms":90000},
  {"send":{"type":"stream","part":"text","text":"Alpha streamed before the kill."}},
  {"sleep_ms":1500},
  {"send":{"type":"stream","part":"text","text":" Bravo streamed too."}},
  {"sleep_ms":120000}]},
 {"upgrade":{"status":101,"protocol":"23"},"steps":[
  {"expect":"turn_start","timeout_ms":90000},
  {"send":{"type":"stream","part":"text","text":"Carrying on."}},
  {"send":{"type":"turn_end","reason":{"reason":"completed"}}}]}]})";

constexpr const char* kExactContextNotice =
    "Restored after Drav stopped unexpectedly \xE2\x80\x94 this run did not finish. Everything up to the last "
    "completed step is here, including the agent's exact context; the final few seconds before the stop are not. "
    "Send a message to pick it up where it left off.";

namespace json = drav::json;

// The model member of every turn_start the relay received, in order, as JSON text.
std::vector<std::string> turn_start_models(const drav::test::FakeRelay& relay) {
  std::vector<std::string> models;
  for (const json::Value& frame : relay.received_frames("turn_start")) {
    auto model = frame.find("model");
    models.push_back(model == frame.end() ? std::string("<none>") : json::write_value_text(*model));
  }
  return models;
}

TEST_F(RestartWindow, KillMidStreamKeepsModelStreamedTextAndTheCutOffNote) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import"}), "");
  drav::test::FakeRelayOptions o;
  o.scenario_json = kCrashScenario;
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
  ASSERT_TRUE(drav::settings::save_session("tok-restart", "ada@example.com"));
  const std::string env = "RELAY_LOG='" + relay.log_path().string() +
                          "' MODEL_QUERY='claude sonnet 4.6' REOPEN_QUERY='slow story' LAST_PIECE='Bravo streamed too.' SECOND_ANSWER='Carrying on.'";
  const std::string crash =
      drav::test::run_window_script("tests/app/window/restart_window.sh", "drav", home(), 200, env + " PHASE=crash");
  ASSERT_NE(crash.find("window=yes"), std::string::npos) << crash;
  // Killed mid-stream: the turn's checkpoint lies beside the conversation file.
  ASSERT_NE(crash.find(".ckpt"), std::string::npos) << crash;
  const std::string out = crash + drav::test::run_window_script("tests/app/window/restart_window.sh", "drav", home(),
                                                                200, env + " PHASE=reopen");
  ASSERT_NE(out.find("closed=yes status=0"), std::string::npos) << out;

  const auto models = turn_start_models(relay);
  ASSERT_EQ(models.size(), 2u) << out;
  EXPECT_NE(models[0].find("claude-sonnet-4-6"), std::string::npos) << models[0];
  EXPECT_EQ(models[1], models[0]) << "the model picked before the crash is not the one after it";

  const fs::path dir = drav::settings::account_conversations_dir();
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".json") files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u) << out;
  auto record = drav::agent::read_saved_conversation(drav::test::slurp(files[0]));
  ASSERT_TRUE(record) << out;
  std::string transcript;
  bool streamed = false, notice = false;
  for (const auto& item : record->items) {
    transcript += std::string(item.plain_text()) + "\n";
    if (const auto* a = item.as<drav::agent::chat::Assistant>())
      streamed |= a->text == "Alpha streamed before the kill. Bravo streamed too.";
    notice |= item.plain_text() == kExactContextNotice;
  }
  EXPECT_TRUE(streamed) << transcript << out;
  EXPECT_TRUE(notice) << transcript << out;
}

}  // namespace
