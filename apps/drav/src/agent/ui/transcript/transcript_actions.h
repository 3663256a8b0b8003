#pragma once
// The action row under the last reply of a turn, and what its clicks do to the session.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace drav::agent {

struct AgentSession;
struct TranscriptRequests;
struct UsageView;

struct MessageActionsInput {
  std::optional<bool> feedback;  // true good, false needs work
  std::uint64_t salt = 0;
  std::size_t index = 0;
  const UsageView* usage = nullptr;
  bool usage_open = false;
};
struct MessageActions {
  std::optional<bool> feedback;
  bool copy = false;
  bool select = false;
  bool usage_toggle = false;
  bool review = false;
};
MessageActions draw_message_actions(const MessageActionsInput& in);
// Feedback, copy, select, usage and review, as the row's clicks ask; `show_usage` is the
// reply's panel flag.
void apply_message_actions(AgentSession& s, std::size_t index, const MessageActions& act, TranscriptRequests& out,
                           bool* show_usage);

}  // namespace drav::agent
