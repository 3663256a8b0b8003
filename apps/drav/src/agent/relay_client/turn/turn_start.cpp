/*
 * Collects what a turn's first frame needs from disk and settings, and copies it with the
 * request's values into one TurnStart. gather_turn_context must run first: it refreshes the
 * library and server lists, then reads the gates, session and ids that build_turn_start moves into
 * the frame. Whether to reload is decided by a process-wide record of modification times, guarded
 * by a mutex and updated by the check itself. An account reset clears that record, so the next
 * check counts the watched files as changed.
 */
#include "agent/relay_client/turn/turn_start.h"

#include "agent/mcp/server_list.h"
#include "agent/mcp/sources.h"
#include "settings/hooks.h"

#include "agent/harness/flags.h"

#include <bit>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>

#include "agent/context/library_index.h"
#include "agent/relay_client/channel/relay_http.h"
#include "agent/context/session_context.h"
#include "agent/relay_client/tools/skill_library.h"
#include "drav/core/atomic_file.h"
#include "drav/core/file_read.h"
#include "drav/core/json/value.h"
#include "drav/platform/process_tree.h"
#include "settings/data_dirs.h"

#ifndef DRAV_VERSION
// Used when the build defines no version; it goes into the frame as the client's app version.
#define DRAV_VERSION "0.0.0"
#endif

