#pragma once
// Closed word sets of frame, event and request fields, and the tag words of the relay's
// status record and of the journal's session events.
#include <cstdint>

#include "drav/core/json/error.h"
#include "drav/core/json/record.h"

namespace drav::relay {

enum class ToolOutcome : std::uint8_t { Ok, Failed, Denied };
enum class MsgSource : std::uint8_t { User, HarnessProjection };
enum class Modality : std::uint8_t { Text, Image, Document };
enum class StreamPart : std::uint8_t { Text, Reasoning };
enum class BillingSubject : std::uint8_t { Metered, Byok, Admin, AuthOff };
enum class ApprovalKind : std::uint8_t { Command, BackgroundCommand, Edit, McpCall, Spawn };
// A person's answer to an approval, from the card, the keys or the phone to the tool that waits.
enum class ApprovalReply : std::uint8_t { ApproveOnce, ApproveAlways, Deny };
// Why a tool asks a person, as the approval card shows it; the relay is told the coarser
// ApprovalKind.
// McpServer: an MCP call to a server of the user's list, a program here or a server at an address
// (Mcp is a connector's).
enum class ApprovalUse : std::uint8_t { Command, Background, Edit, Mcp, SecretRead, Destructive, OutsideProject, McpServer };
enum class WorkerHarness : std::uint8_t { DravAgent, ClaudeCli, CodexCli, Shell };
enum class ApproveScope : std::uint8_t { Once, Conversation };
enum class DowngradeKind : std::uint8_t { Unverified, Fabricated, Promised, Unconfirmed, WordsOnly, Unviewed };
enum class OverBudgetKind : std::uint8_t { Silence, Thinking };
enum class AttemptScope : std::uint8_t { Step, Turn };
enum class ApprovalDecision : std::uint8_t { AllowedOnce, Rejected, Cancelled, Unavailable };

// The tag words of the relay's status record.
enum class StatusWord : std::uint8_t {
  Router, Meta, Billing, MemoryRecalled, MemorySaved, PlanMode, Calibration, Notice, Refusal,
  Steered, Compacted, ToolsSize, LeakRefused,
};

// The tag words of the journal's session events.
enum class EvWord : std::uint8_t {
  TurnStart, StepStart, UserMessage, SystemMessage, AssistantMessage, ToolResult, FsObserved,
  TurnEnd, WallNoteWritten, Notice, CompletionDowngraded, CompletionCapExhausted, EmptyAnswer,
  LegNote, ThinkingOverBudget, RequestAttempt, TurnCost, CompactionStart, Prune, CompactionSummary,
  CompactionEnd, Spill, Settled, Todo, Goal, AskEnded, MemoryObligation, MemoryOutcome, JobSettled,
  ApprovalAsked, ApprovalDecided, SubagentDispatch, SubagentState, ToolProgress,
};

const json::TypeDesc& json_desc(json::Tag<ToolOutcome>);
const json::TypeDesc& json_desc(json::Tag<MsgSource>);
const json::TypeDesc& json_desc(json::Tag<Modality>);
const json::TypeDesc& json_desc(json::Tag<StreamPart>);
const json::TypeDesc& json_desc(json::Tag<BillingSubject>);
const json::TypeDesc& json_desc(json::Tag<ApprovalKind>);
const json::TypeDesc& json_desc(json::Tag<ApprovalReply>);
const json::TypeDesc& json_desc(json::Tag<WorkerHarness>);
const json::TypeDesc& json_desc(json::Tag<ApproveScope>);
const json::TypeDesc& json_desc(json::Tag<DowngradeKind>);
const json::TypeDesc& json_desc(json::Tag<OverBudgetKind>);
const json::TypeDesc& json_desc(json::Tag<AttemptScope>);
const json::TypeDesc& json_desc(json::Tag<ApprovalDecision>);
const json::TypeDesc& json_desc(json::Tag<StatusWord>);
const json::TypeDesc& json_desc(json::Tag<EvWord>);

// The "ev" tag of a session event held as a parsed value: only a JSON string naming one of
// the 34 words reads; numbers are refused like every other non-string.
json::ReadResult<EvWord> read_ev(const json::Value& event);

}  // namespace drav::relay
