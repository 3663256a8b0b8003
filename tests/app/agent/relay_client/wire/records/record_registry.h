#pragma once
// Every payload record and label by the name the reference program gives it, for the tests
// that look records up by name (the oracle comparison and the written-form corpus).
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "agent/relay_client/wire/records/ask.h"
#include "agent/relay_client/wire/records/end_reason.h"
#include "agent/relay_client/wire/records/file_observation.h"
#include "agent/relay_client/wire/records/memory.h"
#include "agent/relay_client/wire/records/settled_event.h"
#include "agent/relay_client/wire/records/surface_op.h"
#include "agent/relay_client/wire/records/todo_goal.h"
#include "agent/relay_client/wire/records/turn_context.h"
#include "agent/relay_client/wire/records/typed_notice.h"
#include "agent/relay_client/wire/records/wire_message.h"
#include "agent/relay_client/wire/records/word_sets.h"
#include "agent/relay_client/wire/session_event.h"
#include "drav/core/json/record.h"
#include "drav/core/json/value.h"
#include "drav/core/json/writer.h"

// X(name, C++ type)
#define DRAV_RECORD_TYPES(X)                                                                                   \
  X(EndReason, EndReason) X(JournalEndReason, JournalEndReason) X(AbortCause, AbortCause)                     \
  X(BlockKind, BlockKind) X(CompactionReason, CompactionReason) X(AttemptOutcome, AttemptOutcome)            \
  X(Projections, Projections) X(RuntimeContext, RuntimeContext) X(LoggedToolCall, LoggedToolCall)            \
  X(Usage, Usage) X(ContextItem, ContextItem) X(LineRange, LineRange) X(SettledEvent, SettledEvent)          \
  X(DecisionSource, DecisionSource) X(DecisionState, DecisionState) X(EnvKey, EnvKey)                        \
  X(MemoryObligation, MemoryObligation) X(MemoryOutcome, MemoryOutcome) X(MemoryItem, MemoryItem)            \
  X(TodoList, TodoList) X(TodoItem, TodoItem) X(TodoStatus, TodoStatus) X(Goal, Goal)                        \
  X(GoalStatus, GoalStatus) X(WallNote, WallNote) X(WallNoteReason, WallNoteReason) X(AskEnd, AskEnd)        \
  X(AskAnswer, AskAnswer) X(AskOption, AskOption) X(AskIntent, AskIntent) X(ToolOutcome, ToolOutcome)        \
  X(MsgSource, MsgSource) X(Modality, Modality) X(StreamPart, StreamPart) X(BillingSubject, BillingSubject)  \
  X(ApprovalRequestKind, ApprovalKind) X(WorkerHarness, WorkerHarness) X(ApproveScope, ApproveScope)  \
  X(DowngradeKind, DowngradeKind) X(OverBudgetKind, OverBudgetKind) X(AttemptScope, AttemptScope)            \
  X(ApprovalDecision, ApprovalDecision) X(StatusWord, StatusWord) X(EvWord, EvWord)                          \
  X(SurfaceOp, SurfaceOp) X(NudgeRung, NudgeRung) X(TypedNotice, TypedNotice)                                \
  X(JournalTypedNotice, JournalTypedNotice) X(FileVersion, FileVersion) X(Observation, Observation)          \
  X(TargetScope, TargetScope) X(TargetKey, TargetKey) X(CompactionCheckpoint, CompactionCheckpoint)          \
  X(RecordEvent, RecordEvent) X(JournalRow, JournalRow) X(SessionEvent, SessionEvent)                        \
  X(FrameSessionEvent, RelaySessionEvent) X(WireToolCall, WireToolCall) X(WireImage, WireImage)              \
  X(WireFile, WireFile) X(WireMessage, WireMessage)

namespace drav::test {

// Reads `text` as the named record and gives what the text writer and the value writer (printed)
// make of it; none when the name is unknown, an empty pair's first when the text does not read.
inline std::optional<std::pair<std::string, std::string>> golden_round_trip(const std::string& type,
                                                                            const std::string& text) {
  using Fn = std::function<std::pair<std::string, std::string>(const std::string&)>;
  static const std::map<std::string, Fn> table = [] {
    std::map<std::string, Fn> m;
#define DRAV_ROUND_TRIP(name, T)                                                       \
  m[#name] = [](const std::string& t) -> std::pair<std::string, std::string> {         \
    auto r = json::from_json<relay::T>(t);                                             \
    if (!r) return {"error: " + r.error().text(), ""};                                  \
    json::Value v;                                                                     \
    json::to_json(*r, v);                                                              \
    return {json::to_json(*r), json::write_value_text(v)};                             \
  };
    DRAV_RECORD_TYPES(DRAV_ROUND_TRIP)
#undef DRAV_ROUND_TRIP
    return m;
  }();
  auto it = table.find(type);
  if (it == table.end()) return std::nullopt;
  return it->second(text);
}

}  // namespace drav::test
