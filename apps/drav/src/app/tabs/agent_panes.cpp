/*
 * Starts agent sessions in panes, brings saved conversations back into panes, tabs or splits, and
 * saves them all on exit. A running turn is not replaced: a new start is parked on the pane, and
 * opening a conversation there gives a notice instead. An idle session is saved and archived
 * before another takes its place. The tab and split routes first look for a visible pane that
 * already shows the file. On exit the conversations are saved before any process is ended.
 */
#include "app/tabs/agent_panes.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <utility>

#include "agent/saved/checkpoint.h"
#include "app/tabs/last_conversation.h"
#include "app/tabs/tab_ops.h"
#include "drav/core/utf8.h"
#include "drav/platform/process_tree.h"
#include "drav/shell/login_env.h"

namespace drav::app {

namespace fs = std::filesystem;

const char* const kStillWorkingNotice =
    "This conversation is still working — open a new tab, or wait for it to finish.";

namespace {

// The shared path of the three kinds of start: make gets the folder, the prompt and the pane's id,
// and its result becomes the pane's session. While a turn runs, the start is parked with the
// folder as it is now, and a later start replaces one parked earlier. The prompt is moved on
// either path, so it must not be read afterwards.
template <class Make>
void start_session(Pane& pane, std::optional<std::string> prompt, NewSessionKind kind, Make make) {
  if (pane.agent && pane.agent->turn_running) {
    pane.pending_agent_start = pane::PendingAgentStart{pane.cwd, std::move(prompt), kind};
    return;
  }
  // A running turn has already returned above, so this saves and archives an idle session, or
  // passes straight through when the pane has none.
  if (!make_room_for_session(pane)) return;
  pane.agent = make(pane.cwd, std::move(prompt), pane.id);
}

// Paths compare component by component, so "a//b" and "a/b" are the same conversation.
bool same_path(const fs::path& a, const fs::path& b) { return a.lexically_normal() == b.lexically_normal(); }

// A session that has no conversation file yet matches no path.
bool shows_conversation(const Pane& p, const fs::path& path) {
  return p.agent && p.agent->conversation_file && same_path(*p.agent->conversation_file, path);
}

}  // namespace

void start_agent_session(Pane& pane, const pane::AgentStartRequest& start) {
  switch (start.kind) {
    case NewSessionKind::Agent: send_prompt_to_agent(pane, start.prompt); break;
    case NewSessionKind::Orchestrator: start_orchestrator_in_pane(pane, start.prompt); break;
    case NewSessionKind::OrchestratorAgents: start_orchestrator_agents_in_pane(pane, start.prompt); break;
  }
  // A busy session parks the start and stays; plan mode is for the new, empty one only.
  if (start.plan_mode && pane.agent && pane.agent->transcript_items == 0 && !pane.agent->turn_running)
    pane.agent->enter_plan_mode();
}

void start_requested_agent(Pane& pane) {
  // The request is cleared before the start runs, so a start that ends up parked is not asked for
  // again on the next call.
  if (auto start = std::exchange(pane.agent_start_request, std::nullopt)) start_agent_session(pane, *start);
}

void send_prompt_to_agent(Pane& pane, std::optional<std::string> prompt) {
  start_session(pane, std::move(prompt), NewSessionKind::Agent, agent::AgentSession::make);
}
void start_orchestrator_in_pane(Pane& pane, std::optional<std::string> prompt) {
  start_session(pane, std::move(prompt), NewSessionKind::Orchestrator, agent::start_orchestrator);
}
void start_orchestrator_agents_in_pane(Pane& pane, std::optional<std::string> prompt) {
  start_session(pane, std::move(prompt), NewSessionKind::OrchestratorAgents, agent::start_orchestrator_agents);
}

// True means the caller may put a new session into the pane. False leaves the running session as
// it was, with the notice set. The save comes before the archive, while the pane still holds the
// session.
bool make_room_for_session(Pane& pane) {
  if (!pane.agent) return true;
  if (!pane.agent->turn_running) {
    pane.agent->save_conversation();
    pane::archive_agent_session(pane);
    return true;
  }
  pane::set_pane_notice(pane, kStillWorkingNotice);
  return false;
}

void open_conversation_in_pane(Pane& pane, const fs::path& path) {
  // Tested before making room: a conversation that is already here only needs showing, and a
  // running turn in it must not raise the notice or be loaded again from its file.
  if (shows_conversation(pane, path)) {
    pane.agent->shows_terminal = false;
    pane.agent->focus_input = true;
    return;
  }
  if (!make_room_for_session(pane)) return;
  auto restored = agent::restore_conversation(path, pane.cwd, pane.id);
  // A failed restore returns before the draft is taken and before the last conversation is
  // recorded, so both stay as they were.
  if (!restored) return;
  auto draft = pane.drafts.find(path);
  if (draft != pane.drafts.end()) {
    // The pane's draft fills the input only when the restored session brought no text of its own.
    // It is erased either way, so it is used at most once.
    if (!draft->second.empty() && restored->input_text.empty()) restored->input_text = draft->second;
    pane.drafts.erase(draft);
  }
  pane.agent = std::move(*restored);
  save_last_conversation(path);
  pane.current_conversation_file = path;
}

// Tabs are searched in order and hidden ones are skipped, so a conversation that is open only in a
// hidden tab counts as not found and the caller opens it itself.
bool focus_open_conversation(App& app, const fs::path& path) {
  for (std::size_t t = 0; t < app.tabs.size(); ++t) {
    if (app.tabs[t].hidden) continue;
    Pane* match = nullptr;
    for_each_pane(app.tabs[t].root, [&](Pane& p) {
      // The test on match keeps the first pane found in the tab; later ones with the same file are
      // passed over.
      if (!match && shows_conversation(p, path)) match = &p;
    });
    if (!match) continue;
    activate_pane(app, t, match->id);
    match->agent->shows_terminal = false;
    match->agent->focus_input = true;
    return true;
  }
  return false;
}

// The limit counts characters while the cut is a byte offset, so a multi-byte character is not
// split. With a limit of 4, "hello" has 5 characters, is cut after the third and becomes "hel…".
std::string truncate_with_ellipsis(const std::string& text, std::size_t max_chars) {
  if (core::char_count(text) <= max_chars) return text;
  // Handled apart because max_chars - 1 below is unsigned and would wrap round at zero.
  if (max_chars == 0) return "…";
  auto cut = core::char_byte_offset(text, max_chars - 1);
  return text.substr(0, cut) + "…";
}

void open_conversation_in_tab(App& app, const fs::path& path) {
  if (focus_open_conversation(app, path)) return;
  // The focused pane is reused only when it has neither an agent session nor something interactive
  // in it; otherwise the conversation gets a tab of its own.
  if (auto* p = focused_pane(app); p && !p->agent && !p->interactive) {
    open_conversation_in_pane(*p, path);
    return;
  }
  add_tab(app, std::nullopt);
  // Looked up after the tab is added, so that it finds the new tab's pane and not the one that had
  // the focus before.
  auto* p = focused_pane(app);
  if (p) open_conversation_in_pane(*p, path);
  if (p && p->agent && p->agent->conversation_title)
    app.window_notice.set("Opened “" + truncate_with_ellipsis(*p->agent->conversation_title, 40) +
                          "” in a new tab");
  else
    app.window_notice.set("Could not open that conversation — a new tab was added");
}

void open_conversation_in_split(App& app, const fs::path& path) {
  if (focus_open_conversation(app, path)) return;
  auto before = app.active().focused;
  split_focused_pane(app, false);
  // An unchanged focused id is taken to mean that no split was made, and the conversation goes to
  // a tab instead.
  if (app.active().focused == before) {
    open_conversation_in_tab(app, path);
    return;
  }
  if (auto* p = focused_pane(app)) open_conversation_in_pane(*p, path);
}

// Collects the files from every tab, hidden ones included, but the rectangle and folder only from
// the focused pane of the active tab. Without such a pane those two keep their defaults.
OpenPanes open_panes(const App& app) {
  OpenPanes out;
  for (std::size_t t = 0; t < app.tabs.size(); ++t) {
    const auto& tab = app.tabs[t];
    for_each_pane(tab.root, [&](const Pane& p) {
      // Each tab remembers a focused pane of its own, so the tab has to be the active one as well.
      bool is_focused = t == app.active_tab && p.id == tab.focused;
      if (is_focused) {
        out.pane_rect = p.rect;
        out.cwd = p.cwd;
      }
      if (p.agent && p.agent->conversation_file)
        out.files.push_back({p.agent->conversation_file->lexically_normal(), p.agent->turn_running, is_focused});
    });
  }
  return out;
}

// The focused pane's own copy does not count as open elsewhere, but its running turn does count as
// busy. With the file running in the focused pane and idle in another, both flags come out true.
OpenPanes::Mark OpenPanes::mark(const fs::path& file) const {
  Mark m;
  if (files.empty()) return m;
  // The collected files are normalised already, so normalising this one once makes plain
  // comparison enough.
  const fs::path normal = file.lexically_normal();
  for (const auto& f : files) {
    if (f.file != normal) continue;
    m.open_elsewhere = m.open_elsewhere || !f.focused;
    m.busy = m.busy || f.busy;
  }
  return m;
}

OpenConversationsSummary open_conversations_summary(const App& app, const std::vector<ConversationEntry>& listing) {
  OpenConversationsSummary out;
  OpenPanes panes = open_panes(app);
  out.pane_rect = panes.pane_rect;
  // The display text is made before the next line moves the folder out; marking the rows needs
  // only the file list, which stays in place.
  out.folder = shell::display_path(panes.cwd.string());
  out.cwd = std::move(panes.cwd);
  // Only the first 200 entries of the listing become rows.
  for (std::size_t i = 0; i < listing.size() && i < 200; ++i) {
    const OpenPanes::Mark m = panes.mark(listing[i].file);
    out.rows.push_back(ConversationRow{listing[i], m.open_elsewhere, m.busy});
  }
  return out;
}

void save_conversations_for_exit(App& app) {
  // Keyed by pane id, which is what an orchestrator's worker record holds to find its file in the
  // second pass.
  std::unordered_map<std::uint64_t, std::string> worker_files;
  for (Tab& tab : app.tabs)
    for_each_pane(tab.root, [&](Pane& p) {
      if (!p.agent || !p.agent->worker_mark) return;
      p.agent->end_turn(3);
      p.agent->save_conversation();
      // Read after the save, so that a file the session has by then is included.
      if (p.agent->conversation_file) worker_files[p.id] = core::from_utf8_lossy(p.agent->conversation_file->native());
    });
  for (Tab& tab : app.tabs)
    for_each_pane(tab.root, [&](Pane& p) {
      if (!p.agent || p.agent->worker_mark) return;
      for (agent::OrchestrationWorker& w : p.agent->workers) {
        // Workers carried over from an earlier session keep the conversation already on record;
        // their pane ids are not looked up among the present panes.
        if (w.restored || w.previous_session) continue;
        if (auto it = worker_files.find(w.pane_id); it != worker_files.end() && !it->second.empty())
          w.conversation = it->second;
      }
      p.agent->end_turn(3);
      p.agent->save_conversation();
    });
}

void on_exit(App& app) {
  save_conversations_for_exit(app);
  agent::flush_checkpoints(std::chrono::milliseconds(500));
  end_window_processes();
}

void end_window_processes() {
  platform::kill_queued_process_trees();
  platform::end_marked_processes(platform::owner_mark());
}

}  // namespace drav::app
