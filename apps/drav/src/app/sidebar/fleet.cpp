/*
 * Gathers the window's agent panes and orchestration workers into rows, filters them, words and
 * colours them, and carries out the user's choice in App. The functions keep no state between
 * calls; they work on the App, rows and saved listing passed in. Rows name a pane by tab index and
 * pane id, and the filters return indices, so both hold good only while the tabs and vectors
 * behind them stay unchanged. Choices end in the two apply functions, which focus a pane through
 * focus_run or find a saved conversation through conversation_file_for. Restored workers count as
 * live only after match_restored_workers has compared them with the panes.
 */
#include "app/sidebar/fleet.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>

#include "app/tabs/agent_panes.h"
#include "app/tabs/tab_ops.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/shell/login_env.h"
#include "settings/data_dirs.h"

namespace drav::app {

using ui::Rgba;
using ui::rgb;
using ui::themed;

namespace {

// Lower-cases the title but not the key, so the key must already have gone through
// runs_search_key; a capital in it would never match.
bool title_matches(const std::string& title, std::string_view key) {
  return key.empty() || core::to_lower(title).find(key) != std::string::npos;
}

}  // namespace

// --- Dashboard ---------------------------------------------------------------------------------

void collect_agent_runs(const Tab& tab, std::uint64_t tab_index, std::vector<AgentRun>& out) {
  for_each_pane(tab.root, [&](const Pane& p) {
    if (!p.agent) return;
    const auto& a = *p.agent;
    // An automatically picked model wins over the configured one. A run without a title gets an
    // empty one, so it drops out as soon as a search key is typed.
    out.push_back(AgentRun{a.conversation_title.value_or(""), a.auto_picked_model.value_or(a.model), tab_index, p.id,
                           a.turn_running, a.waits_for_user()});
  });
}

std::vector<AgentRun> collect_window_runs(const App& app) {
  std::vector<AgentRun> out;
  // The index stored in a run is the tab's position at this moment; closing or moving a tab makes
  // it stale, which is why focus_run checks the range again.
  for (std::size_t i = 0; i < app.tabs.size(); ++i) collect_agent_runs(app.tabs[i], i, out);
  return out;
}

std::string runs_search_key(std::string_view query) { return core::to_lower(core::trim(query)); }

// Returns positions in `runs`, in their order, not copies; the caller must index the same vector.
std::vector<std::size_t> filter_live_runs(const std::vector<AgentRun>& runs, std::string_view key) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < runs.size(); ++i)
    if (title_matches(runs[i].title, key)) out.push_back(i);
  return out;
}

// The count is the one left after the text search, so a search that matches no live run also hides
// the heading. AgentRun carries no source, hence a chosen source hides the live runs altogether.
bool shows_active_section(std::size_t kept_live, const std::optional<ConversationSource>& filter) {
  return kept_live > 0 && !filter;
}

std::vector<std::size_t> filter_saved_runs(std::span<const ConversationListEntry> saved,
                                           const std::optional<ConversationSource>& filter, std::string_view key) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < saved.size(); ++i)
    if ((!filter || saved[i].source == *filter) && title_matches(saved[i].title, key)) out.push_back(i);
  return out;
}

const char* source_word(ConversationSource s) {
  switch (s) {
    case ConversationSource::App: return "App";
    case ConversationSource::Orchestrator: return "Orchestrator";
    case ConversationSource::Worker: return "Worker";
    case ConversationSource::Remote: return "Remote";
  }
  // Reached only by a value outside the four enumerators, which then reads as App.
  return "App";
}

std::string source_dropdown_text(const std::optional<ConversationSource>& filter) {
  return filter ? source_word(*filter) : "Source: All";
}

const char* live_status_word(const AgentRun& run) {
  // Tested before `running`, because a turn that is under way can also be waiting for the user.
  if (run.awaiting_approval) return "blocked — waiting for approval";
  return run.running ? "running" : "idle";
}

std::string live_second_line(const AgentRun& run) {
  std::string s = std::string("Status: ") + live_status_word(run);
  if (!run.model.empty()) s += " • Model: " + run.model;
  return s;
}

