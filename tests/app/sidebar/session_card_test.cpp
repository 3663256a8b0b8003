/*
 * Checks the session card as it runs over a pane: when it closes itself, how its values are
 * written, and what its buttons do. The drawing tests use a card 310 wide and click at positions
 * measured from its edges. Buttons come back as integer codes, and copying is read from the
 * harness clipboard.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include "app/window/frame_helpers.h"
#include "app/sidebar/session_menu.h"
#include "drav/core/utf8.h"
#include "sidebar_fixtures.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

using namespace testing;

TEST(SessionCard, RunClosesForAMissingOrNarrowPane) {
  App app;
  app.tabs.push_back(make_tab(pane_with(0)));
  // The width is a tenth below the 630 that the card needs, so it closes and leaves a notice.
  find_pane(app.tabs[0].root, 0)->rect = pane::Rect{0, 0, 629.9f, 400};
  SessionCardState s{true, 0};
  test::UiHarness ui;
  ui.run(1, [&] { EXPECT_EQ(run_session_card(app, s), 0); });
  EXPECT_FALSE(s.open);
  EXPECT_EQ(app.window_notice.text(), "Pane too narrow for session details");
  // The old notice is cleared so that the second half can show that a pane id nobody has closes
  // the card without any message.
  app.window_notice = {};
  s = SessionCardState{true, 42};
  ui.run(1, [&] { run_session_card(app, s); });
  EXPECT_FALSE(s.open);
  EXPECT_FALSE(app.window_notice.text());
}

TEST(SessionCard, TurnsTextAndCuts) {
  SessionInfo info;
  info.tokens_in = 1000;
  info.tokens_out = 999;
  const std::pair<std::uint32_t, const char*> turns[] = {{1, "1 turn"}, {0, "0 turns"}, {2, "2 turns"}};
  for (auto [n, text] : turns) {
    info.turns = n;
    EXPECT_EQ(tokens_detail_line(info), std::string("in 1.0k · out 999 · cached 0 · ") + text);
  }
  // One character over the limit: 701 is cut to 700, and shorter text is left alone.
  EXPECT_EQ(core::char_count(card_first_input_text(std::string(701, 'q'))), 700u);
  EXPECT_EQ(card_first_input_text("short"), "short");
}

TEST(SessionCard, RowFormats) {
  // Only the two largest units are kept: 185 is 3 min 5 sec, but 3725 is 1 hr 2 min and its last 5
  // seconds are dropped.
  const std::pair<std::uint64_t, const char*> run_times[] = {{42, "42.00 sec"}, {185, "3 min 5 sec"}, {3725, "1 hr 2 min"}};
  for (auto [secs, text] : run_times) EXPECT_EQ(format_duration_text(secs), text);
  EXPECT_EQ(format_time_12h(0), "12:00 AM on 1/1/1970 UTC");
  // The unit is chosen before rounding, so 999999 stays in thousands and rounds up to 1000.0k; M
  // begins at exactly one million.
  const std::pair<std::uint64_t, const char*> tokens[] = {{999, "999"}, {1000, "1.0k"}, {999999, "1000.0k"}, {1000000, "1.0M"}};
  for (auto [n, text] : tokens) EXPECT_EQ(compact_count(n), text);
}

TEST(SessionCard, CopyButtonCopiesTheWholeValue) {
  Pane p = pane_with(1);
  p.cwd = "/" + std::string(300, 'd');
  const SessionInfo info = build_session_info(p, std::nullopt, 0);
  test::UiHarness ui;
  const pane::Rect card{600, 0, 910, 700};
  std::vector<int> actions;
  auto draw = [&] { actions.push_back(show_session_info_card(info, card)); };
  ui.run(2, draw);
  // Rows start at 12 + 24 + 16; title 14 + 18, "Status" heading and chip, 16; then "Directory".
  // Click the copy square at the right edge of the first copy line, wherever the rows land.
  const float right = 910 - 14 - 9;
  // The loop stops at the first y that fills the clipboard, so the value compared is that of the
  // topmost copy button it meets.
  for (float y = 100; y < 260 && ui.clipboard().empty(); y += 4) {
    ui.click(right, y);
    ui.run(4, draw);
  }
  EXPECT_EQ(ui.clipboard(), info.directory);
}

TEST(SessionCard, HeaderButtonsOfAnAgentCard) {
  Pane p = agent_pane(1);
  const SessionInfo info = build_session_info(p, std::nullopt, 0);
  test::UiHarness ui;
  const pane::Rect card{600, 0, 910, 700};
  std::vector<int> actions;
  auto draw = [&] {
    // Code 0 means that nothing was pressed and is skipped, leaving one entry per button: 2 to
    // continue locally, then 1 to close.
    if (int a = show_session_info_card(info, card)) actions.push_back(a);
  };
  ui.run(2, draw);
  ui.click(614 + 20, 12 + 12);  // "Continue locally"
  ui.run(4, draw);
  ui.click(910 - 14 - 8, 12 + 12);  // the close button
  ui.run(4, draw);
  EXPECT_EQ(actions, (std::vector<int>{2, 1}));
}

}  // namespace
}  // namespace drav::app
