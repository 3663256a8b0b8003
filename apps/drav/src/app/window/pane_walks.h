#pragma once
// Walks over the panes of every tab: activity of each pane, supervision of the workers that
// orchestrator conversations started, and the smaller walks actions and the agent use.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/window/notifications.h"

namespace drav::app {

enum class PaneActivity : std::uint8_t { Working = 0, Finished = 1, NeedsAttention = 2, Ended = 3 };
enum class WorkerHarness : std::uint8_t { DravAgent = 0, ClaudeCli = 1, CodexCli = 2, Shell = 3 };
enum class WorkerNoteKind : std::uint8_t { Started = 0, Working = 1, Complete = 2, Blocked = 3, Resumed = 4, Failed = 5 };

struct OrchestratedWorker {
  std::string name;
  std::string model;
  std::string task;
  std::string convo;
  std::uint64_t pane = 0;
  std::uint64_t usage_total = 0;
  bool restore_pending = false;
  bool stale = false;
  WorkerHarness harness = WorkerHarness::DravAgent;
  PaneActivity last_status = PaneActivity::Working;
};

inline constexpr std::size_t kMaxStaleWorkers = 6;
inline constexpr std::string_view kPreviousSessionWorkersNotice =
    "\u26A0 The workers from the previous session are no longer running \u2014 Drav does not restore terminal "
    "sessions. Their pills are kept, marked as from a previous session; click one to open that worker's own "
    "conversation and continue it there. Auto-approval was not restored \u2014 this conversation asks before it "
    "writes.";

PaneActivity pane_activity(const Pane& pane);

// The pane with this id in any tab, hidden worker tabs too.
Pane* find_pane_anywhere(App& app, std::uint64_t id);

// A command-line worker whose program is missing: it was working, now its pane idles, and
// its command block ended with status 127 or its output says the program was not found.
// A short reply alone is no sign of that.
bool is_command_not_found_output(WorkerHarness harness, PaneActivity last_status,
                                 std::optional<PaneActivity> activity, std::string_view output,
                                 std::optional<int> exit_status);

struct WorkerNote {
  WorkerNoteKind kind = WorkerNoteKind::Working;
  std::string text;
};
WorkerNote worker_outcome_text(PaneActivity old_status, PaneActivity activity, bool missing,
                               std::string_view reply_line, std::string_view end_note);

// Keeps a worker list in step with the live panes and checks restored workers; true when a
// restored worker was marked as from a previous session (the caller posts the notice).
bool flag_stale_workers(std::vector<OrchestratedWorker>& workers,
                        const std::map<std::uint64_t, std::string>& background_conversations,
                        const std::set<std::uint64_t>& live_panes);

struct PaneSnapshot {
  std::map<std::uint64_t, PaneActivity> activity;
  std::map<std::uint64_t, std::string> end_notes;
  std::map<std::uint64_t, std::uint64_t> usage;
  std::map<std::uint64_t, std::string> reply_lines;
  std::map<std::uint64_t, std::string> conversations;
  std::map<std::uint64_t, std::string> outputs;       // panes in the harness set
  std::map<std::uint64_t, std::string> folders;       // panes in the harness set
  std::map<std::uint64_t, int> exit_statuses;         // last finished command block
  std::map<std::uint64_t, std::vector<std::string>> pdfs;  // PDF items of agent panes, in order
};
PaneSnapshot snapshot_pane_activity(const App& app, const std::set<std::uint64_t>& harness_panes);

struct WorkerReplacement {
  std::string name;
  std::string task;
  std::string folder;
  std::uint64_t orchestrator = 0;
  std::uint64_t failed_pane = 0;
};
struct NamedWorkerNote {
  std::string worker;
  WorkerNote note;
};
struct SupervisionResult {
  std::vector<WorkerReplacement> replacements;
  std::vector<NamedWorkerNote> notes;
};
// Supervises one orchestrator's workers against this frame's snapshot.
SupervisionResult check_worker_panes(std::uint64_t orchestrator, std::vector<OrchestratedWorker>& workers,
                                     const PaneSnapshot& snapshot);
// The task quoted into a worker's command line after " -p '" (else " --full-auto '"), unquoted;
// a command with neither comes back as it is.
std::string task_from_worker_command(std::string_view command);

// "- id {} | tab {} | {kind} | {folder}\n" for every pane of the tab.
void describe_open_panes(const Tab& tab, std::uint64_t tab_index, std::string& out);
std::optional<std::filesystem::path> focused_pane_folder(const Tab& tab);
std::vector<std::uint64_t> collect_pane_ids(const Tab& tab);
// One row per agent pane for the notification centre. Given the centre, an idle pane it did
// not see busy and with no turn ended since is left out: its row would change nothing, and
// building it costs every frame.
void collect_pane_notification_rows(const Tab& tab, std::uint64_t tab_index, std::vector<PaneNotificationRow>& rows,
                                    const NotificationCenter* centre = nullptr);
// After the centre took the rows: the turn ends it was shown are no longer new.
void mark_turn_ends_seen(Tab& tab);

// The pane of the active tab a dropped text goes to: the one whose last rectangle holds the
// point, else the nearest within 6 points; never two.
std::optional<std::uint64_t> pane_at_point(const Tab& tab, float x, float y);
bool send_text_to_pane_at(App& app, float x, float y, const std::string& text);

}  // namespace drav::app
