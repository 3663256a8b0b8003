#pragma once
// `exit_plan_mode`: the plan goes to the side panel and the person decides whether to go ahead.
#include <optional>
#include <string>
#include <string_view>

#include "agent/relay_client/tools/turn_executor.h"

namespace drav::relay {

inline constexpr std::string_view kPlanApproveLabel = "Approve \xE2\x80\x94 carry it out";
inline constexpr std::string_view kPlanKeepLabel = "Keep planning";
// What the pane answers when the person turns plan mode off while the question is up.
inline constexpr std::string_view kLeftPlanModeAnswer = "Left plan mode without deciding on this plan";

std::string tool_plan_approval(ToolRunState& state, const ToolArgs& args);
std::string plan_approved_text(std::string_view answer);
// The person's feedback when the answer neither approves nor keeps planning; never without `strict`.
std::optional<std::string> plan_answer_feedback(std::string_view answer, bool strict);

}  // namespace drav::relay
