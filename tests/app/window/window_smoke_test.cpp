/*
 * Runs the real program once under a virtual X display and judges it by the key=value lines its
 * script prints and the screenshot left in the temporary home. The checks do not stop at the first
 * failure, so one slow run reports everything that went wrong, with the full output beside it.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>

#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/window_script.h"

namespace {

namespace fs = std::filesystem;

class MainWindowSmoke : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    // A missing tool skips the test instead of failing it. The lookup goes through the shell
    // because "command -v" is a shell builtin.
    for (const char* tool : {"xvfb-run", "xdotool", "xclip", "openbox", "import"})
      if (std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "no " << tool;
  }
  std::string run() {
    // The timeout ends a hung window after 120 seconds, and the checks then fail on the lines that
    // were not printed.
    const std::string cmd = "timeout 120 " + std::string(DRAV_SOURCE_DIR) + "/tests/support/x-run 1280x800x24 bash " +
                            std::string(DRAV_SOURCE_DIR) + "/tests/app/window/window_smoke.sh " +
                            std::string(DRAV_BINARY_DIR) + "/drav " + home().string() + " 2>&1";
    return drav::test::command_output(cmd);
  }
};

TEST_F(MainWindowSmoke, KeysReachTheFrameAndTheTitleBarClosesTheWindow) {
  const std::string out = run();
  EXPECT_NE(out.find("window=yes"), std::string::npos) << out;
  // A chord of the user's keybindings put the pane's folder on the X clipboard.
  EXPECT_NE(out.find("clipboard=" + (home() / "work").string() + "\n"), std::string::npos) << out;
  // Typed text reached a real shell, and Ctrl+C ended `sleep 100` so the next command ran.
  EXPECT_NE(out.find("typed=drav-ok\n"), std::string::npos) << out;
  EXPECT_NE(out.find("interrupted=yes\n"), std::string::npos) << out;
  EXPECT_NE(out.find("after=after\n"), std::string::npos) << out;
  EXPECT_TRUE(fs::exists(home() / "shot.png")) << out;
  // Both halves count: the window went away and the program left with status 0, so a crash while
  // closing fails.
  EXPECT_NE(out.find("closed=yes status=0"), std::string::npos) << out;
}

}  // namespace
