// The transcript following its own answer in the real window under Xvfb, against the fake relay:
// paragraphs streamed with whole code blocks and a tool card between them keep the newest words
// on screen through one turn and through twenty, and a wheel notch up while it streams stops
// the following and brings up "↓ Jump to latest", which takes the view back to the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/fake_relay.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/window_script.h"

namespace {

// One paragraph of the answer, long enough to wrap onto a second line.
std::string paragraph(int n) {
  return R"({"send":{"type":"stream","part":"text","text":"Paragraph )" + std::to_string(n) +
         R"( of the answer goes on for a while, so that it takes a line and then most of another one as it is laid out in the pane.\n\n"}},{"sleep_ms":15},)";
}

// A whole fenced code block in one message: some 300 points arriving in one frame.
std::string code_block() {
  std::string text = "```cpp\\n";
  for (int i = 0; i < 16; ++i) text += "int value_" + std::to_string(i) + " = compute(" + std::to_string(i) + ");\\n";
  text += "```\\n\\n";
  return R"({"send":{"type":"stream","part":"text","text":")" + text + R"("}},{"sleep_ms":15},)";
}

// A tool card: the read of a file of the working folder, answered by drav without a question.
std::string tool_card(const std::string& id) {
  return R"({"send":{"type":"tool_request","id":")" + id +
         R"(","name":"read_file","args":"{\"path\":\"notes.txt\"}","deadline_ms":60000}},
    {"expect":"tool_result","match":{"id":")" + id + R"("},"timeout_ms":60000},)";
}

// One turn: `paragraphs` paragraphs with a code block after every fifteenth (after the middle
// one in a shorter turn) and the tool card after the first code block; its last paragraph
// names the turn.
std::string turn(int number, int paragraphs) {
  std::string s = R"({"expect":"turn_start","timeout_ms":120000},)";
  for (int p = 1; p <= paragraphs; ++p) {
    s += paragraph(p);
    const bool block = paragraphs < 15 ? p == paragraphs / 2 : p % 15 == 0;
    if (block) s += code_block();
    if (block && p <= 15) s += tool_card("read" + std::to_string(number));
  }
  s += R"({"send":{"type":"stream","part":"text","text":"Last words of turn number )" + std::to_string(number) +
       R"( here."}},)";
  s += R"({"send":{"type":"turn_end","reason":{"reason":"completed"}}})";
  return s;
}

// `turns` turns, one connection each, as drav opens one per turn.
std::string scenario(int turns, int paragraphs) {
  std::string s = R"({"connections":[)";
  for (int t = 1; t <= turns; ++t) {
    if (t > 1) s += ",";
    s += R"({"upgrade":{"status":101,"protocol":"23"},"steps":[)" + turn(t, paragraphs) + "]}";
  }
  return s + "]}";
}

class TranscriptFollowWindow : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "tesseract"}), "");
  }
  // The script's output; a failure is recorded when the window did not run the turns.
  std::string run(int turns, int paragraphs, const std::string& mode) {
    drav::test::FakeRelayOptions o;
    o.scenario_json = scenario(turns, paragraphs);
    relay_.emplace(o);
    EXPECT_TRUE(relay_->started());
    std::filesystem::create_directories(home() / "work");
    std::ofstream(home() / "work" / "notes.txt") << "first note\nsecond note\nthird note\n";
    EXPECT_TRUE(drav::test::sign_in_at(temp_home_, *relay_, "tok-follow"));
    const std::string out = drav::test::run_window_script(
        "tests/app/agent/ui/transcript/follow_window.sh", "drav", home(), 400,
        "RELAY_LOG='" + relay_->log_path().string() + "' MODE=" + mode + " TURNS=" + std::to_string(turns));
    EXPECT_NE(out.find("window=yes"), std::string::npos) << out;
    for (const char* missed : {"prompt_sent=no", "turn_end=no", "streaming=no"})
      EXPECT_EQ(out.find(missed), std::string::npos) << out;
    return out;
  }
  // The last turn's last paragraph at the foot of the transcript, no pill over it.
  static void expect_at_the_end(const std::string& out, const std::string& foot, const std::string& pill, int turn) {
    EXPECT_NE(drav::test::output_value(out, foot).find("turn number " + std::to_string(turn) + " here"),
              std::string::npos)
        << out;
    EXPECT_LT(drav::test::output_number(out, pill), 100) << out;
  }
  std::optional<drav::test::FakeRelay> relay_;
};

TEST_F(TranscriptFollowWindow, OneLongTurnEndsWithItsLastParagraphInView) {
  expect_at_the_end(run(1, 90, "follow"), "foot_words", "pill_pixels", 1);
}

TEST_F(TranscriptFollowWindow, TwentyTurnsEndWithTheLastOneInView) {
  expect_at_the_end(run(20, 8, "follow"), "foot_words", "pill_pixels", 20);
}

TEST_F(TranscriptFollowWindow, AWheelNotchUpWhileItStreamsStopsFollowing) {
  const std::string out = run(1, 90, "wheel");
  ASSERT_NE(out.find("wheeled=yes"), std::string::npos) << out;
  EXPECT_EQ(drav::test::output_value(out, "foot_words").find("turn number 1 here"), std::string::npos) << out;
  EXPECT_GT(drav::test::output_number(out, "pill_pixels"), 400) << out;
  // The pill takes the view to the end.
  expect_at_the_end(out, "jumped_foot_words", "jumped_pill_pixels", 1);
}

}  // namespace
