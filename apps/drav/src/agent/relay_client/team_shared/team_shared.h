#pragma once
// The team's shared items: the local mirror (`mirror.json` and the item files under the
// account's `team-shared` folder), the snapshot published for every reader, its conditional
// refresh from the relay, and the share and removal jobs of the team's owners and admins.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drav/core/json/free_value.h"
#include "drav/core/json/record.h"
#include "drav/core/result.h"

namespace drav::relay {

enum class TeamAccess : std::uint8_t { None, Read, Write };
const json::TypeDesc& json_desc(json::Tag<TeamAccess>);

struct Item {
  std::string id = {};
  std::string kind = {};  // "drive_workflow", "rules", "tab_config", "skill", …
  std::string name = {};
  std::int64_t version = 0;
  json::FreeValue body = {};
  std::optional<std::string> updated_by = {};
  std::int64_t updated_at = 0;
};
const json::TypeDesc& json_desc(json::Tag<Item>);

struct Mirror {
  std::uint32_t format = 1;
  std::string team_id = {};
  std::string team_name = {};
  std::string role = {};
  TeamAccess access = TeamAccess::None;
  std::vector<Item> items = {};  // in mirror order
};
const json::TypeDesc& json_desc(json::Tag<Mirror>);

struct SharedItemFile {
  std::string id;
  std::filesystem::path path;
};

// A team tab config that reads as one; `config` holds the window's own record, which this
// layer cannot name.
struct SharedTabConfig {
  std::filesystem::path path;
  std::shared_ptr<const void> config;
};

struct TeamSharedSnapshot {
  Mirror mirror;
  std::vector<SharedItemFile> files;       // drive and tab_configs files, in the order written
  std::vector<SharedTabConfig> tab_configs;
};

// The window installs its tab config reader: null when the text is not a valid tab config.
using TeamTabConfigReader =
    std::function<std::shared_ptr<const void>(std::string_view text, const std::filesystem::path& path)>;
void set_team_tab_config_reader(TeamTabConfigReader reader);

// The watchers of configuration files take what was just written as Drav's own change; the
// MCP client installs its mark_config_files_seen here.
void set_config_files_seen_hook(std::function<void()> hook);
void config_files_seen();

// `team-shared` in the signed-in account's folder.
std::filesystem::path team_shared_dir();

// The mirror file's strict reader and compact writer.
json::ReadResult<Mirror> read_team_shared_mirror_text(std::string_view text);
Result<std::string> write_team_shared_mirror(const Mirror& mirror);
json::ReadResult<Item> read_team_shared_item(std::string_view text);
std::string write_team_shared_item(const Item& item);

// `mirror.json` in the folder; a damaged file or another layout is moved to
// "mirror.json.corrupt" and logged.
std::optional<Mirror> read_team_shared_mirror(const std::filesystem::path& folder);

std::string sanitize_shared_file_name(std::string_view name);

// Rewrites `drive` and `tab_configs` from the mirror, then the team library.
Result<TeamSharedSnapshot> write_shared_items_to_disk(const std::filesystem::path& folder,
                                                      const Mirror& mirror);

// For the signed-in account: mirror from disk, files rewritten, snapshot published.
void load_team_shared_mirror();

std::shared_ptr<const TeamSharedSnapshot> team_shared_items();
void publish_team_shared_items(std::shared_ptr<const TeamSharedSnapshot> snapshot);
std::optional<std::string> team_shared_etag();
void set_team_shared_etag(std::optional<std::string> tag);

// ---- Refresh from the relay ----

struct TeamSharedOutcome {
  enum class Kind : std::uint8_t { Failed, Unchanged, Updated, Dropped, Abandoned };
  Kind kind = Kind::Failed;
  std::size_t items = 0;  // unchanged and updated
  std::string error;      // failed
};

inline constexpr std::size_t kTeamListMaxBytes = 1'048'576;
inline constexpr std::size_t kTeamItemMaxBytes = 524'288;
inline constexpr std::chrono::seconds kTeamRefreshWithSnapshot{900};
inline constexpr std::chrono::seconds kTeamRefreshWithout{3600};

TeamSharedOutcome fetch_team_shared();
// {"event":"team_shared","outcome":"updated","items":3}
std::string team_shared_outcome_line(const TeamSharedOutcome& outcome);
void log_team_shared_outcome(const TeamSharedOutcome& outcome);

using TeamRefreshClock = std::chrono::steady_clock;
bool try_begin_team_shared_refresh();
void end_team_shared_refresh();
void note_team_shared_refresh(std::optional<TeamRefreshClock::time_point> at);
std::optional<TeamRefreshClock::time_point> last_team_shared_refresh();

// The start-up refresh: waits for the gate, publishes the mirror on disk, then fetches.
void refresh_team_shared();
void team_shared_refresh_thread_main();
// Every frame; never waits for the network.
void refresh_team_shared_if_due();
void refresh_team_shared_if_due(TeamRefreshClock::time_point now);
// On a share or removal job's thread.
void refresh_team_shared_now();

// Tests replace what the frame check reads and runs: whether a snapshot exists, and the
// whole refresh body (the signed-in check, the fetch and its log line). Setting them also
// resets the gate and the refresh time.
struct TeamRefreshHooks {
  std::function<bool()> has_snapshot;
  std::function<void()> refresh;
};
void set_team_refresh_hooks(TeamRefreshHooks hooks);

// ---- Sharing and removing ----

std::string team_shared_item_id(std::string_view kind, std::string_view name, std::string_view seed);
// A Drive object's shared-item id: its kind id, display name and path below the Drive root.
std::string drive_share_entry(const std::filesystem::path& root, const std::filesystem::path& object,
                              std::string_view kind_word);
Result<std::int64_t> share_team_item(const std::string& id, const std::string& kind,
                                     const std::string& name, const json::FreeValue& body,
                                     std::optional<std::int64_t> version);
drav::Status remove_team_item(const std::string& id, std::optional<std::int64_t> version);
std::string team_share_refusal_text(long status, std::string_view body);
std::string append_share_notes(const std::vector<std::string>& notes, std::string text);
void share_team_item_job(const std::string& id, const std::string& kind, const std::string& name,
                         const json::FreeValue& body, const std::vector<std::string>& notes);
// The Drive's share action: kind_word "drive_workflow"…, object_kind "workflow"….
void share_drive_object_job(const std::filesystem::path& root, const std::filesystem::path& object,
                            const std::string& kind_word, const std::string& object_kind);
void share_team_item_worker(std::string id, std::string kind, std::string name, json::FreeValue body);
void remove_team_item_worker(std::string id, std::string name, std::optional<std::int64_t> version);
void forget_team_shared_data();

// The sharing status list: workers append, the frame takes it whole.
void set_team_share_status(std::string text);
std::vector<std::string> take_team_share_statuses();

// Per-request limits: 8 s for the fetch, 20 s for shares; tests shorten them.
struct TeamRequestLimits {
  std::chrono::milliseconds fetch{8000};
  std::chrono::milliseconds share{20000};
};
void set_team_request_limits(TeamRequestLimits limits);

namespace testing {
// Marks the locks as left damaged by a failed thread, or heals them.
void poison_team_snapshot(bool poisoned);  // the snapshot, the tag and the status list
void poison_team_refresh_gate(bool poisoned);
}  // namespace testing

}  // namespace drav::relay
