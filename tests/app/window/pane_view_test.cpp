#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <map>
#include <sstream>

#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/window_script.h"

namespace {

namespace fs = std::filesystem;

// The terminal pane as a new user meets it, in the real window (tests/app/window/pane_view.sh).
class PaneViewWindow : public drav::test::TempHomeTest {
 protected:
  std::map<std::string, std::string> run() {
    log_ = drav::test::run_window_script("tests/app/window/pane_view.sh", "drav", home(), 600);
    std::map<std::string, std::string> out;
    std::istringstream lines(log_);
    for (std::string line; std::getline(lines, line);)
      if (auto eq = line.find('='); eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    return out;
  }
  std::string log_;
};

long columns(const std::string& stty) {
  std::istringstream in(stty);
  long rows = 0, cols = 0;
  in >> rows >> cols;
  return cols;
}

TEST_F(PaneViewWindow, OutputComesIntoViewAndTheFirstPaneReachesTheShell) {
  auto out = run();
  ASSERT_EQ(out["window"], "yes") << log_;
  // The first pane opens in the agent view; Escape shows the prompt and a typed command runs.
  EXPECT_EQ(out["first_view"], "agent") << log_;
  EXPECT_EQ(out["escape_prompt"], "yes") << log_;
  EXPECT_EQ(out["escape"], "ok") << log_;
  // After `ls -la /`, `echo hi` comes into view: the rows right above the prompt change and
  // the view sits at its end.
  EXPECT_EQ(out["hi_rows_changed"], "yes") << log_;
  EXPECT_EQ(out["hi_thumb_at_end"], "yes") << log_;
  // A click on a block or on the scroll bar leaves typed keys to the prompt.
  EXPECT_EQ(out["kept"], "kept") << log_;
  EXPECT_EQ(out["bar"], "bar") << log_;
  // `seq 1 200000` ends on screen: the note under its last captured line shows above the
  // prompt; Shift+PageUp moves it out of view and Shift+PageDown brings it back.
  EXPECT_GT(std::stol("0" + out["seq_note"].substr(0, out["seq_note"].find(' '))), 20) << log_;
  EXPECT_NE(out["seq_note"].find("seq_thumb_at_end=yes"), std::string::npos) << log_;
  EXPECT_EQ(out["page_up_note"].substr(0, 2), "0 ") << log_;
  EXPECT_GT(std::stol("0" + out["page_down_note"]), 20) << log_;
  // A new split's first console is as wide as the split: as wide as its next one, and about
  // half as wide as the whole pane's.
  const long full = columns(out["full"]), first = columns(out["split_first"]), second = columns(out["split_second"]);
  EXPECT_EQ(out["split_view"], "agent") << log_;
  ASSERT_GT(full, 0) << log_;
  ASSERT_GT(second, 0) << log_;
  EXPECT_NEAR(first, second, 2) << log_;
  EXPECT_LT(first, full * 6 / 10) << log_;
  EXPECT_TRUE(fs::exists(home() / "seq.png")) << log_;
  EXPECT_TRUE(fs::exists(home() / "page-up.png")) << log_;
}

}  // namespace
