#include "agent/relay_client/tools/plan_approval.h"

#include <chrono>

#include <nlohmann/json.hpp>

#include "drav/core/unicode.h"

namespace drav::relay {
namespace ev = agent::event;

namespace {

bool is_keep_planning(std::string_view a) { return a.size() >= kPlanKeepLabel.size() && a.starts_with(kPlanKeepLabel); }

// "Approve — carry it out", two line feeds, then a note.
std::optional<std::string_view> approval_note(std::string_view a) {
  const std::string prefix = std::string(kPlanApproveLabel) + "\n\n";
  if (!a.starts_with(prefix)) return std::nullopt;
  return a.substr(prefix.size());
}

constexpr std::string_view kKeepPlanningText =
    "<the user wants to keep planning. Stay in plan mode, revise the plan, and call exit_plan_mode again.>";

void leave_plan_mode(ToolRunState& state) {
  if (state.ctx.plan_mode) state.ctx.plan_mode->store(0);
  agent::post_event(state.sender, ev::PlanModeChanged{false});
}

}  // namespace

std::optional<std::string> plan_answer_feedback(std::string_view a, bool strict) {
  if (!strict) return std::nullopt;
  const std::string_view t = core::trim(a);
  if (t == kPlanApproveLabel || approval_note(a) || t == kLeftPlanModeAnswer || is_keep_planning(a) || t.empty())
    return std::nullopt;
  return std::string(t);
}

std::string plan_approved_text(std::string_view a) {
  auto text = [](std::string_view choice) {
    return "<the user approved the plan (" + std::string(choice) +
           "). Plan mode is OFF \xE2\x80\x94 carry it out now, without asking again.>";
  };
  if (auto note = approval_note(a)) {
    const std::string_view rest = core::trim(*note);
    if (!rest.empty()) return text(kPlanApproveLabel) + "\n\n" + std::string(rest);
  }
  return text(a);
}

std::string tool_plan_approval(ToolRunState& state, const ToolArgs& args) {
  const std::string title = text_arg(args, "title", "Plan");
  agent::post_event(state.sender, ev::PlanWritten{title, text_arg(args, "markdown"), true});

  if (state.ctx.autonomous || agent::flag_set(state.ctx.hands_off)) {
    leave_plan_mode(state);
    return "<running hands-off, so the plan is auto-approved. Plan mode is OFF \xE2\x80\x94 carry it out now.>";
  }

  auto [tx, rx] = core::make_channel<std::string>(1);
  agent::post_event(state.sender, ev::QuestionAsked{"Ready to go ahead with \"" + title + "\"? The plan is in the side panel.",
                                       {std::string(kPlanApproveLabel), std::string(kPlanKeepLabel)},
                                       std::move(tx)});
  std::optional<std::string> answer;
  while (true) {
    auto got = rx.recv_timeout(std::chrono::milliseconds(200));
    if (got) {
      answer = std::move(*got);
      break;
    }
    // A stopped turn has nobody left to answer, even while the pane still holds the card.
    if (got.error() == core::RecvTimeoutError::Disconnected || agent::flag_set(state.ctx.cancelled)) break;
  }
  if (!answer)
    return "<nobody answered \xE2\x80\x94 the turn was superseded, stopped or closed. Plan mode is STILL ON: nothing "
           "may change until a plan is approved or the user turns it off themselves.>";

  const std::string& a = *answer;
  // Free text is the person's objection, never an approval: the reading is strict whatever the
  // tools switch says.
  constexpr bool kStrict = true;
  if (is_keep_planning(a)) return std::string(kKeepPlanningText);
  if (kStrict && core::trim(a).empty()) return std::string(kKeepPlanningText);
  if (a == kLeftPlanModeAnswer)
    return "<the user turned plan mode OFF without deciding on this plan. They did NOT approve it \xE2\x80\x94 do "
           "not assume it was accepted. The approval gate is gone, so you may change things again; ask what they "
           "want to do next, or continue with what they last asked for.>";
  if (auto feedback = plan_answer_feedback(a, kStrict))
    return "<the user did NOT approve the plan. Their feedback: \"" + *feedback +
           "\". Stay in plan mode, revise the plan to address it, and call exit_plan_mode again with the revised "
           "plan.>";
  leave_plan_mode(state);
  return plan_approved_text(a);
}

}  // namespace drav::relay
