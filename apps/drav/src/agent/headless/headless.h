#pragma once
// One agent turn followed to its end without a window: approvals go to a policy object,
// questions close unanswered, and a deadline ends the turn.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "agent/agent_session.h"
#include "agent/mcp_serve/task_wire.h"

namespace drav::agent {

namespace headless {
struct Done {
  std::uint32_t tool_calls = 0;
  std::uint32_t files_changed = 0;
  std::uint64_t total_ms = 0;
  bool operator==(const Done&) const = default;
};
struct Stopped { bool operator==(const Stopped&) const = default; };
struct Error { std::string message; bool operator==(const Error&) const = default; };
struct ContextExceeded { std::string message; bool operator==(const ContextExceeded&) const = default; };
struct AuthRequired { std::string message; bool operator==(const AuthRequired&) const = default; };
struct CreditsExhausted { std::string message; bool operator==(const CreditsExhausted&) const = default; };
struct Vanished { bool operator==(const Vanished&) const = default; };
struct ApprovalUnreachable { std::string message; bool operator==(const ApprovalUnreachable&) const = default; };
struct ApprovalExpired { bool operator==(const ApprovalExpired&) const = default; };
struct RateLimited { std::string message; bool operator==(const RateLimited&) const = default; };
struct Deadline { bool operator==(const Deadline&) const = default; };
}  // namespace headless

using HeadlessEnd = std::variant<headless::Done, headless::Stopped, headless::Error, headless::ContextExceeded,
                                 headless::AuthRequired, headless::CreditsExhausted, headless::Vanished,
                                 headless::ApprovalUnreachable, headless::ApprovalExpired, headless::RateLimited,
                                 headless::Deadline>;

struct ApprovalVerdict {
  enum Kind : std::uint8_t { Approved, Refused, Unreachable, Expired, Deadline, HandedOff };
  Kind kind = Refused;
  std::string message = {};  // Unreachable only
  bool operator==(const ApprovalVerdict&) const = default;
};

using TaskDeadline = std::optional<std::chrono::steady_clock::time_point>;

// Stands in for the person who would answer the turn's approvals.
class TaskApprover {
 public:
  virtual ~TaskApprover() = default;
  // kind: 0 command, 1 background, 2 edit, 3 MCP call, 4 secret read, 5 destructive, 6 outside.
  virtual ApprovalVerdict decide(std::uint8_t kind, std::string_view detail, TaskDeadline deadline,
                                 const std::function<bool()>& handed_off) = 0;
  virtual std::string approved_note() = 0;
  virtual std::string refused_note() = 0;
};

// The session's turn must be running; its conversation is saved on every way out.
HeadlessEnd run_headless_task(AgentSession& s, TaskDeadline deadline, TaskApprover& approver);

std::string task_summary_lines(const HeadlessEnd& end);
mcp_serve::End task_outcome_from_end(const HeadlessEnd& end, std::string result, std::uint32_t asked,
                                     std::uint32_t approved, std::uint32_t denied);
// The end record of a finished headless turn: the last non-blank assistant text as its result,
// the session's approval cards counted.
mcp_serve::End session_task_outcome(const AgentSession& s, const HeadlessEnd& end);
// Now plus `secs`, at least one second and at most a century.
std::chrono::steady_clock::time_point task_deadline_after(std::uint64_t secs);

// One line on standard error after the child's prefix, flushed: the parent reads it as it comes.
void note_to_stderr(std::string_view prefix, std::string_view text);
// The wire's outcome of an ending and a message, shared with the server.
using mcp_serve::task_outcome;

}  // namespace drav::agent