Rgba live_dot_colour(const AgentRun& run) {
  // Idle and blocked runs share the success colour; the status word in the second line tells them
  // apart.
  return !run.awaiting_approval && run.running ? ui::accent_color() : ui::success_color();
}

std::string dashboard_token_text(std::uint64_t tokens) {
  // 9999 stays "9999", 10000 becomes "10.0k" and 12345 becomes "12.3k".
  if (tokens < 10000) return std::to_string(tokens);
  char b[32];
  std::snprintf(b, sizeof b, "%.1fk", double(tokens) / 1000.0);
  return b;
}

std::string dashboard_run_time_text(std::uint64_t ms) {
  char b[32];
  // There is no step up to minutes: 1500 ms gives "1.5s" and 90000 ms gives "90.0s".
  std::snprintf(b, sizeof b, "%.1fs", double(ms) / 1000.0);
  return b;
}

std::string saved_second_line(const ConversationListEntry& e) {
  std::string s = std::string("Source: ") + source_word(e.source);
  if (!e.folder.empty()) s += " • Folder: " + shell::display_path(e.folder);
  if (!e.model.empty()) s += " • Model: " + e.model;
  // Tokens and run time hang on the turn count: with zero turns all three are left out, even if
  // the other two are set.
  if (e.turns != 0) {
    s += " • Turns: " + std::to_string(e.turns);
    s += " • Tokens used: " + dashboard_token_text(e.tokens);
    s += " • Run time: " + dashboard_run_time_text(e.run_time_ms);
  }
  return s;
}

std::filesystem::path conversation_file_for(std::span<const ConversationListEntry> saved, const std::string& id,
                                            const std::filesystem::path& folder) {
  // A matching entry with an empty file does not end the search, so a later entry with the same id
  // can still supply one. The path built after the loop is not checked for existence.
  for (const auto& e : saved)
    if (e.id == id && !e.file.empty()) return e.file;
  return folder / (id + ".json");
}

void focus_run(App& app, std::uint64_t tab_index, std::uint64_t pane_id) {
  if (tab_index >= app.tabs.size()) return;
  app.active_tab = tab_index;
  Tab& tab = app.tabs[tab_index];
  tab.focused = pane_id;
  // Walk towards the pane: into the child that holds it, else the other one.
  PaneTree* node = &tab.root;
  while (auto* s = node->split()) node = pane_tree_contains(*s->first, pane_id) ? s->first.get() : s->second.get();
  Pane* p = node->leaf();
  // The walk takes the second child whenever the first lacks the pane, so for an id that is
  // nowhere in the tree it ends on an unrelated leaf. The comparison keeps that leaf from being
  // given focus.
  if (!p || p->id != pane_id) return;
  p->focus_prompt_request = true;
  // While the agent pane shows its terminal, the composer is left alone and only the pane's own
  // request is set.
  if (p->agent && !p->agent->shows_terminal) p->agent->focus_input = true;
}

void apply_runs_outcome(App& app, std::optional<RunsDashboardState>& dashboard, const RunsDashboardOutcome& outcome,
                        std::span<const ConversationListEntry> saved) {
  dashboard.reset();
  // Close matches none of the branches: the reset above is all it needs.
  if (const auto* o = std::get_if<runs_outcome::OpenConversation>(&outcome)) {
    open_conversation_in_tab(app, conversation_file_for(saved, o->id, settings::account_conversations_dir()));
  } else if (const auto* f = std::get_if<runs_outcome::FocusRun>(&outcome)) {
    focus_run(app, f->tab_index, f->pane_id);
  } else if (std::holds_alternative<runs_outcome::NewAgent>(outcome)) {
    open_tab(app, NewSessionRequest{new_session_folder(app), std::nullopt, NewSessionKind::Agent});
  }
}

// --- Workers -----------------------------------------------------------------------------------

void find_orchestration(const Tab& tab, std::uint64_t tab_index, std::uint64_t focused,
                        std::optional<Orchestration>& slot) {
  for_each_pane(tab.root, [&](const Pane& p) {
    if (!p.agent || p.agent->workers.empty()) return;
    bool belongs = p.id == focused;
    // The pane id of a restored or previous-session worker may now belong to some other pane, so
    // it does not tie the focused pane to this orchestrator.
    for (const auto& w : p.agent->workers) belongs |= !w.restored && !w.previous_session && w.pane_id == focused;
    // No early exit: a later match overwrites an earlier one, here and across the tabs when
    // find_window_orchestration passes the same slot on.
    if (belongs) slot = Orchestration{tab_index, p.id};
  });
}

