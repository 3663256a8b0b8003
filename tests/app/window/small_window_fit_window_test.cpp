// The window at its smallest (560 by 400) under Xvfb + openbox: the review panel's language
// label beside Refresh, a long branch name in its tab card, and the model menu at the window's
// right edge, each reached by the user's own keys and clicks and read off the screen.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "settings/session.h"
#include "support/fake_relay.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/window_script.h"

namespace {

class SmallWindowFit : public drav::test::TempHomeTest {};

struct Box {
  int left = -1, top = -1, right = -1, bottom = -1;
};

Box box_value(const std::string& out, const std::string& key) {
  Box b;
  std::istringstream(drav::test::output_value(out, key)) >> b.left >> b.top >> b.right >> b.bottom;
  return b;
}

// The chord opens the panel, its language bar starts clangd, and "● clangd" then stands wholly
// left of Refresh's box, 12 points or more from it, instead of over it.
TEST_F(SmallWindowFit, TheLanguageLabelStandsClearOfRefresh) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "convert", "python3", "git", "clangd"}), "")
      << "missing: run scripts/install-deps";
  const std::string out = drav::test::run_window_script("tests/app/window/small_review_header_window.sh", "drav", home(), 200);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  ASSERT_EQ(drav::test::output_value(out, "size"), "560x400") << out;
  ASSERT_EQ(drav::test::output_value(out, "label"), "yes") << out;
  // Refresh's box: 78 wide, 74 in from the panel's right edge, which is the window's.
  const Box refresh = box_value(out, "refresh_box");
  ASSERT_NEAR(refresh.right, 560 - 74, 2) << out;
  ASSERT_NEAR(refresh.right - refresh.left, 78, 2) << out;
  EXPECT_GT(drav::test::output_number(out, "label_pixels"), 40) << out;
  EXPECT_EQ(drav::test::output_number(out, "label_in_box"), 0) << out;
  EXPECT_LE(drav::test::output_number(out, "label_right"), refresh.left - 10) << out;
}

// A pane on a 120-character branch: its card's branch line is cut inside the card, no text
// pixel on or past the card's right outline.
TEST_F(SmallWindowFit, ALongBranchNameStaysInsideItsTabCard) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "convert", "python3", "git"}), "")
      << "missing: run scripts/install-deps";
  const std::string out = drav::test::run_window_script("tests/app/window/small_sidebar_branch_window.sh", "drav", home(), 150);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  ASSERT_EQ(drav::test::output_value(out, "size"), "560x400") << out;
  ASSERT_EQ(drav::test::output_number(out, "branch_length"), 120) << out;
  ASSERT_EQ(out.find("branch_line=no"), std::string::npos) << out;
  const Box card = box_value(out, "card");
  ASSERT_GT(card.right, card.left + 100) << out;
  EXPECT_EQ(drav::test::output_number(out, "past_right_edge"), 0) << out;
  // The line runs into the card's last quarter, so the name met the edge and was cut there.
  EXPECT_GT(drav::test::output_number(out, "branch_line_right"), card.right - (card.right - card.left) / 4) << out;
}

// In a conversation the fake relay answered, the model chip opens the menu wholly inside the
// window: its right side stays 8 points in from the window's right edge.
TEST_F(SmallWindowFit, TheModelMenuStaysInsideTheWindow) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "convert", "python3"}), "")
      << "missing: run scripts/install-deps";
  drav::test::FakeRelayOptions o;
  o.scenario_json = drav::test::slurp(std::string(DRAV_SOURCE_DIR) + "/tests/relay/scenarios/streamed_answer.json");
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
  temp_home_.set_env("DRAV_DISABLE_CONVO_SYNC", "1");
  ASSERT_TRUE(drav::settings::save_session("tok-small", "ada@example.com"));
  const std::string out = drav::test::run_window_script("tests/app/window/small_model_menu_window.sh", "drav", home(), 200,
                                                          "RELAY_LOG='" + relay.log_path().string() + "' PROMPT='hello'");
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  ASSERT_EQ(drav::test::output_value(out, "size"), "560x400") << out;
  ASSERT_EQ(out.find("prompt_sent=no"), std::string::npos) << out;
  ASSERT_EQ(out.find("saved=no"), std::string::npos) << out;
  ASSERT_EQ(drav::test::output_value(out, "opened"), "yes") << out;
  // The menu keeps its own width (507) and moves left to fit.
  EXPECT_GE(drav::test::output_number(out, "menu_left"), 0) << out;
  EXPECT_LE(drav::test::output_number(out, "menu_right"), 560 - 8) << out;
  EXPECT_GE(drav::test::output_number(out, "menu_width"), 500) << out;
}

}  // namespace
