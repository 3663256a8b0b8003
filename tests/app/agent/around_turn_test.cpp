/*
 * Tests what happens to a session around a turn: plan approval, permissions, checkpoints, hand-off
 * to the cloud, notices, skill cards and the starting of worker sessions. No relay is used, since
 * a hook in place of the turn spawner keeps each turn's sending end. Most tests put items and
 * flags into the session by hand, call one method, and read the resulting items, notices and
 * switches. Several hooks point at objects inside a test, so they must be cleared before those
 * objects go away.
 */
#include "agent/around_turn.h"

#include <gtest/gtest.h>

#include <thread>

#include "agent/saved/checkpoint.h"
#include "agent/session/turn_spawn.h"
#include "drav/core/utf8.h"
#include "settings/settings_store.h"
#include "support/support_log_capture.h"
#include "support/temp_home.h"

namespace drav::agent {
namespace {

// Turns that a test holds open instead of a relay.
class Held {
 public:
  Held() {
    // The request is ignored and the sender is kept, so a turn stays running for as long as this
    // object lives. The hook captures this, which is why the destructor clears it.
    set_turn_spawner_for_tests([this](relay::TurnRequest) {
      auto [tx, rx] = core::make_channel<AgentEvent>(std::nullopt);
      senders.push_back(std::move(tx));
      return std::move(rx);
    });
  }
  ~Held() { set_turn_spawner_for_tests({}); }
  // One entry for each turn started, so its size tells how many turns a test caused.
  std::vector<EventSender> senders;
};

std::vector<std::string> notices(const AgentSession& s) {
  std::vector<std::string> out;
  for (const auto& i : s.items)
    if (i.is_notice()) out.emplace_back(i.plain_text());
  return out;
}
// Counts notices whose whole text matches; one that merely contains it does not count.
std::size_t count(const std::vector<std::string>& v, std::string_view text) {
  return static_cast<std::size_t>(std::count(v.begin(), v.end(), std::string(text)));
}
// The newest user message, or an empty string when there is none. Routing tests use it to see
// whether a reply was sent on as a message.
std::string last_user(const AgentSession& s) {
  for (auto it = s.items.rbegin(); it != s.items.rend(); ++it)
    if (it->is_user()) return std::string(it->plain_text());
  return {};
}

class AroundTurn : public test::TempHomeTest {
 protected:
  AgentSession session() {
    auto s = AgentSession::make(home(), std::nullopt, 1);
    s.relay_state = 1;  // no relay probe thread
    return s;
  }
  // A finished planning turn: the user's message, then the agent's answer.
  static void planning_turn(AgentSession& s, std::string answer) {
    s.plan_flag->store(1);
    s.items.push_back(ChatItem::user("Plan the thing"));
    chat::Assistant a;
    a.text = std::move(answer);
    a.done = true;
    s.items.push_back(ChatItem(std::in_place_index<kAssistant>, std::move(a)));
  }
  // Answers the open question and then polls for that answer, so its effects are visible when this
  // returns.
  static void answer_plan(AgentSession& s, std::string reply) {
    s.answer_pending(std::move(reply));
    s.poll_plan_question();
  }
  // A member of the fixture, so the hook is in place before a test can make a session that sends
  // something.
  Held held;
};

// Builds the given number of bullet lines and pads with x up to the wanted length. Each bullet is
// 16 characters, so lines(3, 200) is 48 characters of bullets and 152 x's on a line that is not
// structured.
std::string lines(int structured, std::size_t total_chars) {
  std::string s;
  for (int i = 0; i < structured; ++i) s += "- step number " + std::to_string(i) + "\n";
  while (s.size() < total_chars) s += 'x';
  return s;
}

TEST(ComposePlan, StructureAndLengthDecide) {
  struct Case {
    std::vector<std::string> texts, steps;
    std::optional<std::string> doc;
  };
  // These sit on either side of both limits. Three structured lines and 200 characters make a
  // plan; 500 characters with two lines do not, and neither do 199 with three.
  const std::string two500 = lines(2, 500), three200 = lines(3, 200), three199 = lines(3, 199);
  // The limits apply only when there are no explicit steps. Steps are enough by themselves: they
  // are trimmed, numbered and put under a heading, after the texts that are not blank.
  const Case cases[] = {
      {{two500}, {}, std::nullopt},
      {{three200}, {}, three200},
      {{three199}, {}, std::nullopt},
      {{"  ", ""}, {"a ", " b"}, "## Steps\n\n1. a\n2. b"},
      {{" Intro ", "", "More"}, {"x"}, "Intro\n\nMore\n\n## Steps\n\n1. x"},
  };
  for (const auto& c : cases) EXPECT_EQ(compose_plan_markdown(c.texts, c.steps), c.doc);
}

TEST(ComposePlan, StructuredLineForms) {
  struct Case {
    std::string text;
    std::size_t n;
  };
  // A numbered line may have one to three digits before its dot or bracket, so "1234." is plain
  // text. Markers need a space after them, except the bold one. Indentation is ignored.
  const Case cases[] = {
      {"# a\n- b\n* c\n\xE2\x80\xA2 d\n**e**\n1. f\n12) g\n123. h", 8},
      {"1234. no\n-no\n*no\n1.no\nplain", 0},
      {"   ## indented\t", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(count_structured_lines(c.text), c.n) << c.text;
}

TEST(PlanTitle, Table) {
  const std::string hundred(100, 'a');
  std::string multibyte;
  for (int i = 0; i < 100; ++i) multibyte += "\xC3\xA9";
  struct Case {
    std::string doc, title;
  };
  // Only the first line that is not blank can give a title; a heading further down is not looked
  // for. Bold marks come off before the closing colons, so "**Bold: heading**::" keeps its last
  // two stars, while "**Bold: heading:**" loses both the stars and the colon.
  const Case cases[] = {
      {"\n\n## Goal:\nbody", "Goal"},
      {"**Refactor**\n", "Refactor"},
      {"Just prose here\n# Later", "Proposed plan"},
      {"#   \nx", "Proposed plan"},
      {"   \n\n", "Proposed plan"},
      {"# " + hundred, std::string(80, 'a')},
      {"# " + multibyte, std::string(core::truncate_chars(multibyte, 80))},
      {"### **Bold: heading**::", "Bold: heading**"},
      {"### **Bold: heading:**", "Bold: heading"},
  };
  for (const auto& c : cases) EXPECT_EQ(plan_title(c.doc), c.title) << c.doc;
  // The limit of 80 counts characters, which for these two-byte letters is 160 bytes.
  EXPECT_EQ(core::char_count(plan_title("# " + multibyte)), 80u);
}

// An offer belongs to the user message that led to the plan, which is how a repeated call is
// recognised.
TEST_F(AroundTurn, PlanModeOffersOnceAndNotForTheUsersOwnLastMessage) {
  auto s = session();
  planning_turn(s, lines(3, 240));
  s.offer_plan_approval();
  ASSERT_TRUE(s.plan);
  // Status 0 is a plan still waiting for a decision. The tests below get 1 after an approval and 3
  // after a refusal or a request for changes.
  EXPECT_EQ(s.plan->status, 0);
  auto* q = s.items.back().as<chat::Question>();
  ASSERT_NE(q, nullptr);
  // The answer opens with a bullet and has no heading, so the title falls back to "Proposed plan".
  EXPECT_EQ(q->question, "Ready to go ahead with \"Proposed plan\"? The plan is in the side panel.");
  EXPECT_EQ(q->options, (std::vector<std::string>{"Approve \xE2\x80\x94 carry it out", "Keep planning"}));
  // The same plan for the same message: no second question.
  answer_plan(s, "Keep planning");
  EXPECT_EQ(s.plan->status, 3);
  const auto n = s.items.size();
  s.offer_plan_approval();
  EXPECT_EQ(s.items.size(), n);
  // A plan read from a file is offered again.
  s.plan->file = "/tmp/plan.md";
  s.offer_plan_approval();
  EXPECT_EQ(s.items.size(), n + 1);

  auto t = session();
  planning_turn(t, lines(3, 240));
  // With the user's own message last there is no finished answer after it, so there is nothing to
  // offer.
  t.items.push_back(ChatItem::user("another"));
  t.offer_plan_approval();
  EXPECT_FALSE(t.plan);
}

TEST_F(AroundTurn, PlanModeRepliesRouteByTheirText) {
  struct Case {
    std::string reply;
    bool plan_mode_after;
    std::string sent;  // the next user message, empty when nothing was sent
    std::uint8_t status;
  };
  // A reply that starts with "Approve" approves. The match respects case, so "approve" is treated
  // as feedback and sent to the agent as an ordinary message. "Keep planning" and the leave
  // sentence send nothing.
  const Case cases[] = {
      {"Approve now", false, "Approved \xE2\x80\x94 carry out the plan above.", 1},
      {"approve", true, "approve", 3},
      {"Keep planning", true, "", 3},
      {std::string(kLeavePlanAnswer), true, "", 0},
      {"Use a queue instead", true, "Use a queue instead", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    auto s = session();
    planning_turn(s, lines(3, 240));
    s.offer_plan_approval();
    answer_plan(s, c.reply);
    EXPECT_EQ(flag_set(s.plan_flag), c.plan_mode_after);
    // When nothing was sent, the newest user message is still the one from planning_turn.
    EXPECT_EQ(last_user(s), c.sent.empty() ? "Plan the thing" : c.sent);
    EXPECT_EQ(s.plan->status, c.status);
  }
}

TEST_F(AroundTurn, PlanModeEditedPlanTravelsWithTheApproval) {
  auto s = session();
  planning_turn(s, lines(3, 240));
  s.offer_plan_approval();
  // Stands in for an edit in the side panel. The agent knows only its own version, so the edited
  // text has to travel in full with the approval.
  s.plan->markdown = "# Mine\n- only this";
  s.plan->edited = true;
  answer_plan(s, "Approve \xE2\x80\x94 carry it out");
  EXPECT_EQ(last_user(s), "Approved \xE2\x80\x94 carry out the plan above.\n\nThe user edited the plan before approving "
                          "it. Carry out THIS version:\n\n# Mine\n- only this");
  // Cleared once the edited text has gone out.
  EXPECT_FALSE(s.plan->edited);
  EXPECT_EQ(count(notices(s), "Plan mode OFF \xE2\x80\x94 carrying out the approved plan."), 1u);
}

TEST_F(AroundTurn, PlanModeLeavingAnswersThePendingQuestion) {
  auto s = session();
  planning_turn(s, lines(3, 240));
  s.offer_plan_approval();
  // Leaving the mode must also settle the open question, or it would go on waiting for a reply
  // that no longer matters.
  s.leave_plan_mode(false);
  // Item 0 is the user's message, 1 the plan and 2 the question.
  auto* q = s.items[2].as<chat::Question>();
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->answer, std::string(kLeavePlanAnswer));
  EXPECT_EQ(s.plan->status, 3);
  s.poll_plan_question();
  EXPECT_EQ(last_user(s), "Plan the thing");  // the leave sentence sends nothing
  const std::string off = "Plan mode OFF \xE2\x80\x94 you turned it off. Drav can change files and run commands again "
                          "(approvals still apply).";
  s.leave_plan_mode(false);  // already off
  EXPECT_EQ(count(notices(s), off), 1u);
}

TEST_F(AroundTurn, PlanModeCarryOutLocallyOrInTheCloud) {
  auto local = session();
  // The heading and two bullets are three structured lines, and the x's bring the text to 239
  // characters, past the limit of 200.
  planning_turn(local, "# Build it\n- a\n- b\n" + std::string(220, 'x'));
  local.offer_plan_approval();
  // As the results here and in the next test show, the first number picks this computer (1) or the
  // cloud (0), and the second picks panes (1) or agents (0). The name replaces the session's
  // model.
  local.orchestration = {true, 1, 1, std::string("gpt-x")};
  answer_plan(local, "Approve");
  EXPECT_TRUE(local.orchestrate_with_panes);
  EXPECT_FALSE(local.orchestrate_with_agents);
  EXPECT_EQ(local.model, "gpt-x");
  // The heading appears twice because the plan's title is written above the document, which begins
  // with that same heading.
  EXPECT_TRUE(last_user(local).starts_with("Approved \xE2\x80\x94 carry out this plan with a team of agents. Split it "
                                           "into independent streams, start a worker for each, and coordinate them "
                                           "to the end:\n\n# Build it\n\n# Build it\n- a"));
  EXPECT_EQ(local.plan->status, 1);

  auto cloud = session();
  planning_turn(cloud, lines(3, 240));
  cloud.offer_plan_approval();
  cloud.orchestration = {true, 0, 0, std::nullopt};
  // A half-typed draft must survive the hand-off, although the approval sends work out in the
  // user's name.
  cloud.input_text = "half-typ";
  answer_plan(cloud, "Approve");
  EXPECT_EQ(cloud.input_text, "half-typ");
  EXPECT_EQ(cloud.cloud_task_requests, 1u);
  EXPECT_FALSE(flag_set(cloud.plan_flag));
}

// The agent's own plan-approval question has no plan channel: with the panel's switch on, the
// approval carries the plan out at once and nothing goes back to the waiting tool.
TEST_F(AroundTurn, PlanModeOrchestratedApprovalOfTheAgentsQuestion) {
  auto s = session();
  planning_turn(s, "done planning");
  // "done planning" is too short to count as a plan, so the plan is set directly.
  s.set_plan("Build it", "# Build it\n- a\n- b", "Plan the thing", 0);
  auto [tx, rx] = core::make_channel<std::string>(std::size_t{1});
  s.question_reply = std::move(tx);
  s.pending_question = "Approve this plan?";
  s.orchestration = {true, 1, 0, std::nullopt};
  s.answer_pending("Approve");
  EXPECT_TRUE(s.orchestrate_with_agents);
  EXPECT_FALSE(s.orchestrate_with_panes);
  EXPECT_TRUE(last_user(s).starts_with("Approved \xE2\x80\x94 carry out this plan with a team of agents."));
  EXPECT_EQ(s.plan->status, 1);
  EXPECT_FALSE(flag_set(s.plan_flag));
  auto got = rx.try_recv();
  // The sender was dropped without a message, so the receiver reports Disconnected. Merely Empty
  // would mean the tool is still left waiting.
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), core::TryRecvError::Disconnected);
}

TEST_F(AroundTurn, ApprovalsAlwaysAllowSwitchesOnceAndConnectorsNothing) {
  auto s = session();
  const std::string edits = "File edits in this conversation will no longer ask for approval. Type /always-ask to be "
                            "asked again.";
  // Kind 2 turns on automatic approval of edits and kind 1 that of commands. Kind 3 turns on
  // neither and adds no notice, and a repeated kind does not announce itself again.
  permission_kind_label(s, 2);
  permission_kind_label(s, 2);
  permission_kind_label(s, 3);
  EXPECT_TRUE(s.auto_approve_edits);
  EXPECT_FALSE(s.auto_approve_commands);
  EXPECT_EQ(count(notices(s), edits), 1u);
  EXPECT_EQ(notices(s).size(), 1u);
  permission_kind_label(s, 1);
  EXPECT_TRUE(s.auto_approve_commands);
  EXPECT_EQ(notices(s).back(), "Commands and background processes in this conversation will no longer ask for "
                               "approval. Type /always-ask to be asked again.");
}

TEST_F(AroundTurn, AlwaysAskTable) {
  const std::string aplus = " A\xE2\x81\xBA (autonomous mode) is still on and approves every step \xE2\x80\x94 click "
                            "A\xE2\x81\xBA by the input to turn it off.";
  struct Case {
    bool edits, commands, autonomous;
    std::string text;
  };
  // The sentence names only the approvals that had been switched off. Autonomous mode is left as
  // it was, and its reminder is added just when the mode is on.
  const Case cases[] = {
      {true, true, false, "Drav will ask before file edits and commands again in this conversation."},
      {true, false, false, "Drav will ask before file edits again in this conversation."},
      {false, true, false, "Drav will ask before commands again in this conversation."},
      {false, false, true, "This conversation already asks before file edits and commands." + aplus},
  };
  for (const auto& c : cases) {
    auto s = session();
    s.auto_approve_edits = c.edits;
    s.auto_approve_commands = c.commands;
    s.autonomous = c.autonomous;
    s.always_ask();
    EXPECT_FALSE(s.auto_approve_edits || s.auto_approve_commands);
    EXPECT_TRUE(s.autonomous == c.autonomous);
    EXPECT_EQ(notices(s), std::vector<std::string>{c.text});
  }
}

TEST_F(AroundTurn, ApprovalsAnsweredOnTheDesktopOrThePhone) {
  auto s = session();
  auto [tx, rx] = core::make_channel<relay::ApprovalReply>(std::size_t{1});
  s.push_item(ChatItem(std::in_place_index<kApproval>, chat::Approval{"rm x", "command", {}, {}}));
  PendingApproval p;
  p.reply = std::move(tx);
  // The index of the approval card among the items, through which the decision is written back to
  // the card.
  p.item = 0;
  s.pending_approval = std::move(p);
  s.apply_phone_approval(relay::ApprovalReply::Deny, 0);
  // The decision goes three ways: to the waiting tool through the channel, to the card, and into a
  // notice that says it came from the phone.
  EXPECT_EQ(rx.try_recv().value(), relay::ApprovalReply::Deny);
  EXPECT_EQ(s.items[0].as<chat::Approval>()->decided, false);
  EXPECT_EQ(notices(s), std::vector<std::string>{"\xE2\x9D\x8C Denied from your phone."});
  s.apply_phone_approval(relay::ApprovalReply::ApproveOnce, 1);  // nothing pending: nothing happens
  EXPECT_EQ(notices(s).size(), 1u);
  // Nothing is pending for this one. It adds a card that is already decided, with kind 6 shown as
  // "outside".
  approval_kind_label(s, "edit a.txt", 6, true);
  auto* a = s.items.back().as<chat::Approval>();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->kind, "outside");
  EXPECT_EQ(a->decided, true);
}

TEST_F(AroundTurn, SideJobsCheckpointSpacing) {
  core::ManualClock clock;
  AroundTurnTimings t;
  t.clock = &clock;
  // The timings keep a pointer to the clock on this test's stack, so they are reset at the end of
  // the test.
  set_around_turn_timings(t);
  struct Case {
    std::chrono::seconds gap;
    int writes;
  };
  settings::commit_settings([] {
    auto d = *settings::settings_snapshot();
    d.harness.log = "off";
    return d;
  }());
  // A new session writes its first checkpoint at once. A second one after 3 seconds is held back,
  // and one after 5 seconds is written.
  for (const Case c : {Case{std::chrono::seconds(3), 1}, Case{std::chrono::seconds(5), 2}}) {
    auto s = session();
    s.items.push_back(ChatItem::user("long turn"));
    s.history.resize(1);
    s.history[0].role = "user";
    s.history[0].content = "long turn";
    s.turn_running = true;
    s.checkpoint_during_turn();
    ASSERT_TRUE(s.conversation_file);
    // Checkpoints are written in the background, so the file can be relied on only after this
    // wait.
    flush_checkpoints(std::chrono::seconds(5));
    const auto ckpt = checkpoint_path_for(*s.conversation_file);
    ASSERT_TRUE(std::filesystem::exists(ckpt));
    // Removing the first file makes a second write visible: the file exists again only if one took
    // place.
    std::filesystem::remove(ckpt);
    clock.advance(c.gap);
    s.checkpoint_during_turn();
    flush_checkpoints(std::chrono::seconds(5));
    EXPECT_EQ(std::filesystem::exists(ckpt), c.writes == 2) << c.gap.count();
  }
  // With the harness log on the journal keeps the messages but not the transcript: the
  // checkpoint still carries what the turn has streamed since the last save.
  settings::commit_settings([] {
    auto d = *settings::settings_snapshot();
    d.harness.log = "Live";
    return d;
  }());
  auto s = session();
  s.items.push_back(ChatItem::user("logged"));
  s.history.resize(1);
  s.turn_running = true;
  // Saved before the answer is added, so the streamed text can reach the disk only through the
  // checkpoint.
  s.save_conversation();
  chat::Assistant streamed;
  streamed.text = "half an answer";
  s.items.push_back(ChatItem(std::in_place_index<kAssistant>, std::move(streamed)));
  // 10 seconds is beyond the spacing shown above, so the call below is due to write.
  clock.advance(std::chrono::seconds(10));
  s.checkpoint_during_turn();
  flush_checkpoints(std::chrono::seconds(5));
  auto ckpt = read_checkpoint(*s.conversation_file);
  ASSERT_TRUE(ckpt);
  ASSERT_EQ(ckpt->convo.items.size(), 2u);
  const auto* a = ckpt->convo.items[1].as<chat::Assistant>();
  ASSERT_NE(a, nullptr);
  // The answer was not marked done; unfinished text is kept all the same.
  EXPECT_EQ(a->text, "half an answer");
  set_around_turn_timings({});
}

TEST_F(AroundTurn, SideJobsTakeBackStartsOnce) {
  int started = 0;
  set_take_back_starter([&](const CloudHandoff&, std::filesystem::path, std::string, bool asked) {
    ++started;
    EXPECT_TRUE(asked);
    // Only the receiving end is returned and nothing polls it between the calls, so the second
    // request finds the first still under way and must not start another.
    return core::make_channel<TakeBackAnswer>(std::size_t{4}).second;
  });
  auto s = session();
  s.take_back_from_cloud(true);  // not held: nothing
  s.handoff = CloudHandoff{"job-1"};
  s.take_back_from_cloud(true);
  s.take_back_from_cloud(true);
  EXPECT_EQ(started, 1);
  // The starter refers to the local counter, so it is removed before that goes out of scope.
  set_take_back_starter({});
}

TEST(SideJobs, TextsAndNotes) {
  // The note has up to two lines: new commits, if there are any, and the extra branch, if one was
  // pushed. With 0 commits and no branch there is no note at all.
  EXPECT_EQ(handoff_return_note(std::pair{3u, std::string("main")}, std::string("42")),
            "3 new commits on origin/main from your phone. Open Review to see them.\nPushed to drav/handoff-42 "
            "\xE2\x80\x94 your branch had moved.");
  EXPECT_EQ(handoff_return_note(std::pair{0u, std::string("main")}, std::nullopt), std::nullopt);
  // For code 14 the first value picks the sentence and the second is added on its own line unless
  // blank. For code 15 the first picks the reason for stopping, and the second tells whether this
  // turn had already changed something.
  EXPECT_EQ(turn_end_text(14, {"2", "  "}), "\xE2\x86\xBB Drav asked the agent to do what it said it would do.");
  EXPECT_EQ(turn_end_text(14, {"", "why"}), "\xE2\x86\xBB Drav sent the agent a note about its answer.\nwhy");
  EXPECT_EQ(turn_end_text(15, {"0", "1"}),
            "\xE2\x9C\x97 Stopped: I said I would act but did not, after two prompts. Some changes were made earlier "
            "in this turn, but the rest is not done or verified. Ask me to try again, or ask what is blocking me.");
  EXPECT_EQ(turn_end_text(15, {"0", "0"}),
            "\xE2\x9C\x97 Stopped: I said I would act but did not, after two prompts, and nothing was changed this "
            "turn. Ask me to try again, or ask what is blocking me.");
  EXPECT_EQ(turn_end_text(15, {"1", "0"}),
            "\xE2\x9C\x97 Stopped: I keep saying I will do this and then not doing it. Nothing was changed this turn. "
            "Tell me to try one specific step, or ask what is blocking me.");
}

TEST_F(AroundTurn, SideJobsHarnessStopNotice) {
  auto s = session();
  relay::notice::NudgeStopped stop;
  // This rung together with changed = true gives the one pairing that the table above leaves out.
  stop.rung = relay::NudgeRung::PromisesPastTheLimit;
  stop.changed = true;
  relay::se::Notice n;
  n.notice = relay::JournalTypedNotice(relay::TypedNotice(stop));
  s.note_harness_event(relay::SessionEvent(n));
  // An ordinary step event must pass without adding a notice.
  s.note_harness_event(relay::SessionEvent(relay::se::StepStart{}));
  EXPECT_EQ(notices(s), std::vector<std::string>{
                            "\xE2\x9C\x97 Stopped: I keep saying I will do this and then not doing it. Some changes "
                            "were made earlier in this turn, but the rest is not done or verified. Tell me to try one "
                            "specific step, or ask what is blocking me."});
}

TEST_F(AroundTurn, SideJobsHarnessNudgeNotice) {
  auto s = session();
  relay::se::CompletionDowngraded promised;
  // The leading spaces are kept in the result: the text is tested for being blank but is not
  // trimmed.
  promised.notice = "  Run the tests before saying they pass.";
  promised.kind = relay::DowngradeKind::Promised;
  s.note_harness_event(relay::SessionEvent(promised));
  relay::se::CompletionDowngraded blank;
  // Nothing but white space, so the notice is the heading alone with no empty second line.
  blank.notice = " \n ";
  s.note_harness_event(relay::SessionEvent(blank));
  EXPECT_EQ(notices(s), (std::vector<std::string>{
                            "\xE2\x86\xBB Drav asked the agent to do what it said it would do.\n  Run the tests "
                            "before saying they pass.",
                            "\xE2\x86\xBB Drav sent the agent a note about its answer."}));
}

TEST_F(AroundTurn, SkillUseOneCardPerSkill) {
  auto s = session();
  note_skill_use(s, "lint");
  // Reset by hand so the next call can show that noting a known skill neither adds a card nor
  // scrolls.
  s.scroll_to_latest = false;
  note_skill_use(s, "lint");
  EXPECT_FALSE(s.scroll_to_latest);
  // A running load card for the same skill is turned into the skill's card and not joined by a
  // second one. The match ignores case, spaces and the leading slash, so " /Review " is found by
  // "review".
  s.push_item(ChatItem(std::in_place_index<kTool>, chat::Tool{"Load skill", " /Review ", ToolStatus::Running, {}, {}}));
  s.scroll_to_latest = false;
  note_skill_use(s, "review");
  note_skill_use(s, "other");
  std::vector<std::pair<std::string, std::string>> cards;
  for (const auto& i : s.items)
    if (auto* t = i.as<chat::Tool>()) cards.emplace_back(t->title, t->detail);
  EXPECT_EQ(cards, (std::vector<std::pair<std::string, std::string>>{
                       {"Using skill", "lint"}, {"Using skill", "review"}, {"Using skill", "other"}}));
  EXPECT_TRUE(s.scroll_to_latest);
}

// Each thread has its own copy that starts out false. Setting it here marks only the test's thread
// as the window's, so the thread started below counts as another one.
thread_local bool t_window = false;
bool window_mark() { return t_window; }

TEST_F(AroundTurn, SkillUseLibraryRunOnTheWindowThreadOrElsewhere) {
  set_window_thread_check(&window_mark);
  t_window = true;
  auto s = session();
  s.offer_library_run(LibraryRun{true, "deploy", {"env"}});
  // On the window's thread the run is kept for the window to take up, where the missing value can
  // still be asked for. Elsewhere that is not possible, so the run ends in a notice.
  EXPECT_TRUE(s.pending_library_run);
  EXPECT_TRUE(notices(s).empty());
  std::thread editor([&] { s.offer_library_run(LibraryRun{true, "deploy", {"env"}}); });
  // The notices are read only after the thread has ended, so the two never touch the session at
  // the same time.
  editor.join();
  EXPECT_EQ(notices(s), std::vector<std::string>{"\xE2\x80\x9C/deploy\xE2\x80\x9D needs a value for env \xE2\x80\x94 "
                                                 "send it as /deploy <env>. Nothing was sent."});
  t_window = false;
  set_window_thread_check(nullptr);
  // The literal is split after \x9C because f is a hex digit too, and the escape would otherwise
  // run on into "fix".
  EXPECT_EQ(library_run_problem_text(LibraryRun{false, "fix it", {}}), "\xE2\x80\x9C" "fix it\xE2\x80\x9D could not run \xE2\x80\x94 try again.");
  EXPECT_EQ(library_run_problem_text(LibraryRun{true, "r", {"a", "b"}}),
            "\xE2\x80\x9C/r\xE2\x80\x9D needs values for a, b \xE2\x80\x94 run it from the prompt picker to fill them "
            "in. Nothing was sent.");
}

class WorkerSession : public test::SupportLogCapture {
 protected:
  test::TempHome home_;
  Held held_;
};

TEST_F(WorkerSession, StartersSwitchesTitlesAndPins) {
  // A prompt of blanks starts no turn and leaves the default title, and a model that is not
  // accepted becomes "auto".
  auto w = start_worker_agent(home_.home(), 2, "retired-model-9", "   ");
  EXPECT_TRUE(w.worker_mark);
  EXPECT_TRUE(w.autonomous);
  EXPECT_EQ(w.title, "Worker");
  EXPECT_EQ(w.model, "auto");
  EXPECT_TRUE(w.items.empty());
  auto o = start_orchestrator_agents(home_.home(), std::string("Do it"), 3);
  EXPECT_TRUE(o.orchestrate_with_agents);
  EXPECT_TRUE(o.autonomous);
  EXPECT_EQ(last_user(o), "Do it");
  // The count is 1 because the worker above had a blank prompt and started nothing.
  EXPECT_EQ(held_.senders.size(), 1u);  // the first turn started with both switches on
  EXPECT_EQ(start_orchestrator(home_.home(), std::nullopt, 4).title, "Orchestrator");
  EXPECT_EQ(start_orchestrator_agents(home_.home(), std::nullopt, 5).title, "Orchestrator (agents)");
  std::size_t retired = 0;
  // This lines() is inherited from the log capture and gives the logged lines; inside this class
  // it hides the helper of the same name that builds plan texts.
  for (const auto& l : lines())
    if (l.find("\"retired_pin\"") != std::string::npos) {
      ++retired;
      EXPECT_NE(l.find("\"worker\""), std::string::npos) << l;
    }
  // Only the worker was given a model pin, so only its fallback is logged.
  EXPECT_EQ(retired, 1u);
}

TEST_F(WorkerSession, NotesRepliesAndSpawnRefusal) {
  auto s = AgentSession::make(home_.home(), std::nullopt, 1);
  chat::Assistant a;
  a.text = std::string(100, 'w');
  s.items.push_back(ChatItem(std::in_place_index<kAssistant>, a));
  // 100 characters are cut to 60 and the ellipsis is added on top of that limit.
  EXPECT_EQ(last_reply_line(s, 60), std::string(60, 'w') + "\xE2\x80\xA6");
  a.text = "one\n\n  two ";
  s.items.push_back(ChatItem(std::in_place_index<kAssistant>, a));
  // An empty answer at the end is passed over, so the reply line still comes from the one before
  // it, with its line breaks and repeated spaces folded into single ones.
  s.items.push_back(ChatItem(std::in_place_index<kAssistant>, chat::Assistant{}));
  EXPECT_EQ(last_reply_line(s, 60), "one two");
  s.note_created_pdf("/", "w1", chat::Pdf{});
  // The note is the last item but one, because one more item follows it.
  EXPECT_EQ(s.items[s.items.size() - 2].as<chat::WorkerNote>()->detail, "Created PDF: /");
  // With no request pending, a refusal does nothing and adds no notice.
  s.reject_spawn_request();
  EXPECT_TRUE(notices(s).empty());
  auto [tx, rx] = core::make_channel<std::optional<std::vector<relay::ProposedWorker>>>(std::size_t{1});
  s.pending_spawn = event::SpawnRequest{"x", {relay::ProposedWorker{}}, std::move(tx)};
  s.reject_spawn_request();
  // The waiting tool reads a refusal as no list at all.
  EXPECT_EQ(rx.try_recv().value(), std::nullopt);
  EXPECT_EQ(notices(s), std::vector<std::string>{"Rejected \xE2\x80\x94 no additional agents will be started."});
  s.turn_running = true;
  // A running session has no state text. Once it is idle, the way the last turn ended supplies the
  // sentence.
  EXPECT_EQ(worker_run_state_text(s), std::nullopt);
  s.turn_running = false;
  s.last_end = TurnEnding{TurnEnding::Stopped, {}};
  EXPECT_EQ(worker_run_state_text(s), "Stopped before finishing.");
}

}  // namespace
}  // namespace drav::agent