std::optional<Orchestration> find_window_orchestration(const App& app) {
  std::optional<Orchestration> slot;
  if (app.active_tab >= app.tabs.size()) return slot;
  // Focus comes from the active tab alone, yet the tabs are all searched, since a focused worker
  // may sit in a different tab from its orchestrator.
  const std::uint64_t focused = app.tabs[app.active_tab].focused;
  for (std::size_t i = 0; i < app.tabs.size(); ++i) find_orchestration(app.tabs[i], i, focused, slot);
  return slot;
}

bool match_restored_workers(std::vector<agent::OrchestrationWorker>& workers,
                            const std::map<std::uint64_t, std::string>& by_pane) {
  bool changed = false;
  for (auto& w : workers) {
    // Clearing the flag makes this a one-time check: a second call finds nothing restored and
    // returns false. The result is true even when the worker turned out live, because the flag
    // itself changed.
    if (!w.restored) continue;
    w.restored = false;
    changed = true;
    const auto it = by_pane.find(w.pane_id);
    // An empty conversation never counts as a match, even against a pane whose entry is empty too.
    const bool live = it != by_pane.end() && !w.conversation.empty() && it->second == w.conversation;
    if (!live) {
      w.previous_session = true;
      // State 1 reads as "Done", so the worker no longer counts as in progress; worker_status_word
      // puts previous_session ahead of it.
      w.state = 1;
    }
  }
  return changed;
}

const char* harness_label(std::uint8_t harness) {
  switch (harness) {
    case 1: return "claude";
    case 2: return "codex";
    case 3: return "shell";
    // Covers 0 and any other value not listed.
    default: return "drav-agent";
  }
}

std::vector<WorkerRow> build_worker_rows(const App& app, const Orchestration& o) {
  std::vector<WorkerRow> rows;
  WorkerRow lead;
  lead.name = "Orchestrator";
  lead.tab_index = o.tab_index;
  lead.pane_id = o.pane_id;
  lead.lead = true;
  // The lead row goes in before the checks, so the result is never empty, even if the tab or pane
  // has gone.
  rows.push_back(lead);
  if (o.tab_index >= app.tabs.size()) return rows;
  const Pane* p = find_pane(app.tabs[o.tab_index].root, o.pane_id);
  if (!p || !p->agent) return rows;
  for (const auto& w : p->agent->workers) {
    // Filled by position, so the values must follow the field order of WorkerRow. The tab index
    // starts as the orchestrator's and is corrected below for a live worker.
    WorkerRow r{w.name, w.model, w.task, w.conversation, harness_label(w.harness), o.tab_index, w.pane_id,
                w.tokens, false, w.previous_session, w.state};
    // A worker's pane can be in another tab, and a click needs the right one. If no tab holds the
    // pane, the orchestrator's tab stays.
    if (!w.restored && !w.previous_session)
      for (std::size_t i = 0; i < app.tabs.size(); ++i)
        if (pane_tree_contains(app.tabs[i].root, w.pane_id)) {
          r.tab_index = i;
          break;
        }
    rows.push_back(std::move(r));
  }
  return rows;
}

std::size_t avatar_colour_index(std::string_view name) {
  std::uint32_t h = 0;
  // Reading bytes as unsigned keeps non-ASCII names from adding negative values. For "ab": 97 × 31
  // + 98 = 3105, which gives index 0. An empty name also gives 0.
  for (unsigned char b : name) h = h * 31u + b;
  return h % 5u;
}

