/*
 * Ties enums to the words they have in JSON, and reads the tag of a journal event without reading
 * the rest of it. Words and enumerators are matched by position, so each list must keep the order
 * of its enum in the header. The event words are written once and feed both the bare-word
 * description of EvWord and the tagged description behind read_ev.
 */
#include "agent/relay_client/wire/records/word_sets.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace drav::relay {

namespace {

// A macro because the list is expanded twice: into the array below and into the braces of
// json::words.
#define DRAV_EV_WORDS \
    "turn_start", "step_start", "user_message", "system_message", "assistant_message", \
    "tool_result", "fs_observed", "turn_end", "wall_note_written", "notice", \
    "completion_downgraded", "completion_cap_exhausted", "empty_answer", "leg_note", \
    "thinking_over_budget", "request_attempt", "turn_cost", "compaction_start", "prune", \
    "compaction_summary", "compaction_end", "spill", "settled", "todo", "goal", "ask_ended", \
    "memory_obligation", "memory_outcome", "job_settled", "approval_asked", "approval_decided", \
    "subagent_dispatch", "subagent_state", "tool_progress"

// One word too many fails to compile, but one too few leaves an empty last entry, so the list, the
// enum and both uses of 34 change together.
constexpr std::array<std::string_view, 34> kEvWords = {DRAV_EV_WORDS};

// The event seen only through its tag: every variant is word only, so the event's own
// fields are skipped and belong to the reader of the event kind.
template <std::size_t... I>
json::TypeDesc ev_tag_desc(std::index_sequence<I...>) {
  auto b = json::tagged<EvWord>("SessionEvent", "ev");
  (b.template unit<I>(std::string(kEvWords[I])), ...);
  return b.done();
}

}  // namespace

// Fits only sets named like their enum, since #Type supplies the name; ApprovalKind is written out
// below for that reason.
#define DRAV_WORDS(Type, ...)                                                   \
  const json::TypeDesc& json_desc(json::Tag<Type>) {                            \
    static const json::TypeDesc d = json::words<Type>(#Type, {__VA_ARGS__});    \
    return d;                                                                   \
  }

DRAV_WORDS(ToolOutcome, "ok", "failed", "denied")
DRAV_WORDS(MsgSource, "user", "harness_projection")
DRAV_WORDS(Modality, "text", "image", "document")
DRAV_WORDS(StreamPart, "text", "reasoning")
DRAV_WORDS(BillingSubject, "metered", "byok", "admin", "auth_off")
DRAV_WORDS(ApprovalReply, "approve", "approve_always", "deny")
DRAV_WORDS(WorkerHarness, "drav_agent", "claude_cli", "codex_cli", "shell")
DRAV_WORDS(ApproveScope, "once", "conversation")
DRAV_WORDS(DowngradeKind, "unverified", "fabricated", "promised", "unconfirmed", "words_only", "unviewed")
DRAV_WORDS(OverBudgetKind, "silence", "thinking")
DRAV_WORDS(AttemptScope, "step", "turn")
DRAV_WORDS(ApprovalDecision, "allowed_once", "rejected", "cancelled", "unavailable")
DRAV_WORDS(StatusWord, "router", "meta", "billing", "memory_recalled", "memory_saved", "plan_mode",
           "calibration", "notice", "refusal", "steered", "compacted", "tools_size", "leak_refused")

#undef DRAV_WORDS

// Reading errors name the set by its word-set name.
const json::TypeDesc& json_desc(json::Tag<ApprovalKind>) {
  static const json::TypeDesc d =
      json::words<ApprovalKind>("ApprovalRequestKind", {"command", "background_command", "edit", "mcp_call", "spawn"});
  return d;
}

const json::TypeDesc& json_desc(json::Tag<EvWord>) {
  static const json::TypeDesc d = json::words<EvWord>("EvWord", {DRAV_EV_WORDS});
  return d;
}

json::ReadResult<EvWord> read_ev(const json::Value& event) {
  // Describes the whole event object, while json_desc of EvWord describes a bare word.
  static const json::TypeDesc d = ev_tag_desc(std::make_index_sequence<34>{});
  // Holds TurnStart until the read succeeds; a failure returns the error and not this value.
  EvWord out{};
  if (auto r = json::read_value(d, event, &out); !r) return std::unexpected(std::move(r.error()));
  return out;
}

}  // namespace drav::relay
