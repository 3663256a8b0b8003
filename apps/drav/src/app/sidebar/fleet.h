#pragma once
// The agent runs dashboard and the workers strip: the live runs of the window, the saved
// conversations, the chips of an orchestration, what each shows, and the outcomes.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/app.h"
#include "app/sidebar/vertical_tabs.h"
#include "drav/ui/color.h"
#include "pane/prompt/conversation_picker.h"

namespace drav::app {

using pane::ConversationListEntry;
using pane::ConversationSource;

// --- Agent runs dashboard ---------------------------------------------------------------------

struct AgentRun {
  std::string title;
  std::string model;
  std::uint64_t tab_index = 0;
  std::uint64_t pane_id = 0;
  bool running = false;
  bool awaiting_approval = false;
  friend bool operator==(const AgentRun&, const AgentRun&) = default;
};

// One entry per agent pane of the tab, depth first.
void collect_agent_runs(const Tab& tab, std::uint64_t tab_index, std::vector<AgentRun>& out);
std::vector<AgentRun> collect_window_runs(const App& app);

struct RunsDashboardState {
  std::string query;
  std::optional<ConversationSource> source_filter;  // absent: All
};

namespace runs_outcome {
struct Close {
  friend bool operator==(const Close&, const Close&) = default;
};
struct OpenConversation {
  std::string id;
  friend bool operator==(const OpenConversation&, const OpenConversation&) = default;
};
struct FocusRun {
  std::uint64_t tab_index = 0, pane_id = 0;
  friend bool operator==(const FocusRun&, const FocusRun&) = default;
};
struct NewAgent {
  friend bool operator==(const NewAgent&, const NewAgent&) = default;
};
}  // namespace runs_outcome
using RunsDashboardOutcome =
    std::variant<runs_outcome::Close, runs_outcome::OpenConversation, runs_outcome::FocusRun, runs_outcome::NewAgent>;

// The query trimmed and lower-cased.
std::string runs_search_key(std::string_view query);
std::vector<std::size_t> filter_live_runs(const std::vector<AgentRun>& runs, std::string_view key);
// The ACTIVE section shows only under the source filter All.
bool shows_active_section(std::size_t kept_live, const std::optional<ConversationSource>& filter);
std::vector<std::size_t> filter_saved_runs(std::span<const ConversationListEntry> saved,
                                           const std::optional<ConversationSource>& filter, std::string_view key);

const char* source_word(ConversationSource s);
std::string source_dropdown_text(const std::optional<ConversationSource>& filter);

const char* live_status_word(const AgentRun& run);
std::string live_second_line(const AgentRun& run);
ui::Rgba live_dot_colour(const AgentRun& run);
// Whole below 10000, else thousands with one decimal and "k".
std::string dashboard_token_text(std::uint64_t tokens);
// Seconds with one decimal and "s".
std::string dashboard_run_time_text(std::uint64_t ms);
std::string saved_second_line(const ConversationListEntry& entry);

// Draws the dashboard over the rectangle; Escape anywhere in the frame closes it.
std::optional<RunsDashboardOutcome> draw_runs_sidebar(const ScreenRect& rect, RunsDashboardState& state,
                                                      const std::vector<AgentRun>& runs,
                                                      std::span<const ConversationListEntry> saved,
                                                      std::string_view initials);

// The file to open for a saved conversation id: the listing's file, else <folder>/<id>.json.
std::filesystem::path conversation_file_for(std::span<const ConversationListEntry> saved, const std::string& id,
                                            const std::filesystem::path& folder);

// Activates the tab, sets its focused pane and asks the pane (and its composer) for focus;
// a tab index past the end does nothing.
void focus_run(App& app, std::uint64_t tab_index, std::uint64_t pane_id);

// Carries the outcome out; the dashboard is closed first whatever it was.
void apply_runs_outcome(App& app, std::optional<RunsDashboardState>& dashboard, const RunsDashboardOutcome& outcome,
                        std::span<const ConversationListEntry> saved);

// --- Workers panel ----------------------------------------------------------------------------

struct WorkerRow {
  std::string name, model, task, conversation, harness;
  std::uint64_t tab_index = 0;
  std::uint64_t pane_id = 0;
  std::uint64_t tokens = 0;
  bool lead = false;
  bool previous_session = false;
  std::uint8_t state = 0;
  friend bool operator==(const WorkerRow&, const WorkerRow&) = default;
};

struct Orchestration {
  std::uint64_t tab_index = 0;
  std::uint64_t pane_id = 0;
  friend bool operator==(const Orchestration&, const Orchestration&) = default;
};
// Sets the slot for each orchestrator of the tab that the focused pane belongs to.
void find_orchestration(const Tab& tab, std::uint64_t tab_index, std::uint64_t focused,
                        std::optional<Orchestration>& slot);
std::optional<Orchestration> find_window_orchestration(const App& app);

// Clears `restored`; a worker stays live only when its pane shows its own conversation.
bool match_restored_workers(std::vector<agent::OrchestrationWorker>& workers,
                            const std::map<std::uint64_t, std::string>& conversations_by_pane);

const char* harness_label(std::uint8_t harness);
std::vector<WorkerRow> build_worker_rows(const App& app, const Orchestration& o);

// h = h × 31 + b over the name's bytes, wrapping in 32 bits; index h mod 5.
std::size_t avatar_colour_index(std::string_view name);
ui::Rgba avatar_colour(std::size_t index);
std::string avatar_initial(std::string_view name);
// More than 16 characters: the first 15 and "…".
std::string chip_name(std::string_view name);
const char* worker_status_word(const WorkerRow& row);
ui::Rgba worker_status_colour(const WorkerRow& row);
bool chip_focused(const WorkerRow& row, std::uint64_t focused_pane);
// "harness {}" [" · " model] [" · " tokens " tokens"].
std::string worker_card_meta_line(const WorkerRow& row);
std::optional<std::string> worker_card_paragraph(const WorkerRow& row);
std::string worker_task_text(std::string_view task);

namespace workers_outcome {
struct FocusWorker {
  std::uint64_t tab_index = 0, pane_id = 0;
  friend bool operator==(const FocusWorker&, const FocusWorker&) = default;
};
struct OpenWorkerConversation {
  std::string conversation;
  friend bool operator==(const OpenWorkerConversation&, const OpenWorkerConversation&) = default;
};
struct NothingToOpen {
  std::string name;
  friend bool operator==(const NothingToOpen&, const NothingToOpen&) = default;
};
}  // namespace workers_outcome
using WorkersPanelOutcome = std::variant<workers_outcome::FocusWorker, workers_outcome::OpenWorkerConversation,
                                         workers_outcome::NothingToOpen>;

WorkersPanelOutcome worker_click_outcome(const WorkerRow& row);
std::string nothing_to_open_notice(std::string_view name);

std::optional<WorkersPanelOutcome> draw_workers_panel(const ScreenRect& strip, const std::vector<WorkerRow>& rows,
                                                      std::uint64_t focused_pane);

void apply_workers_outcome(App& app, const WorkersPanelOutcome& outcome, std::span<const ConversationListEntry> saved);

}  // namespace drav::app
