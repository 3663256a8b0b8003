// The answers orchestrating agents get for their pane requests.
#include "app/services/pane_requests.h"

#include <gtest/gtest.h>

namespace drav::app {
namespace {

using K = PaneRequestKind;

// Fills only the name, the pane and the two flags that the previous-run answers depend on. Both
// flags are bools and easy to swap: `restored` comes first.
agent::OrchestrationWorker worker(std::uint64_t pane, bool restored, bool previous, std::string name = "w") {
  agent::OrchestrationWorker w;
  w.name = std::move(name);
  w.pane_id = pane;
  w.restored = restored;
  w.previous_session = previous;
  return w;
}

TEST(PaneRequests, SubstitutionsFollowAtMostFiveHops) {
  std::map<std::uint64_t, std::uint64_t> subs{{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}};
  // From 1 the walk passes 2, 3, 4 and 5 and stops at 6 after five hops, although 6 maps on to 7.
  // From 3, four hops reach 7, which has no entry. The flag tells whether a hop was taken, so pane
  // 9 comes back unchanged with false.
  EXPECT_EQ(resolve_worker_target(subs, 1), (ResolvedTarget{6, true}));
  EXPECT_EQ(resolve_worker_target(subs, 3), (ResolvedTarget{7, true}));
  EXPECT_EQ(resolve_worker_target(subs, 9), (ResolvedTarget{9, false}));
  // A cycle has no end of its own, so the hop limit stops it: 2, 1, 2, 1, 2.
  std::map<std::uint64_t, std::uint64_t> loop{{1, 2}, {2, 1}};
  EXPECT_EQ(resolve_worker_target(loop, 1), (ResolvedTarget{2, true}));
}

TEST(PaneRequests, PreviousRunWorkers) {
  // Either flag alone marks a worker as gone: pane 4 has `restored`, pane 5 has
  // `previous_session`. Pane 6 has an old record and a live one.
  const std::vector<agent::OrchestrationWorker> records{worker(4, true, false, "lint"), worker(5, false, true, "docs"),
                                                        worker(6, true, false, "old"), worker(6, false, false, "new")};
  auto read = previous_run_answer(records, 4, K::ReadAgent);
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->starts_with("status: DETACHED\n\"lint\" ran in a PREVIOUS session and is not running \u2014 Drav"));
  EXPECT_TRUE(read->ends_with("spawn a fresh worker if the task still needs doing."));
  EXPECT_EQ(previous_run_answer(records, 5, K::ReadPane)->substr(0, 16), "status: DETACHED");
  // The request kind picks the wording: reads get a DETACHED status, sends are told that nothing
  // was delivered.
  auto send = previous_run_answer(records, 5, K::MessageAgent);
  ASSERT_TRUE(send);
  EXPECT_TRUE(send->starts_with("NOT delivered \u2014 \"docs\" ran in a PREVIOUS session and is not running. Nothing"));
  EXPECT_TRUE(previous_run_answer(records, 5, K::SendToPane)->starts_with("NOT delivered"));
  EXPECT_FALSE(previous_run_answer(records, 6, K::ReadAgent));  // a live record wins
  // An unknown pane gives no answer either, so an empty result does not prove that the worker is
  // live.
  EXPECT_FALSE(previous_run_answer(records, 7, K::ReadAgent));
}

TEST(PaneRequests, AnswerTexts) {
  EXPECT_EQ(pane_not_found_answer(K::SendToPane, 9), "Pane 9 not found.");
  EXPECT_EQ(pane_not_found_answer(K::ReadPane, 9), "Pane 9 not found.");
  EXPECT_EQ(pane_not_found_answer(K::MessageAgent, 9), "Worker pane 9 not found.");
  EXPECT_EQ(pane_not_found_answer(K::ReadAgent, 9), "Worker pane 9 not found.");
  EXPECT_EQ(open_pane_answer(3, std::nullopt), "Opened background pane id 3.");
  // An empty command counts as no command, so no empty pair of backquotes is printed.
  EXPECT_EQ(open_pane_answer(3, ""), "Opened background pane id 3.");
  EXPECT_EQ(open_pane_answer(3, "make"), "Opened background pane id 3 running `make`.");
  EXPECT_EQ(ran_in_pane_answer("ls", 2), "ran `ls` in pane 2");
  EXPECT_EQ(sent_to_interactive_answer(2), "sent to pane 2 (interactive agent)");
  EXPECT_EQ(spawned_worker_answer(7, "auto"),
            "Spawned background worker agent (pane id 7, model auto). Poll it with read_agent(7).");
  EXPECT_EQ(spawned_worker_answer(8, "auto"),
            "Spawned background worker agent (pane id 8, model auto). Poll it with read_agent(8).");
  EXPECT_TRUE(with_substitution_prefix("x").starts_with("(WORKER SUBSTITUTED: the original CLI harness failed"));
  EXPECT_TRUE(with_substitution_prefix("x").ends_with("roll-up entry.) x"));
}

TEST(PaneRequests, MessageRefusals) {
  pane::Pane term;
  term.id = 4;
  EXPECT_EQ(message_refusal(term, "hi"), "Pane 4 is not a Drav-agent worker.");
  pane::Pane p;
  p.id = 5;
  p.agent = agent::AgentSession::make("/", std::nullopt, 5);
  p.agent->turn_running = true;
  EXPECT_EQ(message_refusal(p, "hi"),
            "NOT delivered \u2014 pane 5's worker is still RUNNING. Poll read_agent(5) until it reports IDLE, then "
            "resend this message.");
  p.agent->turn_running = false;
  // Blank text is refused even when the worker is idle; no refusal at all (nullopt) means the
  // message may go out.
  EXPECT_EQ(message_refusal(p, "  \n\t"), "NOT delivered \u2014 the message for pane 5 was empty.");
  EXPECT_EQ(message_refusal(p, "go"), std::nullopt);
  EXPECT_EQ(message_sent_answer(5), "Sent to worker in pane 5.");
}

TEST(PaneRequests, InteractiveSendIsOnePasteAndACarriageReturn) {
  // The carriage return stays outside the paste markers; inside them the program would take it as
  // pasted text, not as Enter.
  EXPECT_EQ(interactive_send_bytes("ls", true), "\x1b[200~ls\x1b[201~\r");
  EXPECT_EQ(interactive_send_bytes("ls", false), "ls\r");
  // The ESC byte is dropped from the text, so an end marker inside the message cannot close the
  // paste early; its remaining characters arrive as plain text.
  EXPECT_EQ(interactive_send_bytes("a\x1b[201~b", true), "\x1b[200~a[201~b\x1b[201~\r");
}

TEST(PaneRequests, StatusIsClippedToTheLastCharacters) {
  std::string screen(1000, 'a');
  screen += std::string(4000, 'b');
  EXPECT_EQ(clip_pane_status(screen), "\u2026[earlier output omitted]\n" + std::string(4000, 'b'));
  // Blanks are trimmed before the length is measured: 4003 characters shrink to 4000 and need no
  // omission marker.
  EXPECT_EQ(clip_pane_status("  " + std::string(4000, 'c') + "\n"), std::string(4000, 'c'));
  std::string wide;
  for (int i = 0; i < 4001; ++i) wide += "\xc3\xa9";
  // The limit counts characters, not bytes: 4001 two-byte characters lose exactly one, which is
  // two bytes, and none is cut in half.
  EXPECT_EQ(clip_pane_status(wide), "\u2026[earlier output omitted]\n" + wide.substr(2));

  pane::Pane p;
  for (int i = 0; i < 4; ++i) {
    shell::CommandBlock b;
    b.command = "cmd" + std::to_string(i);
    b.output = "out" + std::to_string(i);
    p.blocks.push_back(b);
  }
  // Four blocks go in and the last three come out, oldest first, with no newline at the end.
  EXPECT_EQ(terminal_pane_status(p), "$ cmd1\nout1\n$ cmd2\nout2\n$ cmd3\nout3");
}

}  // namespace
}  // namespace drav::app
