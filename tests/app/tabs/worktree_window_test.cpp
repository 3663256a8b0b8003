// The new-tab menu's repository rows in the real window under Xvfb: tracking the window's
// folder writes repos.json, and the worktree row makes a real git worktree in the managed folder.
#include <gtest/gtest.h>

#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class WorktreeWindow : public drav::test::TempHomeTest {};

TEST_F(WorktreeWindow, TrackTheFolderThenMakeAWorktreeFromTheMenu) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3", "git"}), "")
      << "missing: run scripts/install-deps";
  const std::string out = drav::test::run_window_script("tests/app/tabs/worktree_window.sh", "drav", home(), 300);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  EXPECT_EQ(out.find("menu=none"), std::string::npos) << out;
  ASSERT_NE(out.find("tracked=yes"), std::string::npos) << out;
  const std::string conf = drav::test::output_value(out, "conf");
  const std::string made = drav::test::output_value(out, "worktree");
  ASSERT_FALSE(made.empty() || made == "<missing>") << out;
  // <config>/worktrees/<repository folder>/<branch>, the branch named like its folder.
  EXPECT_EQ(made.rfind(conf + "/worktrees/work/", 0), 0u) << out;
  EXPECT_EQ(drav::test::output_value(out, "branch"), drav::test::output_value(out, "leaf")) << out;
  EXPECT_NE(drav::test::output_value(out, "branch").find('-'), std::string::npos) << out;
}

}  // namespace
