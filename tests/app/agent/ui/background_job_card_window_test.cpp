// A background job's card in the real window under Xvfb, against the fake relay: the turn's
// run_command with run_in_background is approved by the user's key or click; while the job
// runs, its card names the start and says it is running, with no check mark; once the job ends,
// with the window left alone, the card shows how it ended.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/fake_relay.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class BackgroundJobCardWindow : public drav::test::TempHomeTest {
 protected:
  // One window per way of approving, in a home of its own: a second window would reopen the
  // first one's card. `sleep` is the job's length in seconds, unique to the test so that its
  // process can be told from others.
  void approved_by(const char* approve, const std::string& sleep, bool wait_for_rest) {
    ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "tesseract", "pgrep"}),
              "")
        << "missing: run scripts/install-deps";
    drav::test::FakeRelayOptions o;
    o.scenario_json = R"({"connections":[{"upgrade":{"status":101,"protocol":"23"},"steps":[
      {"expect":"turn_start","timeout_ms":60000},
      {"send":{"type":"tool_request","id":"r1","name":"run_command",
               "args":"{\"command\":\"sleep )" + sleep + R"(\",\"run_in_background\":true}","deadline_ms":60000}},
      {"expect":"tool_result","match":{"id":"r1"},"timeout_ms":60000},
      {"send":{"type":"stream","part":"text","text":"Started."}},
      {"send":{"type":"turn_end","reason":{"reason":"completed"}}}]}]})";
    drav::test::FakeRelay relay(o);
    ASSERT_TRUE(relay.started());
    ASSERT_TRUE(drav::test::sign_in_at(temp_home_, relay, "tok-jobcard"));
    const std::string out = drav::test::run_window_script(
        "tests/app/agent/ui/background_job_card_window.sh", "drav", home(), 240,
        "RELAY_LOG='" + relay.log_path().string() + "' PROMPT='start the sleeper' APPROVE=" + approve +
            " SLEEP=" + sleep);
    ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
    ASSERT_EQ(drav::test::output_value(out, "tool_result"), "yes")
        << out << "\n" << drav::test::slurp(relay.log_path().string());
    ASSERT_EQ(out.find("card=no"), std::string::npos) << out;
    ASSERT_EQ(drav::test::output_value(out, "running_shot"), "yes") << "the job ended before the first shot\n" << out;
    // The words as read, spaces left out: the small title's gaps come and go in the reading.
    const auto squeezed = [](std::string w) {
      std::erase_if(w, [](char c) { return c == ' '; });
      return w;
    };
    const std::string running = squeezed(drav::test::output_value(out, "running_words"));
    const std::string ended = squeezed(drav::test::output_value(out, "ended_words"));
    // While it runs: the start's title, its command and the running word, a running mark in
    // the accent colour and no check mark.
    EXPECT_NE(running.find("Startbackgroundjob"), std::string::npos) << out;
    EXPECT_NE(running.find("sleep" + sleep), std::string::npos) << out;
    EXPECT_NE(running.find("RUNNING"), std::string::npos) << out;
    EXPECT_GT(drav::test::output_number(out, "running_ring"), 10) << out;
    EXPECT_EQ(drav::test::output_number(out, "running_check"), 0) << out;
    // After: the check mark of a clean exit and its status in place of the running word,
    // reached with no input at all.
    EXPECT_EQ(out.find("ended=no"), std::string::npos) << out;
    EXPECT_GT(drav::test::output_number(out, "ended_check"), 4) << out;
    EXPECT_EQ(drav::test::output_number(out, "ended_ring"), 0) << out;
    EXPECT_TRUE(std::regex_search(ended, std::regex(R"(exited\([0O]\))"))) << out;
    EXPECT_EQ(ended.find("RUNNING"), std::string::npos) << out;
    EXPECT_NE(ended.find("Startbackgroundjob"), std::string::npos) << out;
    if (wait_for_rest) {
      // The window had come to rest while the job ran, and the job's end woke it.
      ASSERT_EQ(drav::test::output_value(out, "rest_before_end"), "yes") << out;
      EXPECT_EQ(drav::test::output_value(out, "frame_after_end"), "yes") << out;
    }
  }
};

TEST_F(BackgroundJobCardWindow, ApprovedByEnterTheCardRunsWithTheJobAndShowsItsEnd) { approved_by("key", "5", false); }

// A longer job, so that the window rests before it ends: nothing but the end draws the frame.
TEST_F(BackgroundJobCardWindow, ApprovedByAClickTheCardRunsWithTheJobAndItsEndWakesTheWindow) {
  approved_by("click", "12.25", true);
}

}  // namespace
