#pragma once
// What every tool of a relay turn works with: the turn's context, the runner's per-turn state,
// the call site of one request, and the dispatcher that gates a call, asks the person where
// needed and routes it by name.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agent/harness/agent_event.h"
#include "agent/relay_client/wire/client_frame.h"
#include "agent/relay_client/wire/records/file_observation.h"
#include "agent/relay_client/wire/records/turn_context.h"
#include "agent/relay_client/wire/requests.h"
#include "agent/relay_client/wire/tool_args.h"
#include "agent/relay_client/journal/session_journal.h"
#include "agent/harness/turn_cells.h"
#include "settings/settings_record.h"

namespace drav::relay {

class TurnChannel;

// The conversation's journal for one turn, shared by the loop, the frame handling and the
// runner on the turn's worker thread.
struct JournalCell {
  template <class... A>
  explicit JournalCell(A&&... args) : journal(std::forward<A>(args)...) {}
  SessionJournal journal;
  bool mirroring = false;
};

// The turn's settings as every tool reads them; the three cells stay shared with the pane.
struct ToolCallContext {
  std::string turn_id;
  std::string model;
  std::filesystem::path cwd;
  std::string conversation_id;
  std::optional<RemoteTarget> remote;
  std::optional<std::vector<std::string>> tool_allow;
  std::optional<std::filesystem::path> review_root;
  agent::SharedFlag plan_mode = agent::make_flag();
  agent::SharedFlag cancelled = agent::make_flag();
  agent::SharedFlag hands_off = agent::make_flag();
  bool auto_approve_edits = false;
  bool auto_approve_commands = false;
  bool autonomous = false;
  bool can_ask = true;
  bool memory_enabled = false;
  bool readonly_unasked = false;
  bool auto_pinned = false;
  settings::HarnessSettings harness;
  // A relay turn keeps its guards, untrusted-data wrapping and strict argument readers
  // whatever `tools` says; a context made by hand follows the switch.
  bool hardening_pinned = false;
  ToolRole tool_role = ToolRole::Normal;
};
inline bool hardened(const ToolCallContext& ctx) { return ctx.hardening_pinned || ctx.harness.tools; }
// `guards` only decides whether a screenshot comes back as an image, which is no safety step.
inline bool guarded(const ToolCallContext& ctx) { return ctx.harness.guards; }

// Per-turn tallies shared with the turn loop and its frame handling, all on the turn's
// worker thread, one update at a time.
struct TurnTally {
  std::set<std::string> changed_paths;
  std::set<std::string> tool_call_ids;
  std::set<std::string> ask_ids;
  std::int32_t diff_adds = 0;
  std::int32_t diff_dels = 0;
  std::uint32_t commands_run = 0;
  // For the turn summary.
  std::uint32_t tools_run = 0;
  std::uint32_t tools_failed = 0;
  std::uint32_t tools_denied = 0;
  std::uint32_t questions_asked = 0;
};

struct ToolRunState {
  agent::EventSender sender;
  std::optional<std::string> batch_first_id;
  std::optional<std::string> batch_last_id;
  // Call id -> that call's decision: the worker to start, or none when declined.
  std::map<std::string, std::optional<ProposedWorker>> batch_spawned;
  std::uint32_t batch_spawn_count = 0;
  bool batch_spawn_asked = false;
  std::optional<WireImage> shot;
  std::optional<std::string> preapproved_call;
  ToolCallContext ctx;
  std::shared_ptr<JournalCell> journal;
  std::shared_ptr<TurnTally> tally = std::make_shared<TurnTally>();
};

// The assistant message a request serves.
struct SiteMessage {
  std::string text;
  std::vector<LoggedToolCall> calls;
};

struct ToolCallSite {
  TurnChannel* conn = nullptr;  // frames to the relay; none in tools run without one
  std::string id;
  SiteMessage message;
};

inline constexpr std::uint8_t kOutcomeOk = 0;
inline constexpr std::uint8_t kOutcomeFailed = 1;
inline constexpr std::uint8_t kOutcomeDenied = 2;

// One call as the dispatcher and the tools see it, with the slots the runner reads after.
struct ToolCall {
  ToolRunState& state;
  const ToolCallSite& site;
  std::string id;
  std::string name;
  std::string_view args_text;  // the request's, which outlives the call: a big write's text is not copied
  const ToolArgs& args;
  std::uint8_t outcome = kOutcomeOk;
  std::optional<FileVersion> observation;  // a local read_file's version
  std::vector<WireImage> images;
  std::optional<std::filesystem::path> run_folder;
  // Set by a tool that ended its text with its own spill note.
  bool own_spill_note = false;
};

using ToolHandler = std::function<std::string(ToolCall&)>;
using ToolDispatcher = std::map<std::string, ToolHandler, std::less<>>;

// How the card of a call the relay ran reads: the tool's name alone, none, or a title over
// a detail that is an argument (as it is, quoted, or cut to 60 characters) or a fixed text.
enum class CardForm : std::uint8_t { Plain, None, Arg, QuotedArg, ShortArg, Text };
struct ToolCard {
  CardForm form = CardForm::Plain;
  std::string_view title{};
  std::string_view detail{};  // the argument's key, or the text itself
  bool operator==(const ToolCard&) const = default;
};

// What the runner, the frames, the gates and the cap know of a tool besides its handler.
struct ToolTraits {
  bool answered_by_server = false;  // a call of it that reaches the desktop has no answer here
  bool asks_user = false;           // its card on the relay's run is the answered question
  bool changes_files = false;       // the gate of changes outside the project applies
  bool runs_command = false;
  bool calls_mcp = false;
  bool reads_file = false;          // the secret guard checks its path; the journal keeps the version it read
  bool whole_result = false;        // the model gets it uncut
  bool own_output = false;          // Drav's own text, never wrapped as untrusted data
  bool blocked_in_plan_mode = false;
  ToolCard card{};
  bool operator==(const ToolTraits&) const = default;
};

// The traits of every tool the desktop knows; every name it does not know gets one shared
// entry of default traits.
const ToolTraits& tool_traits(std::string_view name);

// Approval scopes.
enum class ApprovalScope : std::uint8_t { Commands, Edits, None };
ApprovalKind wire_approval_kind(std::uint8_t kind);

// Sends a frame to the relay on the call's channel; nothing without one.
void send_frame(const ToolCallSite& site, ClientFrame f);

std::string dispatch_tool_call(const ToolDispatcher& tools, ToolCall& call);
// mcp_server: an MCP call to a server of the user's list rather than to a connector, with the
// host its request goes to (empty for a program on this computer).
bool request_approval(ToolRunState& state, const ToolCallSite& site, std::uint8_t kind, std::string detail,
                      std::uint8_t scope, std::optional<std::string> mcp_server = std::nullopt);
bool take_preapproved_call(ToolRunState& state, std::string_view id);
void end_tool_card(std::uint8_t& slot, const agent::EventSender& sender, std::uint8_t outcome);
void open_tool_card(const agent::EventSender& sender, std::string title, std::string detail);
// Opens a card titled with the label, settles it denied and gives the text.
std::string refuse_call(ToolCall& call, std::string label, std::string text);

// Posts the agents started in the batch, then clears the batch.
void end_tool_batch(ToolRunState& state);

// The project folder of the calling thread, set around one dispatch.
std::optional<std::filesystem::path>& current_project_dir();

// Argument readers: a missing or mistyped value counts as empty, absent or false.
std::string text_arg(const ToolArgs& args, std::string_view key, std::string_view fallback = {});
// The same text without a copy, valid while `args` lives: for a file's whole content.
std::string_view text_arg_view(const ToolArgs& args, std::string_view key);
std::optional<std::uint64_t> count_arg(const ToolArgs& args, std::string_view key);
bool flag_arg(const ToolArgs& args, std::string_view key);
// A call's argument text read by the strict reader, keys in the text's order (a repeated key
// keeps its first place and its last value); text that does not read gives an empty object.
ToolArgs read_tool_args(std::string_view text);

}  // namespace drav::relay
