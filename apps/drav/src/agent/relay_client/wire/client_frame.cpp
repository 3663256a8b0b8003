#include "agent/relay_client/wire/client_frame.h"

#include <array>

#include "drav/core/json/writer.h"

namespace drav::relay {

const json::TypeDesc& json_desc(json::Tag<ToolRole>) {
  static const json::TypeDesc d =
      json::words<ToolRole>("ToolRole", {"normal", "worker", "orchestrator_cli", "orchestrator_agent"});
  return d;
}
const json::TypeDesc& json_desc(json::Tag<ClientPlatform>) {
  static const json::TypeDesc d = json::words<ClientPlatform>("ClientPlatform", {"posix", "windows"});
  return d;
}

const json::TypeDesc& json_desc(json::Tag<JobInfo>) {
  static const json::TypeDesc d = json::record<JobInfo>("JobInfo")
                                      .field<&JobInfo::job_id>("job_id")
                                      .field<&JobInfo::exit_code>("exit_code")
                                      .field<&JobInfo::signal>("signal")
                                      .field<&JobInfo::timed_out>("timed_out")
                                      .field<&JobInfo::bytes>("bytes")
                                      .field<&JobInfo::spill>("spill")
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<ToolResult>) {
  static const json::TypeDesc d = json::record<ToolResult>("ToolResult")
                                      .field<&ToolResult::id>("id")
                                      .field<&ToolResult::outcome>("outcome")
                                      .field<&ToolResult::content>("content")
                                      .field<&ToolResult::version>("version", json::defaulted, json::skip_if_none)
                                      .field<&ToolResult::elapsed_ms>("elapsed_ms")
                                      .field<&ToolResult::job>("job", json::defaulted, json::skip_if_none)
                                      .field<&ToolResult::mutates>("mutates", json::defaulted, json::skip_if_false)
                                      .field<&ToolResult::images>("images", json::defaulted, json::skip_if_empty)
                                      .field<&ToolResult::shot>("shot", json::defaulted, json::skip_if_none)
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<ApprovalAnswer>) {
  static const json::TypeDesc d = json::record<ApprovalAnswer>("ApprovalAnswer")
                                      .field<&ApprovalAnswer::id>("id")
                                      .field<&ApprovalAnswer::reply>("reply")
                                      .field<&ApprovalAnswer::workers>("workers", json::defaulted, json::skip_if_empty)
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<ClientInfo>) {
  static const json::TypeDesc d = json::record<ClientInfo>("ClientInfo")
                                      .field<&ClientInfo::app_version>("app_version")
                                      .field<&ClientInfo::platform>("platform")
                                      .field<&ClientInfo::device_id>("device_id", json::defaulted, json::skip_if_empty)
                                      .field<&ClientInfo::tool_names_available>("tool_names_available")
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<RemoteTarget>) {
  static const json::TypeDesc d = json::record<RemoteTarget>("RemoteTarget")
                                      .field<&RemoteTarget::target>("target")
                                      .field<&RemoteTarget::args>("args")
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<ToolGates>) {
  static const json::TypeDesc d = json::record<ToolGates>("ToolGates")
                                      .field<&ToolGates::mcp>("mcp")
                                      .field<&ToolGates::desktop>("desktop")
                                      .field<&ToolGates::browser>("browser")
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<CompactionRequest>) {
  static const json::TypeDesc d = json::record<CompactionRequest>("CompactionRequest")
                                      .field<&CompactionRequest::checklist>("checklist")
                                      .field<&CompactionRequest::forced>("forced")
                                      .done();
  return d;
}

namespace reminder {

#define DRAV_REMINDER_RECORD(T, ...)                                        \
  const json::TypeDesc& json_desc(json::Tag<T>) {                          \
    static const json::TypeDesc d = json::record<T>(#T) __VA_ARGS__.done(); \
    return d;                                                               \
  }

DRAV_REMINDER_RECORD(CwdChanged, .field<&CwdChanged::cwd>("cwd"))
DRAV_REMINDER_RECORD(ModelSwitched, .field<&ModelSwitched::model>("model"))
DRAV_REMINDER_RECORD(DriveRules, .field<&DriveRules::context>("context"))
DRAV_REMINDER_RECORD(TeamRules, .field<&TeamRules::team>("team").field<&TeamRules::body>("body"))
DRAV_REMINDER_RECORD(OrchestrationLead, .field<&OrchestrationLead::mode>("mode"))
DRAV_REMINDER_RECORD(CreditsLow, .field<&CreditsLow::remaining>("remaining"))
DRAV_REMINDER_RECORD(BackgroundJobsStopped, .field<&BackgroundJobsStopped::lines>("lines"))
DRAV_REMINDER_RECORD(SessionContextNote,
                     .field<&SessionContextNote::date>("date")
                         .field<&SessionContextNote::shell>("shell", json::defaulted, json::skip_if_none)
                         .field<&SessionContextNote::git>("git")
                         .field<&SessionContextNote::check>("check", json::defaulted, json::skip_if_empty))
DRAV_REMINDER_RECORD(ProjectInstructions, .field<&ProjectInstructions::body>("body"))
DRAV_REMINDER_RECORD(McpServers, .field<&McpServers::names>("names"))
DRAV_REMINDER_RECORD(SkillsIndex, .field<&SkillsIndex::lines>("lines"))
DRAV_REMINDER_RECORD(PlanMode, .field<&PlanMode::on>("on"))
DRAV_REMINDER_RECORD(DeferredTools, .field<&DeferredTools::count>("count"))
DRAV_REMINDER_RECORD(Place, .field<&Place::place>("place"))

#undef DRAV_REMINDER_RECORD

}  // namespace reminder

const json::TypeDesc& json_desc(json::Tag<Reminder>) {
  static const json::TypeDesc d = json::tagged<Reminder>("Reminder", "kind")
                                      .fields<0>("cwd_changed")
                                      .fields<1>("model_switched")
                                      .unit<2>("autonomous_on")
                                      .unit<3>("autonomous_off")
                                      .fields<4>("drive_rules")
                                      .fields<5>("team_rules")
                                      .fields<6>("orchestration_lead")
                                      .fields<7>("credits_low")
                                      .unit<8>("credits_exhausted")
                                      .fields<9>("background_jobs_stopped")
                                      .fields<10>("session_context")
                                      .fields<11>("project_instructions")
                                      .fields<12>("mcp_servers")
                                      .fields<13>("skills_index")
                                      .fields<14>("plan_mode")
                                      .fields<15>("deferred_tools")
                                      .fields<16>("place")
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<Reminders>) {
  static const json::TypeDesc d = json::record<Reminders>("Reminders")
                                      .field<&Reminders::at>("at")
                                      .field<&Reminders::notes>("notes")
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<TurnStart>) {
  using T = TurnStart;
  static const json::TypeDesc d =
      json::record<T>("TurnStart")
          .field<&T::protocol>("protocol")
          .field<&T::conversation_id>("conversation_id")
          .field<&T::turn_id>("turn_id")
          .field<&T::turn>("turn")
          .field<&T::messages>("messages")
          .field<&T::model>("model")
          .field<&T::bias>("bias")
          .field<&T::reasoning>("reasoning")
          .field<&T::prior_model>("prior_model")
          .field<&T::auto_pinned>("auto_pinned")
          .field<&T::tool_role>("tool_role")
          .field<&T::cwd>("cwd")
          .field<&T::project_id>("project_id", json::defaulted, json::skip_if_empty)
          .field<&T::remote>("remote")
          .field<&T::auto_approve_edits>("auto_approve_edits")
          .field<&T::auto_approve_commands>("auto_approve_commands")
          .field<&T::autonomous>("autonomous")
          .field<&T::memory_enabled>("memory_enabled")
          .field<&T::plan_mode>("plan_mode")
          .field<&T::plan_pending>("plan_pending", json::defaulted, json::skip_if_false)
          .field<&T::calibration>("calibration")
          .field<&T::settled_gestures>("settled_gestures")
          .field<&T::flags_requested>("flags_requested")
          .field<&T::records>("records", json::defaulted, json::skip_if_empty)
          .field<&T::session>("session", json::defaulted, json::skip_if_none)
          .field<&T::provider_keys>("provider_keys", json::defaulted, json::skip_if_empty)
          .field<&T::tool_allow>("tool_allow", json::defaulted, json::skip_if_none)
          .field<&T::review>("review", json::defaulted, json::skip_if_false)
          .field<&T::reminders>("reminders", json::defaulted, json::skip_if_none)
          .field<&T::compaction>("compaction", json::defaulted, json::skip_if_none)
          .field<&T::gates>("gates", json::defaulted, json::skip_if_none)
          .field<&T::previous_end>("previous_end", json::defaulted, json::skip_if_none)
          .field<&T::client>("client")
          .done();
  return d;
}

namespace client {

#define DRAV_CLIENT_RECORD(T, ...)                                          \
  const json::TypeDesc& json_desc(json::Tag<T>) {                          \
    static const json::TypeDesc d = json::record<T>(#T) __VA_ARGS__.done(); \
    return d;                                                               \
  }

DRAV_CLIENT_RECORD(ToolProgress, .field<&ToolProgress::id>("id")
                                     .field<&ToolProgress::bytes_so_far>("bytes_so_far")
                                     .field<&ToolProgress::tail>("tail"))
DRAV_CLIENT_RECORD(AskReply, .field<&AskReply::id>("id")
                                 .field<&AskReply::answers>("answers")
                                 .field<&AskReply::dismissed>("dismissed"))
DRAV_CLIENT_RECORD(PlanMode, .field<&PlanMode::on>("on"))
DRAV_CLIENT_RECORD(FastForward, .field<&FastForward::on>("on"))
DRAV_CLIENT_RECORD(Steer, .field<&Steer::text>("text"))
DRAV_CLIENT_RECORD(Pong, .field<&Pong::nonce>("nonce"))
DRAV_CLIENT_RECORD(ApprovalPending, .field<&ApprovalPending::id>("id").field<&ApprovalPending::kind>("kind"))
DRAV_CLIENT_RECORD(ApprovalSettled, .field<&ApprovalSettled::id>("id"))

#undef DRAV_CLIENT_RECORD

}  // namespace client

namespace {
constexpr std::array<std::string_view, 12> kClientTypes = {
    "turn_start", "tool_result", "tool_progress", "approval_answer", "ask_reply", "cancel",
    "plan_mode", "fast_forward", "steer", "pong", "approval_pending", "approval_settled",
};
}  // namespace

const json::TypeDesc& json_desc(json::Tag<ClientFrame>) {
  static const json::TypeDesc d = json::tagged<ClientFrame>("ClientFrame", "type")
                                      .carries<0>("turn_start")
                                      .carries<1>("tool_result")
                                      .fields<2>("tool_progress")
                                      .carries<3>("approval_answer")
                                      .fields<4>("ask_reply")
                                      .unit<5>("cancel")
                                      .fields<6>("plan_mode")
                                      .fields<7>("fast_forward")
                                      .fields<8>("steer")
                                      .fields<9>("pong")
                                      .fields<10>("approval_pending")
                                      .fields<11>("approval_settled")
                                      .done();
  return d;
}

std::string_view ClientFrame::type_name() const { return kClientTypes[index()]; }

drav::Status ClientFrame::serialize(const ClientFrame& f, std::string& out) {
  json::Writer w(out);
  json::to_json(f, w);
  return {};
}

}  // namespace drav::relay
