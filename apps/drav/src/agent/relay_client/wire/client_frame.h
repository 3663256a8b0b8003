#pragma once
// Every message Drav sends to the relay on an open turn channel.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "agent/relay_client/wire/records/ask.h"
#include "agent/relay_client/wire/records/end_reason.h"
#include "agent/relay_client/wire/records/file_observation.h"
#include "agent/relay_client/wire/records/settled_event.h"
#include "agent/relay_client/wire/records/word_sets.h"
#include "agent/relay_client/wire/requests.h"
#include "agent/relay_client/wire/server_frame.h"
#include "agent/relay_client/wire/session_context.h"
#include "agent/relay_client/wire/wire_message.h"
#include "drav/core/json/record.h"
#include "drav/core/result.h"

namespace drav::relay {

inline constexpr std::uint32_t TURN_PROTOCOL_VERSION = 23;

enum class ToolRole : std::uint8_t { Normal, Worker, OrchestratorCli, OrchestratorAgent };
enum class ClientPlatform : std::uint8_t { Posix, Windows };

struct JobInfo {
  std::string job_id;
  std::optional<std::int32_t> exit_code;
  std::optional<std::int32_t> signal;
  bool timed_out = false;
  std::uint64_t bytes = 0;
  std::optional<std::string> spill;
  bool operator==(const JobInfo&) const = default;
};

struct ToolResult {
  std::string id;
  ToolOutcome outcome = ToolOutcome::Ok;
  std::string content;
  std::optional<FileVersion> version;
  std::uint64_t elapsed_ms = 0;
  std::optional<JobInfo> job;
  bool mutates = false;
  std::vector<WireImage> images;
  std::optional<WireImage> shot;
  bool operator==(const ToolResult&) const = default;
};

struct ApprovalAnswer {
  std::string id;
  ApprovalReply reply = ApprovalReply::Deny;
  std::vector<ProposedWorker> workers;
  bool operator==(const ApprovalAnswer&) const = default;
};

struct ClientInfo {
  std::string app_version;
  ClientPlatform platform = ClientPlatform::Posix;
  std::string device_id;
  std::vector<std::string> tool_names_available;
  bool operator==(const ClientInfo&) const = default;
};

struct RemoteTarget {
  std::string target;
  std::vector<std::string> args;
  bool operator==(const RemoteTarget&) const = default;
};

struct ToolGates {
  bool mcp = false;
  bool desktop = false;
  bool browser = false;
  bool operator==(const ToolGates&) const = default;
};

struct CompactionRequest {
  std::string checklist;
  bool forced = false;
  bool operator==(const CompactionRequest&) const = default;
};

namespace reminder {
struct CwdChanged { std::string cwd; bool operator==(const CwdChanged&) const = default; };
struct ModelSwitched { std::string model; bool operator==(const ModelSwitched&) const = default; };
struct AutonomousOn { bool operator==(const AutonomousOn&) const = default; };
struct AutonomousOff { bool operator==(const AutonomousOff&) const = default; };
struct DriveRules { std::string context; bool operator==(const DriveRules&) const = default; };
struct TeamRules { std::string team; std::string body; bool operator==(const TeamRules&) const = default; };
struct OrchestrationLead { std::string mode; bool operator==(const OrchestrationLead&) const = default; };
struct CreditsLow { std::int64_t remaining = 0; bool operator==(const CreditsLow&) const = default; };
struct CreditsExhausted { bool operator==(const CreditsExhausted&) const = default; };
struct BackgroundJobsStopped { std::vector<std::string> lines; bool operator==(const BackgroundJobsStopped&) const = default; };
struct SessionContextNote {
  std::string date;
  std::optional<std::string> shell;
  std::string git;
  std::string check;
  bool operator==(const SessionContextNote&) const = default;
};
struct ProjectInstructions { std::string body; bool operator==(const ProjectInstructions&) const = default; };
struct McpServers { std::vector<std::string> names; bool operator==(const McpServers&) const = default; };
struct SkillsIndex { std::vector<std::string> lines; bool operator==(const SkillsIndex&) const = default; };
struct PlanMode { bool on = false; bool operator==(const PlanMode&) const = default; };
struct DeferredTools { std::uint64_t count = 0; bool operator==(const DeferredTools&) const = default; };
struct Place { std::string place; bool operator==(const Place&) const = default; };
}  // namespace reminder

struct Reminder
    : std::variant<reminder::CwdChanged, reminder::ModelSwitched, reminder::AutonomousOn,
                   reminder::AutonomousOff, reminder::DriveRules, reminder::TeamRules,
                   reminder::OrchestrationLead, reminder::CreditsLow, reminder::CreditsExhausted,
                   reminder::BackgroundJobsStopped, reminder::SessionContextNote,
                   reminder::ProjectInstructions, reminder::McpServers, reminder::SkillsIndex,
                   reminder::PlanMode, reminder::DeferredTools, reminder::Place> {
  using variant::variant;
};

struct Reminders {
  std::uint32_t at = 0;
  std::vector<Reminder> notes;
  bool operator==(const Reminders&) const = default;
};

struct TurnStart {
  std::uint32_t protocol = TURN_PROTOCOL_VERSION;
  std::string conversation_id;
  std::string turn_id;
  std::uint64_t turn = 0;
  std::vector<WireMessage> messages;
  std::string model;
  std::string bias;
  std::optional<std::string> reasoning;
  std::optional<std::string> prior_model;
  bool auto_pinned = false;
  ToolRole tool_role = ToolRole::Normal;
  std::string cwd;
  std::string project_id;
  std::optional<RemoteTarget> remote;
  bool auto_approve_edits = false;
  bool auto_approve_commands = false;
  bool autonomous = false;
  bool memory_enabled = false;
  bool plan_mode = false;
  bool plan_pending = false;
  std::optional<float> calibration;  // a non-finite value is written as null
  std::vector<SettledEvent> settled_gestures;
  std::string flags_requested;
  std::vector<JournalRow> records;
  std::optional<SessionContext> session;
  std::map<std::string, std::string> provider_keys;  // secrets: never logged
  std::optional<std::vector<std::string>> tool_allow;
  bool review = false;
  std::optional<Reminders> reminders;
  std::optional<CompactionRequest> compaction;
  std::optional<ToolGates> gates;
  std::optional<EndReason> previous_end;
  ClientInfo client;
  bool operator==(const TurnStart&) const = default;
};

namespace client {
struct ToolProgress {
  std::string id;
  std::uint64_t bytes_so_far = 0;
  std::string tail;
  bool operator==(const ToolProgress&) const = default;
};
struct AskReply {
  std::string id;
  std::vector<AskAnswer> answers;
  bool dismissed = false;
  bool operator==(const AskReply&) const = default;
};
struct Cancel { bool operator==(const Cancel&) const = default; };
struct PlanMode { bool on = false; bool operator==(const PlanMode&) const = default; };
struct FastForward { bool on = false; bool operator==(const FastForward&) const = default; };
struct Steer { std::string text; bool operator==(const Steer&) const = default; };
struct Pong { std::uint64_t nonce = 0; bool operator==(const Pong&) const = default; };
struct ApprovalPending {
  std::string id;
  ApprovalKind kind = ApprovalKind::Command;
  bool operator==(const ApprovalPending&) const = default;
};
struct ApprovalSettled { std::string id; bool operator==(const ApprovalSettled&) const = default; };
}  // namespace client

struct ClientFrame
    : std::variant<TurnStart, ToolResult, client::ToolProgress, ApprovalAnswer, client::AskReply,
                   client::Cancel, client::PlanMode, client::FastForward, client::Steer,
                   client::Pong, client::ApprovalPending, client::ApprovalSettled> {
  using variant::variant;
  // Appends the frame's compact text; writing to memory cannot fail.
  static drav::Status serialize(const ClientFrame& f, std::string& out);
  std::string_view type_name() const;
};

const json::TypeDesc& json_desc(json::Tag<ToolRole>);
const json::TypeDesc& json_desc(json::Tag<ClientPlatform>);
const json::TypeDesc& json_desc(json::Tag<JobInfo>);
const json::TypeDesc& json_desc(json::Tag<ToolResult>);
const json::TypeDesc& json_desc(json::Tag<ApprovalAnswer>);
const json::TypeDesc& json_desc(json::Tag<ClientInfo>);
const json::TypeDesc& json_desc(json::Tag<RemoteTarget>);
const json::TypeDesc& json_desc(json::Tag<ToolGates>);
const json::TypeDesc& json_desc(json::Tag<CompactionRequest>);
const json::TypeDesc& json_desc(json::Tag<Reminder>);
const json::TypeDesc& json_desc(json::Tag<Reminders>);
const json::TypeDesc& json_desc(json::Tag<TurnStart>);
const json::TypeDesc& json_desc(json::Tag<ClientFrame>);
namespace reminder {
const json::TypeDesc& json_desc(json::Tag<CwdChanged>);
const json::TypeDesc& json_desc(json::Tag<ModelSwitched>);
const json::TypeDesc& json_desc(json::Tag<DriveRules>);
const json::TypeDesc& json_desc(json::Tag<TeamRules>);
const json::TypeDesc& json_desc(json::Tag<OrchestrationLead>);
const json::TypeDesc& json_desc(json::Tag<CreditsLow>);
const json::TypeDesc& json_desc(json::Tag<BackgroundJobsStopped>);
const json::TypeDesc& json_desc(json::Tag<SessionContextNote>);
const json::TypeDesc& json_desc(json::Tag<ProjectInstructions>);
const json::TypeDesc& json_desc(json::Tag<McpServers>);
const json::TypeDesc& json_desc(json::Tag<SkillsIndex>);
const json::TypeDesc& json_desc(json::Tag<PlanMode>);
const json::TypeDesc& json_desc(json::Tag<DeferredTools>);
const json::TypeDesc& json_desc(json::Tag<Place>);
}  // namespace reminder
namespace client {
const json::TypeDesc& json_desc(json::Tag<ToolProgress>);
const json::TypeDesc& json_desc(json::Tag<AskReply>);
const json::TypeDesc& json_desc(json::Tag<PlanMode>);
const json::TypeDesc& json_desc(json::Tag<FastForward>);
const json::TypeDesc& json_desc(json::Tag<Steer>);
const json::TypeDesc& json_desc(json::Tag<Pong>);
const json::TypeDesc& json_desc(json::Tag<ApprovalPending>);
const json::TypeDesc& json_desc(json::Tag<ApprovalSettled>);
}  // namespace client

}  // namespace drav::relay
