/*
 * Runs the plan approval tool against a scripted fake pane and checks the text it returns, the
 * plan mode flag and the events it sends. A shared helper turns plan mode on, lets the pane
 * answer, and closes the channel before it copies the events out. Expected texts are spelled out
 * in full, so new wording in the tool has to be matched here. The last test calls the
 * answer-reading functions directly, without a pane.
 */
#include "agent/relay_client/tools/plan_approval.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/fake_pane.h"

namespace {

using namespace drav;
using namespace drav::relay;
using drav::test::QuestionStep;

// The bytes E2 80 94 are a UTF-8 em dash. The space after them matters: a hex escape takes in
// every hex digit that follows, and the `c` of `carry` is one.
constexpr const char* kApprove = "Approve \xE2\x80\x94 carry it out";
const std::string kKeep =
    "<the user wants to keep planning. Stay in plan mode, revise the plan, and call exit_plan_mode again.>";
std::string approved(const std::string& choice) {
  return "<the user approved the plan (" + choice +
         "). Plan mode is OFF \xE2\x80\x94 carry it out now, without asking again.>";
}

// What one run leaves behind. The helper sets the flag before the call, so `plan_mode_on` being
// false means the tool cleared it.
struct PlanRun {
  std::string text;
  bool plan_mode_on = true;
  std::vector<drav::test::SeenEvent> seen;
  std::size_t count(const std::string& name) const {
    return static_cast<std::size_t>(std::count_if(seen.begin(), seen.end(), [&](const auto& s) { return s.name == name; }));
  }
};

PlanRun run_plan(std::optional<QuestionStep> step, bool tools, bool hands_off = false,
             const ToolArgs& args = ToolArgs{{"title", "Move to SQLite"}, {"markdown", "1. do it"}}) {
  auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
  PlanRun r;
  {
    drav::test::FakePane pane(std::move(rx));
    if (step) pane.script_questions({*step});
    ToolRunState state;
    state.sender = std::move(tx);
    state.ctx.harness.tools = tools;
    state.ctx.plan_mode->store(1);
    if (hands_off) state.ctx.hands_off->store(1);
    r.text = tool_plan_approval(state, args);
    r.plan_mode_on = agent::flag_set(state.ctx.plan_mode);
    // Drops the state's sender so that the channel can close, which the wait below depends on. The
    // events are copied after that, when no more can arrive.
    state.sender = {};
    EXPECT_TRUE(pane.wait_until_closed());
    r.seen = pane.seen();
  }
  return r;
}

TEST(PlanApproval, AnswersWithTheToolsSwitchOnAndOff) {
  struct Case {
    const char* label;
    std::string answer;
    std::string text;
    bool approves;
  };
  // Answers are trimmed before they are quoted: the padded note comes back as `keep the old table`
  // after an empty line. Words after `Keep planning` do not turn it into feedback, and a blank
  // answer counts as more planning, not as consent.
  const Case cases[] = {
      {"approve label", kApprove, approved(kApprove), true},
      {"approve with a note", std::string(kApprove) + "\n\n  keep the old table  ",
       approved(kApprove) + "\n\nkeep the old table", true},
      {"keep planning and more words", "Keep planning, it misses the tests", kKeep, false},
      {"empty answer keeps planning", "   ", kKeep, false},
      {"free text is feedback", "  use Postgres instead ",
       "<the user did NOT approve the plan. Their feedback: \"use Postgres instead\". Stay in plan mode, revise the "
       "plan to address it, and call exit_plan_mode again with the revised plan.>",
       false},
      {"plan mode turned off on the card", "Left plan mode without deciding on this plan",
       "<the user turned plan mode OFF without deciding on this plan. They did NOT approve it \xE2\x80\x94 do not "
       "assume it was accepted. The approval gate is gone, so you may change things again; ask what they want to do "
       "next, or continue with what they last asked for.>",
       false},
  };
  for (bool tools : {true, false})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (tools ? " (tools on)" : " (tools off)"));
      PlanRun r = run_plan(QuestionStep{c.answer, false}, tools);
      EXPECT_EQ(r.text, c.text);
      EXPECT_EQ(r.plan_mode_on, !c.approves);
      EXPECT_EQ(r.count("PlanModeChanged"), c.approves ? 1u : 0u);
      ASSERT_EQ(r.count("QuestionAsked"), 1u);
      // Stops the test before `seen[1]` is read from a shorter list. The indexes also pin the
      // order: plan first, question second.
      ASSERT_GE(r.seen.size(), 2u);
      EXPECT_EQ(r.seen[0].name, "PlanWritten");
      EXPECT_EQ(r.seen[0].title, "Move to SQLite");
      EXPECT_EQ(r.seen[0].count, 1u) << "the plan is put up for a decision";
      EXPECT_EQ(r.seen[1].text, "Ready to go ahead with \"Move to SQLite\"? The plan is in the side panel.");
      EXPECT_EQ(r.seen[1].options, (std::vector<std::string>{kApprove, "Keep planning"}));
    }
}

TEST(PlanApproval, DroppedQuestionLeavesPlanModeOn) {
  // An absent answer is not an empty one: nobody chose, so the text differs from the keep-planning
  // reply.
  PlanRun r = run_plan(QuestionStep{std::nullopt, false}, true);
  EXPECT_EQ(r.text,
            "<nobody answered \xE2\x80\x94 the turn was superseded, stopped or closed. Plan mode is STILL ON: nothing "
            "may change until a plan is approved or the user turns it off themselves.>");
  EXPECT_TRUE(r.plan_mode_on);
  EXPECT_EQ(r.count("PlanModeChanged"), 0u);
}

TEST(PlanApproval, HandsOffApprovesWithoutAsking) {
  PlanRun r = run_plan(std::nullopt, true, true, ToolArgs{{"title", 7}});
  EXPECT_EQ(r.text,
            "<running hands-off, so the plan is auto-approved. Plan mode is OFF \xE2\x80\x94 carry it out now.>");
  EXPECT_FALSE(r.plan_mode_on);
  EXPECT_EQ(r.count("QuestionAsked"), 0u);
  ASSERT_EQ(r.count("PlanModeChanged"), 1u);
  EXPECT_EQ(r.seen.front().title, "Plan") << "a title that is not a string falls back";
}

// Free text counts as feedback only when the second argument is true, and then it is trimmed. The
// approve label still gives nothing with blanks around it, while `Keep plannin`, one letter short
// of the other label, is feedback.
TEST(PlanApproval, FeedbackNeedsStrictReading) {
  EXPECT_EQ(plan_answer_feedback("use Postgres", false), std::nullopt);
  EXPECT_EQ(plan_answer_feedback(" use Postgres ", true), std::optional<std::string>("use Postgres"));
  EXPECT_EQ(plan_answer_feedback(std::string(" ") + kApprove + " ", true), std::nullopt);
  EXPECT_EQ(plan_answer_feedback("Keep plannin", true), std::optional<std::string>("Keep plannin"));
  // Only blanks follow the label, so no note is appended and the whole string, line breaks
  // included, is shown as the choice.
  EXPECT_EQ(plan_approved_text(std::string(kApprove) + "\n\n   "), approved(std::string(kApprove) + "\n\n   "));
}

}  // namespace
