// Decisions of a turn in the real window under Xvfb, against the fake relay: an approval that
// arrives below a long answer is brought into view, a question is answered by one click and
// "Next" or by its number key and Enter, and Escape during a turn keeps the agent view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drav/core/json/value.h"
#include "settings/session.h"
#include "support/fake_relay.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/window_script.h"

namespace {

namespace json = drav::json;

// A long answer streamed over many frames, so the view has to keep following it.
std::string long_answer_steps() {
  // Thirty paragraphs with 30 ms between them take about 0.9 s. The piece ends in a comma, so
  // another step must follow it.
  return R"({"repeat":30,"steps":[
    {"send":{"type":"stream","part":"text","text":"A line of the long answer that fills the view.\n\n"}},
    {"sleep_ms":30}]},)";
}

// Wraps the steps in one relay connection that first waits for the client's turn_start. The steps
// are pasted in after a comma, so they must hold at least one step and must not end in a comma, or
// the scenario is not valid JSON.
std::string scenario(const std::string& steps) {
  return R"({"connections":[{"upgrade":{"status":101,"protocol":"23"},"steps":[
    {"expect":"turn_start","timeout_ms":60000},)" +
         steps + "]}]}";
}

// One single-choice question with three options. The turn's end comes after the step that waits
// for the reply to k1, so the turn is still open while the window script answers.
const std::string kQuestion = R"(
    {"send":{"type":"ask_request","id":"k1","intent":"ask","questions":[{"id":"q1","question":"Which branch?",
      "header":"Branch","options":[{"label":"main"},{"label":"dev"},{"label":"release"}],"multi_select":false}]}},
    {"expect":"ask_reply","match":{"id":"k1"},"timeout_ms":120000},
    {"send":{"type":"turn_end","reason":{"reason":"completed"}}})";

// Each test starts a relay with its own scenario, lets run() drive the real program against it,
// and then judges the script's printed output and, for questions, the frames the relay received.
class DecisionsWindow : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    // missing_tool returns an empty string when the listed tools are found. A fatal failure in
    // SetUp keeps the test body from running, so a missing tool is reported by name and not as a
    // puzzling pixel count.
    ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import"}), "");
  }
  // The relay must already be started, since its port goes into the environment. That setting and
  // the saved session have to be in place before the command starts, because the program reads
  // them from its surroundings.
  std::string run(drav::test::FakeRelay& relay, const std::string& mode) {
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
    // EXPECT is used because gtest's ASSERT macros can't be used in a function that returns a
    // value.
    EXPECT_TRUE(drav::settings::save_session("tok-decide", "ada@example.com"));
    // The run is limited to 200 seconds on a 1280x800 virtual screen. Error output is folded into
    // the normal output, so it appears in the text the tests print on failure.
    const std::string cmd = "RELAY_LOG='" + relay.log_path().string() + "' timeout 200 " +
                            std::string(DRAV_SOURCE_DIR) + "/tests/support/x-run 1280x800x24 bash " +
                            std::string(DRAV_SOURCE_DIR) + "/tests/app/agent/ui/decisions_window.sh " +
                            std::string(DRAV_BINARY_DIR) + "/drav " + home().string() + " " + mode + " 2>&1";
    return drav::test::command_output(cmd);
  }
  // The options the question's reply selected.
  static std::vector<std::string> selected(const drav::test::FakeRelay& relay) {
    std::vector<std::string> out;
    for (const json::Value& f : relay.received_frames("ask_reply")) {
      auto answers = f.find("answers");
      // The scenario asks one question, so a reply counts only with exactly one answer. Replies of
      // another shape are skipped and show up as missing choices in the comparison.
      if (answers == f.end() || !answers->is_array() || answers->size() != 1) continue;
      auto sel = (*answers)[0].find("selected");
      if (sel == (*answers)[0].end() || !sel->is_array()) continue;
      // Choices from several replies are joined in order, so answering twice would give "dev"
      // twice and fail the tests' exact comparison.
      for (const json::Value& v : *sel) out.push_back(v.get<std::string>());
    }
    return out;
  }
};

TEST_F(DecisionsWindow, ApprovalBelowALongAnswerComesIntoView) {
  drav::test::FakeRelayOptions o;
  o.scenario_json = scenario(long_answer_steps() + R"(
    {"send":{"type":"tool_request","id":"w1","name":"write_file",
             "args":"{\"path\":\"notes.txt\",\"content\":\"first line\\n\"}","deadline_ms":120000}},
    {"expect":"tool_result","match":{"id":"w1"},"timeout_ms":120000})");
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  const std::string out = run(relay, "approval");
  // Without a window the pixel counts mean nothing, so the test stops here and prints the script's
  // output.
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  // The approval's button is in the transcript, not behind "Jump to latest".
  EXPECT_GT(drav::test::output_number(out, "button_pixels"), 100) << out;
}

TEST_F(DecisionsWindow, QuestionAnsweredByOneClickAndNext) {
  drav::test::FakeRelayOptions o;
  o.scenario_json = scenario(kQuestion);
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  const std::string out = run(relay, "click");
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  // Before a choice is made, "Next" is drawn in its faded form; the lit form is counted separately
  // below.
  EXPECT_GT(drav::test::output_number(out, "faded_next"), 100) << out;
  EXPECT_EQ(drav::test::output_number(out, "option_rows"), 4) << "three options and Other\n" << out;
  EXPECT_GT(drav::test::output_number(out, "next_pixels"), 100) << "Next lit after one click\n" << out;
  EXPECT_EQ(selected(relay), std::vector<std::string>{"dev"}) << out;
}

TEST_F(DecisionsWindow, QuestionAnsweredByItsNumberAndEnter) {
  drav::test::FakeRelayOptions o;
  o.scenario_json = scenario(kQuestion);
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  const std::string out = run(relay, "keys");
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  EXPECT_GT(drav::test::output_number(out, "faded_next"), 100) << out;
  EXPECT_GT(drav::test::output_number(out, "next_pixels"), 100) << "Next lit by the key\n" << out;
  // "dev" is the second option in kQuestion, so the key has to pick by position and Enter has to
  // send that choice.
  EXPECT_EQ(selected(relay), std::vector<std::string>{"dev"}) << out;
}

TEST_F(DecisionsWindow, EscapeDuringATurnKeepsTheAgentView) {
  drav::test::FakeRelayOptions o;
  // 3000 rounds of 100 ms last about 300 seconds, longer than the 200 second limit in run(), so
  // the turn can't finish by itself while Escape is being tested.
  o.scenario_json = scenario(R"({"repeat":3000,"steps":[
    {"send":{"type":"stream","part":"text","text":"still going "}},{"sleep_ms":100}]},
    {"send":{"type":"turn_end","reason":{"reason":"completed"}}})");
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  const std::string out = run(relay, "escape");
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  EXPECT_GT(drav::test::output_number(out, "stop_square"), 20) << "the working footer is still shown\n" << out;
  EXPECT_NE(out.find("cancelled=no"), std::string::npos) << "the turn goes on\n" << out;
}

}  // namespace
