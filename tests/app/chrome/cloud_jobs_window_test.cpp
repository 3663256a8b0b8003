// The cloud jobs panel of the real window under Xvfb: the relay's list, a click on a card and
// the X clipboard.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>

#include "settings/session.h"
#include "support/fake_relay.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"

namespace {

class CloudJobsWindow : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    // A missing tool skips the test from SetUp, before the relay or the window is started.
    for (const char* tool : {"xvfb-run", "xdotool", "xclip", "openbox", "import"})
      if (std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "no " << tool;
  }
};

TEST_F(CloudJobsWindow, AClickedCardPutsItsIdOnTheClipboard) {
  drav::test::FakeRelayOptions o;
  o.scenario_json =
      R"({"http":[{"method":"GET","path":"/v1/jobs","status":200,"body":"{\"jobs\":[{\"id\":\"job-7f3a\",\"status\":\"running\",\"title\":\"Port the parser\"}]}"}]})";
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  // Set before popen, since the started program inherits the environment, and after the relay has
  // started, since the port is read from it.
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
  // The saved token is the one looked for in the relay's log below.
  ASSERT_TRUE(drav::settings::save_session("tok-jobs", "ada@example.com"));
  // The time limit ends a stuck window after 120 seconds. The script gets the program, the home
  // and the expected id, and its error output is merged in so that a failure prints it.
  const std::string cmd = "timeout 120 " + std::string(DRAV_SOURCE_DIR) + "/tests/support/x-run 1280x800x24 bash " +
                          std::string(DRAV_SOURCE_DIR) + "/tests/app/chrome/cloud_jobs_window.sh " +
                          std::string(DRAV_BINARY_DIR) + "/drav " + home().string() + " job-7f3a 2>&1";
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  std::array<char, 4096> buf{};
  while (std::fgets(buf.data(), buf.size(), p) != nullptr) out += buf.data();
  ::pclose(p);
  EXPECT_NE(out.find("window=yes"), std::string::npos) << out;
  // The newline closes the match, so a longer id that merely begins with job-7f3a does not pass.
  EXPECT_NE(out.find("clipboard=job-7f3a\n"), std::string::npos) << out;
  // Path and token must stand in the same log line, which ties the session to the jobs request.
  bool asked = false;
  for (const auto& line : relay.log_lines())
    asked = asked || (line.find("/v1/jobs") != std::string::npos && line.find("tok-jobs") != std::string::npos);
  EXPECT_TRUE(asked);
}

}  // namespace
