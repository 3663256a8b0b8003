#pragma once
// Fills the turn_start frame: the facts that need work (gather_turn_context) and the
// request's own values (build_turn_start).
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "agent/relay_client/wire/client_frame.h"
#include "agent/relay_client/wire/wire_msg.h"
#include "agent/harness/turn_cells.h"
#include "settings/settings_record.h"

namespace drav::relay {

// What the agent session hands one relay turn (the fields the turn start reads).
struct TurnRequest {
  std::string turn_id;
  std::string conversation_id;
  // Tags the final history: the start time in seconds, "-", the history's length.
  std::string turn_key;
  std::vector<stored::WireMsg> messages;
  std::string model;
  std::string bias;
  std::optional<std::string> reasoning;
  std::optional<std::string> prior_model;
  bool auto_pinned = false;
  ToolRole tool_role = ToolRole::Normal;
  std::filesystem::path cwd;
  std::optional<std::string> remote_target;
  std::vector<std::string> remote_args;
  bool auto_approve_edits = false;
  bool auto_approve_commands = false;
  bool autonomous = false;
  bool memory_enabled = false;
  // Commands the read-only classifier allows run without a card.
  bool readonly_unasked = false;
  // Shared with the agent session's thread; read once when the frame is built.
  std::shared_ptr<std::atomic<std::uint8_t>> plan_mode = std::make_shared<std::atomic<std::uint8_t>>(0);
  std::uint8_t plan_pending = 0;
  std::shared_ptr<std::atomic<std::uint32_t>> calibration = std::make_shared<std::atomic<std::uint32_t>>(0);
  std::vector<SettledEvent> settled_gestures;
  settings::HarnessSettings harness;
  std::optional<std::vector<std::string>> tool_allow;
  bool review = false;  // only its presence is used
  std::optional<std::vector<Reminder>> reminders;
  std::uint32_t reminder_at = 0;
  std::optional<std::string> compaction_checklist;
  bool compaction_forced = false;
  std::optional<std::filesystem::path> journal_path;
  std::shared_ptr<std::atomic<bool>> journal_listener;  // the journal's listener handle
  // Shared with the agent session for the turn's length.
  agent::SharedFlag cancel = agent::make_flag();
  agent::SharedFlag fast_forward;  // none: the session offers no fast-forward
  std::shared_ptr<agent::SteeringCell> steer;
  std::shared_ptr<agent::FinalHistoryCell> messages_cell = std::make_shared<agent::FinalHistoryCell>();
};

struct TurnContext {
  std::vector<JournalRow> records;
  std::string device_id;
  std::string project_id;
  std::optional<SessionContext> session;
  std::optional<EndReason> previous_end;
  std::uint64_t turn = 0;
  std::map<std::string, std::string> provider_keys;
  bool plan_pending = false;
  ClientPlatform platform = ClientPlatform::Posix;
  ToolGates gates;
};

// A conversion between the stored and the protocol form failed: a program fault that the
// turn worker catches to end the turn; it never takes the process down.
struct TurnStartFault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class WatchedKind : std::uint8_t { McpServers, Library, DataFolder, SettingsFolder, ProjectFile };
struct WatchedFile {
  std::filesystem::path path;
  WatchedKind kind = WatchedKind::ProjectFile;
  std::optional<std::filesystem::file_time_type> mtime;  // none: the file does not exist
};

TurnContext gather_turn_context(const TurnRequest& request, std::vector<JournalRow> records, std::uint64_t turn,
                                bool plan_pending, std::map<std::string, std::string> provider_keys);
// Throws TurnStartFault only on a broken stored-to-protocol conversion.
ClientFrame build_turn_start(const TurnRequest& request, TurnContext context);
std::string load_device_id();
bool refresh_turn_sources(const std::optional<std::filesystem::path>& folder);
bool config_files_changed(const std::vector<WatchedFile>& files);

// Neighbours' services in their least form until their owners land them.
std::vector<WatchedFile> watched_config_files(const std::optional<std::filesystem::path>& folder);
std::string harness_flags_summary(const settings::HarnessSettings& harness);
ToolGates turn_tool_gates(const std::optional<std::filesystem::path>& folder);
void mark_config_files_seen();
void load_mcp_servers();

}  // namespace drav::relay
