/*
 * Checks the data behind the session card without drawing anything. One part places the card
 * inside a pane and says whether a refusal needs a notice. The other gathers a SessionInfo from an
 * agent pane or a terminal pane, and derives the status chip and title from it. The current time
 * is passed in as a number, so run times are exact.
 */
#include <gtest/gtest.h>

#include "app/sidebar/session_menu.h"
#include "drav/core/utf8.h"
#include "sidebar_fixtures.h"

namespace drav::app {
namespace {

using namespace testing;

TEST(SessionCard, PlacementAndTheNarrowPaneNotice) {
  struct Case {
    const char* what;
    pane::Rect pane;
    bool agent;
    std::optional<pane::Rect> card;
    bool notice;
  };
  // The card is 310 wide against the pane's right edge, so a right edge of 630 puts its left at
  // 320, and 800 puts it at 490. An agent pane loses 35 at the top, 50 becoming 85; one only 30
  // high has no room left. A pane 1 wide is refused too, but without a notice.
  const Case cases[] = {
      {"630 wide fits", {0, 0, 630, 400}, false, pane::Rect{320, 0, 630, 400}, false},
      {"agent card starts 35 lower", {100, 50, 800, 400}, true, pane::Rect{490, 85, 800, 400}, false},
      {"629.9 wide closes with the notice", {0, 0, 629.9f, 400}, false, std::nullopt, true},
      {"agent pane shorter than 35", {0, 0, 700, 30}, true, std::nullopt, true},
      {"1 px wide closes silently", {0, 0, 1, 400}, false, std::nullopt, false},
  };
  for (const auto& c : cases) {
    const auto got = place_session_card(c.pane, c.agent);
    EXPECT_EQ(got.card, c.card) << c.what;
    EXPECT_EQ(got.notice, c.notice) << c.what;
  }
}


TEST(SessionCard, InfoOfAnAgentConversation) {
  // The title is one character over the limit of 80 that card_title_text is checked for below.
  Pane p = agent_pane(3, std::string(81, 't'));
  auto& a = *p.agent;
  a.started_at = 1000;
  a.model = "m-chosen";
  // Both models are set so that the test can tell which wins: the automatically picked one is
  // shown in place of the chosen one.
  a.auto_picked_model = "m-resolved";
  a.turn_running = true;
  a.pending_question = "which?";
  a.transcript = {{true, "first ask", std::nullopt},
                  {false, "", agent::TurnUsage{4000000000u, 10, 5}},
                  {true, "second ask", std::nullopt},
                  {false, "", agent::TurnUsage{4000000000u, 20, 0}}};
  const SessionInfo info = build_session_info(p, std::nullopt, 1185);
  EXPECT_EQ(info.started_by, "Local user");
  EXPECT_EQ(info.run_id, "pane-3");
  EXPECT_EQ(info.first_input, "first ask");
  EXPECT_EQ(info.model, "m-resolved");
  EXPECT_EQ(info.tokens_in, 8000000000u);  // summed in 64 bits
  EXPECT_EQ(info.tokens_out, 30u);
  EXPECT_EQ(info.turns, 2u);
  EXPECT_EQ(info.run_time, 185u);
  // A turn is running and a question is pending at the same time; the question wins in the chip.
  EXPECT_TRUE(info.needs_you);
  EXPECT_STREQ(session_status_chip(info).text, "Needs your approval");
  EXPECT_EQ(core::char_count(card_title_text(info)), 80u);
  // The run id is the conversation id once there is one; until then it is made from the pane id,
  // as in "pane-3".
  a.conversation_id = "conv-9";
  EXPECT_EQ(build_session_info(p, std::string("me@example.com"), 500).run_id, "conv-9");
  // Here the current time, 500, is before the start, 1000. The difference is held at 0.
  EXPECT_EQ(build_session_info(p, std::string("me@example.com"), 500).run_time, 0u);  // never negative
}


TEST(SessionCard, InfoOfATerminalSession) {
  Pane p = pane_with(4);
  p.blocks.push_back(block(0, "make all", shell::BlockState::Succeeded));
  p.blocks.push_back(block(1, "make test", shell::BlockState::Running));
  const SessionInfo info = build_session_info(p, std::string("me@example.com"), 0);
  // With no pane name a general title is used. The first command stands in for the first input,
  // and the count of 2 includes the command still running.
  EXPECT_EQ(info.title, "Terminal session");
  EXPECT_EQ(info.first_input, "make all");
  EXPECT_EQ(info.commands_run, 2u);
  EXPECT_FALSE(info.model);
  EXPECT_STREQ(session_status_chip(info).text, "Command running");
  EXPECT_EQ(info.started_by, "me@example.com");
  // Without blocks there is no first input and the chip falls back to idle, while the new pane
  // name replaces the general title.
  p.blocks.clear();
  p.name = "server";
  const SessionInfo idle = build_session_info(p, std::nullopt, 0);
  EXPECT_EQ(idle.title, "server");
  EXPECT_FALSE(idle.first_input);
  EXPECT_STREQ(session_status_chip(idle).text, "Idle");
  EXPECT_TRUE(session_status_chip(idle).check);
}

}  // namespace
}  // namespace drav::app