Rgba avatar_colour(std::size_t i) {
  static constexpr Rgba dark[5] = {rgb(0xC9, 0x8E, 0xF2), rgb(0x8E, 0xC7, 0xF2), rgb(0x86, 0xE3, 0xA7),
                                   rgb(0x9A, 0xE6, 0xDD), rgb(0xF2, 0xA8, 0xD0)};
  static constexpr Rgba light[5] = {rgb(0x7B, 0x3B, 0xA8), rgb(0x1F, 0x6B, 0xA8), rgb(0x14, 0x76, 0x2F),
                                    rgb(0x0F, 0x6B, 0x64), rgb(0x9A, 0x2F, 0x6A)};
  // The same index picks the light and dark variant of one avatar colour, and the modulo accepts
  // any index.
  return themed(light[i % 5], dark[i % 5]);
}

std::string avatar_initial(std::string_view name) {
  if (name.empty()) return "w";
  const auto c = core::decode_utf8_char(name, 0);
  std::string first(name.substr(0, c.length));
  // Only ASCII letters are raised; a first character of several bytes is kept whole and unchanged.
  if (first.size() == 1 && first[0] >= 'a' && first[0] <= 'z') first[0] = char(first[0] - 'a' + 'A');
  return first;
}

std::string chip_name(std::string_view name) {
  // Counts characters, not bytes, so a cut cannot split one. 16 characters stay as they are; 17
  // become 15 plus the ellipsis, which is 16 again.
  if (core::char_count(name) <= 16) return std::string(name);
  return std::string(core::truncate_chars(name, 15)) + "…";
}

const char* worker_status_word(const WorkerRow& row) {
  if (row.previous_session) return "Previous session";
  switch (row.state) {
    case 1: return "Done";
    case 2: return "Blocked";
    case 3: return "Failed";
    default: return "In progress";
  }
}

Rgba worker_status_colour(const WorkerRow& row) {
  if (row.previous_session) return ui::muted_text_color();
  switch (row.state) {
    // Done and blocked share a colour, as idle and blocked do in live_dot_colour.
    case 1:
    case 2: return ui::success_color();
    case 3: return ui::error_color();
    default: return ui::accent_color();
  }
}

bool chip_focused(const WorkerRow& row, std::uint64_t focused_pane) {
  // An old pane id may equal that of a pane open now, so a previous-session chip is never marked
  // as focused.
  return row.pane_id == focused_pane && !row.previous_session;
}

std::optional<std::string> worker_card_paragraph(const WorkerRow& row) {
  // The two texts below split on the same test as worker_click_outcome, so the card promises what
  // the click does; change them together.
  if (!row.previous_session) return std::nullopt;
  if (!row.conversation.empty())
    return "From a previous session — not running. Click to open this worker's own conversation and continue it "
           "there.";
  return "From a previous session. Drav does not restore terminal sessions, and this worker's conversation was never "
         "saved — there is nothing to reopen.";
}

// The cut at 500 characters leaves no ellipsis.
std::string worker_task_text(std::string_view task) { return std::string(core::truncate_chars(task, 500)); }

WorkersPanelOutcome worker_click_outcome(const WorkerRow& row) {
  // The lead and live workers have a pane to go to; the rest need a saved conversation.
  if (row.lead || !row.previous_session) return workers_outcome::FocusWorker{row.tab_index, row.pane_id};
  if (!row.conversation.empty()) return workers_outcome::OpenWorkerConversation{row.conversation};
  return workers_outcome::NothingToOpen{row.name};
}

std::string nothing_to_open_notice(std::string_view name) {
  return "“" + std::string(name) +
         "” ran in a previous session and its conversation was never saved — there is nothing left to open.";
}

void apply_workers_outcome(App& app, const WorkersPanelOutcome& outcome, std::span<const ConversationListEntry> saved) {
  if (const auto* f = std::get_if<workers_outcome::FocusWorker>(&outcome)) {
    focus_run(app, f->tab_index, f->pane_id);
  } else if (const auto* o = std::get_if<workers_outcome::OpenWorkerConversation>(&outcome)) {
    // The worker's conversation serves as the saved conversation id, so one absent from the
    // listing falls back to <folder>/<id>.json.
    open_conversation_in_tab(app, conversation_file_for(saved, o->conversation, settings::account_conversations_dir()));
  } else if (const auto* n = std::get_if<workers_outcome::NothingToOpen>(&outcome)) {
    app.window_notice.set(nothing_to_open_notice(n->name));
  }
}

}  // namespace drav::app
