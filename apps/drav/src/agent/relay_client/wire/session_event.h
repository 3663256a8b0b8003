#pragma once
// The session events of a conversation's journal, the relay's own event set, the record subset
// exchanged as rows, and the line envelope around each event.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "agent/relay_client/wire/records/ask.h"
#include "agent/relay_client/wire/records/end_reason.h"
#include "agent/relay_client/wire/records/file_observation.h"
#include "agent/relay_client/wire/records/memory.h"
#include "agent/relay_client/wire/records/settled_event.h"
#include "agent/relay_client/wire/records/surface_op.h"
#include "agent/relay_client/wire/records/todo_goal.h"
#include "agent/relay_client/wire/records/turn_context.h"
#include "agent/relay_client/wire/records/typed_notice.h"
#include "agent/relay_client/wire/records/word_sets.h"
#include "drav/core/json/error.h"
#include "drav/core/json/record.h"
#include "drav/core/json/value_fwd.h"

namespace drav::json {
struct Node;
}

namespace drav::relay {

// The summary that stands for a compacted stretch: written by the model, or by the fixed floor.
struct CompactionCheckpoint : std::variant<std::string, std::string> {
  using variant::variant;
  static constexpr std::size_t kModelWritten = 0, kDeterministicFloor = 1;
  static CompactionCheckpoint model_written(std::string t) {
    return CompactionCheckpoint(std::in_place_index<kModelWritten>, std::move(t));
  }
  static CompactionCheckpoint deterministic_floor(std::string t) {
    return CompactionCheckpoint(std::in_place_index<kDeterministicFloor>, std::move(t));
  }
  const std::string& text() const { return index() == 0 ? std::get<0>(*this) : std::get<1>(*this); }
};
const json::TypeDesc& json_desc(json::Tag<CompactionCheckpoint>);

namespace session_event {

struct TurnStart {
  std::uint64_t turn = 0;
  std::string flags;
  std::optional<Projections> projections;
  std::vector<std::string> sections;
  bool operator==(const TurnStart&) const = default;
};
struct StepStart {
  std::uint64_t turn = 0;
  std::uint32_t step = 0;
  bool operator==(const StepStart&) const = default;
};
struct UserMessage {
  std::string text;
  bool operator==(const UserMessage&) const = default;
};
struct SystemMessage {
  std::string text;
  bool operator==(const SystemMessage&) const = default;
};
struct AssistantMessage {
  std::string text;
  std::vector<LoggedToolCall> calls;
  Usage usage;
  bool operator==(const AssistantMessage&) const = default;
};
struct ToolResult {
  std::string call_id;
  std::string content;
  std::optional<std::string> error;
  bool operator==(const ToolResult&) const = default;
};
struct FsObserved {
  std::string call_id;
  TargetKey target;
  Observation observation;
  bool operator==(const FsObserved&) const = default;
};
struct TurnEnd {
  std::uint64_t turn = 0;
  JournalEndReason end;
  bool operator==(const TurnEnd&) const = default;
};
struct WallNoteWritten {
  std::uint64_t turn = 0;
  WallNote note;
  std::optional<WallNoteReason> reason;
  bool operator==(const WallNoteWritten&) const = default;
};
struct Notice {
  JournalTypedNotice notice;
  bool operator==(const Notice&) const = default;
};
// The relay's notice event: the same form, its counts named "u64" in read failures.
struct FrameNotice {
  TypedNotice notice;
  bool operator==(const FrameNotice&) const = default;
};
struct CompletionDowngraded {
  std::string notice;
  std::optional<DowngradeKind> kind;
  bool operator==(const CompletionDowngraded&) const = default;
};
struct CompletionCapExhausted {
  std::uint8_t blocks = 0;
  bool operator==(const CompletionCapExhausted&) const = default;
};
struct EmptyAnswer {
  std::uint32_t attempts = 0;
  bool operator==(const EmptyAnswer&) const = default;
};
struct LegNote {
  std::uint32_t step = 0;
  std::optional<std::string> budget;
  bool repeat = false;
  bool act_first = false;
  bool synthesis = false;
  bool operator==(const LegNote&) const = default;
};
struct ThinkingOverBudget {
  std::uint64_t elapsed_ms = 0;
  OverBudgetKind kind = OverBudgetKind::Silence;
  bool operator==(const ThinkingOverBudget&) const = default;
};
struct RequestAttempt {
  AttemptScope scope = AttemptScope::Step;
  std::uint32_t attempt = 0;
  std::string error;
  bool operator==(const RequestAttempt&) const = default;
};
struct TurnCost {
  std::uint32_t legs = 0;
  std::uint64_t input_tokens = 0;
  std::uint64_t output_tokens = 0;
  std::uint64_t cached_input_tokens = 0;
  std::uint64_t credits_milli = 0;
  bool complete = false;
  bool operator==(const TurnCost&) const = default;
};
// Two bounds, written as a two-element array.
struct Span {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  bool operator==(const Span&) const = default;
};
struct CompactionStart {
  Span span;
  std::uint32_t retain_tokens = 0;
  std::uint64_t generation = 0;
  bool operator==(const CompactionStart&) const = default;
};
struct Prune {
  std::uint64_t seq = 0;
  std::uint32_t before = 0;
  std::uint32_t after = 0;
  bool operator==(const Prune&) const = default;
};
struct CompactionSummary {
  CompactionCheckpoint checkpoint;
  bool operator==(const CompactionSummary&) const = default;
};
struct CompactionEnd {
  AttemptOutcome outcome;
  bool operator==(const CompactionEnd&) const = default;
};
struct Spill {
  std::string call_id;
  std::uint64_t bytes = 0;
  std::uint64_t pruned_to = 0;
  bool operator==(const Spill&) const = default;
};
struct Settled {
  SettledEvent event;
  bool operator==(const Settled&) const = default;
};
struct Todo {
  TodoList list;
  bool allow_parallel = false;
  bool operator==(const Todo&) const = default;
};
struct GoalSet {
  std::optional<relay::Goal> goal;
  bool operator==(const GoalSet&) const = default;
};
struct AskEnded {
  AskEnd end;
  bool operator==(const AskEnded&) const = default;
};
struct MemoryObligationSet {
  relay::MemoryObligation obligation;
  bool operator==(const MemoryObligationSet&) const = default;
};
struct MemoryOutcomeSet {
  relay::MemoryOutcome outcome;
  bool operator==(const MemoryOutcomeSet&) const = default;
};
struct JobSettled {
  std::string job_id;
  std::optional<std::int32_t> exit_code;
  std::optional<std::int32_t> signal;
  bool timed_out = false;
  std::uint64_t bytes = 0;
  std::optional<std::string> spill;
  bool operator==(const JobSettled&) const = default;
};
struct ApprovalAsked {
  std::string id;
  std::string tool;
  std::string call_id;
  std::string reason;
  bool operator==(const ApprovalAsked&) const = default;
};
struct ApprovalDecided {
  std::string id;
  ApprovalDecision outcome = ApprovalDecision::AllowedOnce;
  bool operator==(const ApprovalDecided&) const = default;
};
struct SubagentDispatch {
  std::uint64_t id = 0;
  std::string role;
  std::optional<std::uint64_t> deadline_ms;
  bool operator==(const SubagentDispatch&) const = default;
};
struct SubagentState {
  std::uint64_t id = 0;
  std::string state;
  std::optional<std::string> stop;
  bool operator==(const SubagentState&) const = default;
};
struct ToolProgress {
  std::string call_id;
  std::uint64_t bytes_so_far = 0;
  std::string tail;
  bool operator==(const ToolProgress&) const = default;
};

#define DRAV_SESSION_EVENT_DESC(T) const json::TypeDesc& json_desc(json::Tag<T>);
DRAV_SESSION_EVENT_DESC(TurnStart)
DRAV_SESSION_EVENT_DESC(StepStart)
DRAV_SESSION_EVENT_DESC(UserMessage)
DRAV_SESSION_EVENT_DESC(SystemMessage)
DRAV_SESSION_EVENT_DESC(AssistantMessage)
DRAV_SESSION_EVENT_DESC(ToolResult)
DRAV_SESSION_EVENT_DESC(FsObserved)
DRAV_SESSION_EVENT_DESC(TurnEnd)
DRAV_SESSION_EVENT_DESC(WallNoteWritten)
DRAV_SESSION_EVENT_DESC(Notice)
DRAV_SESSION_EVENT_DESC(FrameNotice)
DRAV_SESSION_EVENT_DESC(CompletionDowngraded)
DRAV_SESSION_EVENT_DESC(CompletionCapExhausted)
DRAV_SESSION_EVENT_DESC(EmptyAnswer)
DRAV_SESSION_EVENT_DESC(LegNote)
DRAV_SESSION_EVENT_DESC(ThinkingOverBudget)
DRAV_SESSION_EVENT_DESC(RequestAttempt)
DRAV_SESSION_EVENT_DESC(TurnCost)
DRAV_SESSION_EVENT_DESC(Span)
DRAV_SESSION_EVENT_DESC(CompactionStart)
DRAV_SESSION_EVENT_DESC(Prune)
DRAV_SESSION_EVENT_DESC(CompactionSummary)
DRAV_SESSION_EVENT_DESC(CompactionEnd)
DRAV_SESSION_EVENT_DESC(Spill)
DRAV_SESSION_EVENT_DESC(Settled)
DRAV_SESSION_EVENT_DESC(Todo)
DRAV_SESSION_EVENT_DESC(GoalSet)
DRAV_SESSION_EVENT_DESC(AskEnded)
DRAV_SESSION_EVENT_DESC(MemoryObligationSet)
DRAV_SESSION_EVENT_DESC(MemoryOutcomeSet)
DRAV_SESSION_EVENT_DESC(JobSettled)
DRAV_SESSION_EVENT_DESC(ApprovalAsked)
DRAV_SESSION_EVENT_DESC(ApprovalDecided)
DRAV_SESSION_EVENT_DESC(SubagentDispatch)
DRAV_SESSION_EVENT_DESC(SubagentState)
DRAV_SESSION_EVENT_DESC(ToolProgress)
#undef DRAV_SESSION_EVENT_DESC

}  // namespace session_event

namespace se = session_event;

// The journal's events, tagged by "ev", in declared order (positions 0-33).
struct SessionEvent
    : std::variant<se::TurnStart, se::StepStart, se::UserMessage, se::SystemMessage, se::AssistantMessage,
                   se::ToolResult, se::FsObserved, se::TurnEnd, se::WallNoteWritten, se::Notice,
                   se::CompletionDowngraded, se::CompletionCapExhausted, se::EmptyAnswer, se::LegNote,
                   se::ThinkingOverBudget, se::RequestAttempt, se::TurnCost, se::CompactionStart, se::Prune,
                   se::CompactionSummary, se::CompactionEnd, se::Spill, se::Settled, se::Todo, se::GoalSet,
                   se::AskEnded, se::MemoryObligationSet, se::MemoryOutcomeSet, se::JobSettled,
                   se::ApprovalAsked, se::ApprovalDecided, se::SubagentDispatch, se::SubagentState,
                   se::ToolProgress> {
  using variant::variant;
  static constexpr std::size_t kPrune = 18;
  std::string_view tag() const;
  // An object (tag anywhere) or an array (tag first, then the members in order).
  static json::ReadResult<SessionEvent> from_value_2(const json::Value& v);
};
const json::TypeDesc& json_desc(json::Tag<SessionEvent>);

// The relay's events: 26 of the journal's, same tags and forms. The session event of an "event"
// frame: "ev" picks one of the 26 words, the other keys go to that variant's reader.
struct RelaySessionEvent
    : std::variant<se::StepStart, se::SystemMessage, se::AssistantMessage, se::WallNoteWritten, se::FrameNotice,
                   se::CompletionDowngraded, se::CompletionCapExhausted, se::EmptyAnswer, se::LegNote,
                   se::ThinkingOverBudget, se::RequestAttempt, se::TurnCost, se::CompactionStart, se::Prune,
                   se::CompactionSummary, se::CompactionEnd, se::Spill, se::Settled, se::Todo, se::GoalSet,
                   se::AskEnded, se::MemoryObligationSet, se::MemoryOutcomeSet, se::ApprovalAsked,
                   se::SubagentDispatch, se::SubagentState> {
  using variant::variant;
  void to_value(json::Value& out) const;
  // The buffered members of an event frame's payload (repeated keys refused).
  static json::ReadResult<RelaySessionEvent> from_frame(const json::Node& content);
  static json::ReadResult<RelaySessionEvent> from_frame(std::string_view content);
};
const json::TypeDesc& json_desc(json::Tag<RelaySessionEvent>);

// The events that rows carry.
struct RecordEvent : std::variant<se::TurnStart, se::UserMessage, se::SystemMessage, se::AssistantMessage,
                                  se::ToolResult, se::CompactionSummary, se::Settled, se::Todo,
                                  se::MemoryObligationSet, se::MemoryOutcomeSet> {
  using variant::variant;
};
const json::TypeDesc& json_desc(json::Tag<RecordEvent>);

// Converts the relay's event into the journal's through a value; none drops it.
std::optional<SessionEvent> journal_event_from_relay(const RelaySessionEvent& e);

// The relay's end reason as a value ("reason" and its members).
void relay_end_reason_to_value(const EndReason& r, json::Value& out);
// Through a value into the journal's form: the three relay-only endings fail.
json::ReadResult<JournalEndReason> journal_end_from_relay(const EndReason& r);

// One line of the journal file.
struct JournalLine {
  std::uint64_t seq = 0;
  std::uint64_t at = 0;
  SessionEvent event;
  SurfaceOp surface;
  bool operator==(const JournalLine&) const = default;
};
// The line form: a prune's own number is written "prune_seq" with "ignorable":true.
const json::TypeDesc& json_desc(json::Tag<JournalLine>);

// Appends the line text (no line feed) to out.
void write_line(const JournalLine& line, std::string& out);
std::string write_line(const JournalLine& line);
void write_line_value(const JournalLine& line, json::Value& out);

// A line of the file: a line, nothing (an ignorable line that does not read), or the failure.
struct LineRead {
  std::optional<JournalLine> line;
  std::string error;  // empty unless failed
  bool failed() const { return !error.empty(); }
};
LineRead read_journal_line(std::string_view text);
// A parsed line object (the last of repeated keys kept) read as a line: seq, at, surface, event.
json::ReadResult<JournalLine> read_surface_record(const json::Value& object);

// The row: the line envelope around the record subset.
struct JournalRow {
  std::uint64_t seq = 0;
  std::uint64_t at = 0;
  RecordEvent event;
  SurfaceOp surface;
  bool operator==(const JournalRow&) const = default;
  void write(std::string& out) const;
  void to_value(json::Value& out) const;
  // The members of a journal frame without its type key; repeated envelope keys refused.
  static json::ReadResult<JournalRow> from_content(const json::Node& content);
  static json::ReadResult<JournalRow> from_content(std::string_view content);
};
const json::TypeDesc& json_desc(json::Tag<JournalRow>);

// A row received from the relay as the journal's event (through a value); none when it does not read.
std::optional<JournalLine> row_to_line(const JournalRow& row);
// A journal line as a row; fails for events rows do not carry.
json::ReadResult<JournalRow> line_to_row(const JournalLine& line);

// Turn helpers over lines in file order.
// The next turn number: 1 + the turn of the last turn_start, 1 without one.
std::uint64_t next_turn_number(const std::vector<JournalLine>& lines);
// The turn left open after the lines, if any.
std::optional<std::uint64_t> open_turn_after(const std::vector<JournalLine>& lines);
// Follows one event through the open-turn rule.
void track_open_turn(std::optional<std::uint64_t>& open, const SessionEvent& e);

struct UnansweredCall {
  std::string call_id;
  std::string name;
};
// Calls of the open turn's assistant messages that no tool_result answered, in call order.
std::vector<UnansweredCall> unanswered_calls(const std::vector<JournalLine>& lines, std::uint64_t open_turn);
// The events that close an interrupted turn: a tool_result and a notice per unanswered call,
// then the turn_end (interrupted with calls, else aborted/disposed), numbered on from the last seq
// with time 0 and surface none.
std::vector<JournalLine> close_interrupted_turn(const std::vector<JournalLine>& lines);

}  // namespace drav::relay
