/*
 * Turns an event into its type's name by using the variant's index as a position in a fixed table.
 */
#include "agent/agent_event.h"

#include <array>

namespace drav::agent {

std::string_view AgentEvent::name() const {
  // Must follow the order of the variant's alternatives: TextDelta is index 4 and reads entry 4.
  // Surplus names fail to compile, but a swap compiles and a shortfall leaves empty names at the
  // end.
  static constexpr std::array<std::string_view, std::variant_size_v<AgentEvent::variant>> kNames = {
      "JournalEvent",     "Routed",         "ModelMeta",         "BillingMode",    "TextDelta",
      "ReasoningDelta",   "ToolCard",       "CallOutcome",       "SteerTaken",     "QuestionAsked",
      "AgentsSpawned",    "PlanModeChanged", "CalibrationReported", "TodoUpdated", "MessagesUpdated",
      "MemoriesRecalled", "MemoriesSaved",  "TurnSummary",       "TurnStopped",    "SignInRequired",
      "CreditsExhausted", "RateLimited",    "TurnNotice",        "TurnFailed",     "ContextExceeded",
      "ContextCompacted", "ToolsSizeReported", "ApprovalAsked",     "AutoApproveOn",  "SecretsMasked",
      "ConnectorCard",    "ToolOutput",     "PreviewTarget",
  };
  return kNames[index()];
}

}  // namespace drav::agent