namespace drav::relay {
namespace {

// Text of nothing but whitespace gives an empty string, which load_device_id treats as no id.
std::string trim(std::string s) {
  const char* ws = " \t\r\n\f\v";
  auto b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

// The kind is part of the key, so one path watched under two kinds has two entries. The defaulted
// comparison gives the order std::map needs.
struct WatchKey {
  std::string path;
  WatchedKind kind;
  auto operator<=>(const WatchKey&) const = default;
};

// A key that is absent was never checked; a key with an empty time was checked and had no readable
// time.
struct WatchRecord {
  std::mutex mu;
  std::map<WatchKey, std::optional<std::filesystem::file_time_type>> seen;
};
WatchRecord& watch_record() {
  static WatchRecord r;
  return r;
}


// The error_code form does not throw. Any failure to read the time, not just a missing file, gives
// an empty result.
std::optional<std::filesystem::file_time_type> mtime_of(const std::filesystem::path& p) {
  std::error_code ec;
  auto t = std::filesystem::last_write_time(p, ec);
  if (ec) return std::nullopt;
  return t;
}

// The stored list written as one JSON value and read back as the protocol's.
template <class To, class From>
std::vector<To> convert_list(const std::vector<From>& from) {
  json::Value v;
  json::to_json(from, v);
  auto back = json::from_json_value<std::vector<To>>(v);
  // The round trip through JSON works only while the two types agree on their fields; a mismatch
  // ends here as a TurnStartFault.
  if (!back) throw TurnStartFault("turn start conversion failed: " + back.error().text());
  return std::move(*back);
}

}  // namespace

// Compares and records in one pass under the lock, so a second call with the same list returns
// false. It does not stop at the first change, or the later files would be reported again next
// time.
bool config_files_changed(const std::vector<WatchedFile>& files) {
  auto& r = watch_record();
  std::lock_guard lock(r.mu);
  bool changed = false;
  for (const auto& f : files) {
    WatchKey key{f.path.string(), f.kind};
    auto it = r.seen.find(key);
    // Two empty times are equal, so a file that stays missing is no change, while one that appears
    // or vanishes is. An older time than before also counts.
    if (it != r.seen.end() && it->second == f.mtime) continue;
    r.seen[key] = f.mtime;
    changed = true;
  }
  return changed;
}

// Lists the library's config files for the folder plus the two settings folders, and stamps each
// with its present modification time.
std::vector<WatchedFile> watched_config_files(const std::optional<std::filesystem::path>& folder) {
  std::vector<WatchedFile> out;
  for (auto& path : agent::library_config_files(folder)) {
    const auto name = path.filename();
    WatchedKind kind = WatchedKind::ProjectFile;
    // Files directly in a .drav folder stay ProjectFile; the rest are told apart by name. The name
    // was taken above, before the path is moved into the list.
    if (path.parent_path().filename() != ".drav") kind = name == "library.json" ? WatchedKind::Library : WatchedKind::McpServers;
    out.push_back({std::move(path), kind, {}});
  }
  // For a folder the time normally moves when entries are added, removed or renamed, not when a
  // file inside is rewritten in place.
  out.push_back({settings::user_data_root(), WatchedKind::DataFolder, {}});
  out.push_back({settings::config_dir(), WatchedKind::SettingsFolder, {}});
  for (auto& f : out) f.mtime = mtime_of(f.path);
  return out;
}

// True when something changed and both lists were reloaded. Without a change the library is still
// loaded if none is cached for this folder.
bool refresh_turn_sources(const std::optional<std::filesystem::path>& folder) {
  if (config_files_changed(watched_config_files(folder))) {
    // Must come before the loads; afterwards it would throw away what they had just cached.
    mark_config_files_seen();
    (void)load_library_shared(folder);  // stores a current index; the turn reads it from there
    load_mcp_servers();
    return true;
  }
  if (!cached_library_for(folder)) (void)load_library_shared(folder);  // fills the kept index for the turn
  return false;
}

// Returns the saved id, or makes one and tries to save it. A file that is missing, unreadable or
// blank leads to a new id.
std::string load_device_id() {
  const auto file = settings::user_data_root() / "device_id";
  if (auto text = core::read_whole_file(file)) {
    auto id = trim(*text);
    if (!id.empty()) return id;
  }
  using namespace std::chrono;
  const auto since = system_clock::now().time_since_epoch();
  // A clock set before the epoch gives 0 here, not a huge number from the cast.
  const auto ns = since.count() < 0 ? 0ull : static_cast<unsigned long long>(duration_cast<nanoseconds>(since).count());
  char buf[32];
  // Sixteen hex digits of time and eight of process id make 24 characters, which fit the buffer. A
  // time of 255 and process 16 would give 00000000000000ff00000010.
  std::snprintf(buf, sizeof buf, "%016llx%08x", ns, static_cast<unsigned>(platform::process_id()));
  std::string id(buf);
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  core::replace_file_or_log(file, id);  // unsaved, the id still serves this run
  return id;
}

// The refresh and the library scan come before the gates, so those are worked out from current
// sources. previous_end is not filled here; a caller that has one sets it before build_turn_start.
TurnContext gather_turn_context(const TurnRequest& request, std::vector<JournalRow> records, std::uint64_t turn,
                                bool plan_pending, std::map<std::string, std::string> provider_keys) {
  std::optional<std::filesystem::path> folder;
  // A remote or review turn has no folder here, so the refresh, the library scan and the gates
  // leave project files out.
  if (!request.remote_target && !request.review) folder = request.cwd;
  (void)refresh_turn_sources(folder);  // the reload is what counts here, not whether anything changed
  // The folder's library, scanned now when stale, so the turn's not-forcing source checks see it.
  (void)library::library_for_folder_now(folder);
  TurnContext c;
  c.gates = turn_tool_gates(folder);
  // A remote turn's folder is on another machine: nothing local describes it.
  c.session = agent::build_session_context(request.cwd, request.remote_target.has_value());
  c.device_id = load_device_id();
  c.project_id = project_id_of_folder(request.cwd);
  c.records = std::move(records);
  c.turn = turn;
  c.plan_pending = plan_pending;
  c.provider_keys = std::move(provider_keys);
  c.platform = ClientPlatform::Posix;
  return c;
}

// Takes the context by value and moves its parts into the frame, while the request is only read
// and copied. A failed conversion throws before any frame exists.
ClientFrame build_turn_start(const TurnRequest& r, TurnContext c) {
  TurnStart t;
  t.protocol = TURN_PROTOCOL_VERSION;
  t.conversation_id = r.conversation_id;
  t.turn_id = r.turn_id;
  t.turn = c.turn;
  t.messages = convert_list<WireMessage>(r.messages);
  t.model = r.model;
  t.bias = r.bias;
  t.reasoning = r.reasoning;
  t.prior_model = r.prior_model;
  t.auto_pinned = r.auto_pinned;
  t.tool_role = r.tool_role;
  t.cwd = r.cwd.string();  // the writer replaces invalid UTF-8
  t.project_id = std::move(c.project_id);
  if (r.remote_target) t.remote = RemoteTarget{*r.remote_target, r.remote_args};
  t.auto_approve_edits = r.auto_approve_edits;
  t.auto_approve_commands = r.auto_approve_commands;
  t.autonomous = r.autonomous;
  t.memory_enabled = r.memory_enabled;
  // A null cell counts as off. The pump takes this value as the one already sent, so a later
  // switch goes out as a PlanMode frame.
  t.plan_mode = r.plan_mode && r.plan_mode->load() != 0;
  t.plan_pending = c.plan_pending;
  if (r.calibration) {
    // The cell holds a float as its raw bits, with 0 for none: 0x3F800000 is sent as 1.0. A
    // calibration of exactly +0.0 has the same bits as none and is left out.
    const std::uint32_t bits = r.calibration->load();
    if (bits != 0) t.calibration = std::bit_cast<float>(bits);
  }
  t.settled_gestures = convert_list<SettledEvent>(r.settled_gestures);
  t.flags_requested = harness_flags_summary(r.harness);
  t.records = std::move(c.records);
  t.session = std::move(c.session);
  t.provider_keys = std::move(c.provider_keys);
  t.tool_allow = r.tool_allow;
  t.review = r.review;
  // The position is sent only along with a list, and an empty list still counts as one. The forced
  // mark below likewise needs a checklist.
  if (r.reminders) t.reminders = Reminders{r.reminder_at, *r.reminders};
  if (r.compaction_checklist) t.compaction = CompactionRequest{*r.compaction_checklist, r.compaction_forced};
  t.gates = c.gates;
  t.previous_end = std::move(c.previous_end);
  t.client.app_version = DRAV_VERSION;
  t.client.platform = c.platform;
  t.client.device_id = std::move(c.device_id);
  return ClientFrame(std::move(t));
}

// ---- least forms of neighbouring services; their owners replace them ----

std::string harness_flags_summary(const settings::HarnessSettings& h) { return harness_flags_summary(harness_flag(h)); }

ToolGates turn_tool_gates(const std::optional<std::filesystem::path>& folder) {
  const auto flags = agent::mcp::mcp_turn_flags_for(folder);
  return ToolGates{flags.any_source, false, flags.browser_found};
}

// A changed server or library file: the next look-up reads them again.
void mark_config_files_seen() { agent::mcp::invalidate_library_caches(); }

void load_mcp_servers() { (void)agent::mcp::load_mcp_servers(); }

namespace {
// Another account may see other team files: the next turn looks at every file afresh.
const bool g_config_reset_hook = [] {
  // Registered while the program's statics are set up. The inner block releases the record's lock
  // before the caches are dropped, so the two steps do not hold it together.
  settings::set_account_reset_hook(settings::AccountResetStep::ConfigFilesSeen, [] {
    {
      auto& r = watch_record();
      std::lock_guard lock(r.mu);
      r.seen.clear();
    }
    mark_config_files_seen();
  });
  return true;
}();
}  // namespace

}  // namespace drav::relay
