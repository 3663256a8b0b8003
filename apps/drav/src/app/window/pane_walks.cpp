/*
 * Reads the pane trees of the tabs to answer questions about panes: what they are doing, which one
 * lies under a point, which deserve a notice. Worker supervision works in two steps:
 * snapshot_pane_activity copies the state of the panes into maps keyed by pane id, then
 * check_worker_panes compares that copy with each worker's last known status and returns notes and
 * replacements without touching a pane. Notice rows are collected first and the turn-end flags
 * cleared afterwards by mark_turn_ends_seen. send_text_to_pane_at is the one step here that passes
 * input on to a pane.
 */
#include "app/window/pane_walks.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "agent/around_turn.h"
#include "app/window/pane_intents.h"
#include "app/tabs/tab_ops.h"
#include "drav/core/unicode.h"
#include "drav/shell/login_env.h"

namespace drav::app {
namespace {

std::string lower_trimmed(std::string_view s) { return core::to_lower(core::trim(s)); }

bool runs_something(const Pane& p) { return p.interactive.has_value() || p.session.has_value(); }

}  // namespace

// The pointer leads into a tab's tree, so look it up again after panes or tabs have changed.
Pane* find_pane_anywhere(App& app, std::uint64_t id) {
  for (Tab& tab : app.tabs)
    if (Pane* p = find_pane(tab.root, id)) return p;
  return nullptr;
}

// Gives Working, Finished or Ended but not NeedsAttention, which check_worker_panes uses for a
// pane that has disappeared. A pane without an agent is never Ended: once nothing runs in it, it
// counts as Finished.
PaneActivity pane_activity(const Pane& p) {
  if (!p.agent) return runs_something(p) ? PaneActivity::Working : PaneActivity::Finished;
  const agent::AgentSession& s = *p.agent;
  if (s.turn_running) return PaneActivity::Working;
  if (runs_something(p)) return PaneActivity::Working;
  // Ended only with an end note: a turn that completed also went through end_turn.
  return agent::worker_run_state_text(s) ? PaneActivity::Ended : PaneActivity::Finished;
}

// Tells a worker whose command line tool couldn't be started from one that ran and stopped. It
// applies only to the two CLI harnesses, and only on the step from Working to Finished or Ended.
// Exit status 127 is the shell's own code for a command it can't find and settles it at once;
// otherwise the output is searched, in lower case, for the usual shell messages.
bool is_command_not_found_output(WorkerHarness harness, PaneActivity last_status,
                                 std::optional<PaneActivity> activity, std::string_view output,
                                 std::optional<int> exit_status) {
  // No activity means the pane itself is gone, which says nothing about the command and is
  // reported by check_worker_panes instead.
  if (!activity || last_status != PaneActivity::Working) return false;
  if (harness != WorkerHarness::ClaudeCli && harness != WorkerHarness::CodexCli) return false;
  if (*activity != PaneActivity::Finished && *activity != PaneActivity::Ended) return false;
  if (exit_status && *exit_status == 127) return true;
  const std::string text = lower_trimmed(output);
  return text.find("command not found") != std::string::npos ||
         text.find("no such file or directory") != std::string::npos ||
         text.find("is not recognized as an internal or external command") != std::string::npos;
}

// NeedsAttention covers two cases that only the missing flag separates: a pane that is gone counts
// as failed, one that is still there as blocked. The reply line and the end note replace the stock
// sentences when they aren't empty.
WorkerNote worker_outcome_text(PaneActivity old_status, PaneActivity activity, bool missing,
                               std::string_view reply_line, std::string_view end_note) {
  switch (activity) {
    case PaneActivity::Working:
      return {old_status == PaneActivity::NeedsAttention ? WorkerNoteKind::Resumed : WorkerNoteKind::Working, ""};
    case PaneActivity::Finished:
      return {WorkerNoteKind::Complete, reply_line.empty() ? "Task completed" : std::string(reply_line)};
    case PaneActivity::NeedsAttention:
      if (missing) return {WorkerNoteKind::Failed, "its pane was closed/died before finishing"};
      return {WorkerNoteKind::Blocked, "waiting for approval/attention"};
    case PaneActivity::Ended: break;
  }
  return {WorkerNoteKind::Failed, end_note.empty() ? "its turn ended without an answer" : std::string(end_note)};
}

// Settles workers brought back from a saved state, once each, since restore_pending is cleared on
// the first look. A worker stays active only if its pane has a background conversation with the
// same non-empty id; otherwise it becomes stale. Active workers whose pane is no longer live are
// then removed, while stale ones stay listed without a pane, up to a limit. The result is true
// only when this call made a worker stale.
bool flag_stale_workers(std::vector<OrchestratedWorker>& workers,
                        const std::map<std::uint64_t, std::string>& background_conversations,
                        const std::set<std::uint64_t>& live_panes) {
  bool marked = false;
  for (OrchestratedWorker& w : workers) {
    if (!w.restore_pending) continue;
    w.restore_pending = false;
    auto it = background_conversations.find(w.pane);
    if (it != background_conversations.end() && !it->second.empty() && it->second == w.convo) continue;
    w.stale = true;
    w.last_status = PaneActivity::Finished;
    marked = true;
  }
  std::erase_if(workers, [&](const OrchestratedWorker& w) { return !w.stale && !live_panes.contains(w.pane); });
  std::size_t stale = std::count_if(workers.begin(), workers.end(), [](const auto& w) { return w.stale; });
  // Removes stale entries from the front of the list until the count fits: with two too many, the
  // first two stale ones go and active workers between them stay.
  for (auto it = workers.begin(); stale > kMaxStaleWorkers && it != workers.end();) {
    if (it->stale) {
      it = workers.erase(it);
      --stale;
    } else {
      ++it;
    }
  }
  return marked;
}

// Command output, folder and exit status are copied only for the panes in harness_panes, since
// only those are checked for a command that wasn't found. The other maps have an entry only where
// there is something to tell, so a reader must allow for a missing key.
PaneSnapshot snapshot_pane_activity(const App& app, const std::set<std::uint64_t>& harness_panes) {
  PaneSnapshot s;
  for (const Tab& tab : app.tabs) {
    for_each_pane(tab.root, [&](const Pane& p) {
      s.activity[p.id] = pane_activity(p);
      if (p.agent && p.agent->conversation_file) s.conversations[p.id] = p.agent->conversation_file->string();
      if (p.agent) {
        if (auto note = agent::worker_run_state_text(*p.agent)) s.end_notes[p.id] = std::move(*note);
        if (auto line = agent::last_reply_line(*p.agent, 160); !line.empty()) s.reply_lines[p.id] = std::move(line);
        for (const agent::ChatItem& item : p.agent->items)
          if (const auto* pdf = item.as<agent::chat::Pdf>()) s.pdfs[p.id].push_back(pdf->path);
      }
      if (harness_panes.contains(p.id)) {
        std::string out;
        // Each block overwrites the one before, which leaves the last command's output, or an
        // empty text when there are no blocks. The exit status below comes from the same last
        // block and is left out while that block has none.
        for (const shell::CommandBlock& b : p.blocks) out = b.output;
        s.outputs[p.id] = out;
        s.folders[p.id] = p.cwd.string();
        if (!p.blocks.empty() && p.blocks.back().exit_code) s.exit_statuses[p.id] = *p.blocks.back().exit_code;
      }
    });
  }
  return s;
}

// Recovers the plain task from a shell command that carries it in single quotes. From claude -p
// 'don'\''t stop' it takes what follows the marker, drops the closing quote and yields: don't
// stop. A command with neither marker is returned whole.
std::string task_from_worker_command(std::string_view command) {
  std::size_t start = std::string_view::npos;
  // " -p '" wins wherever it stands.
  for (std::string_view marker : {std::string_view(" -p '"), std::string_view(" --full-auto '")}) {
    if (const std::size_t at = command.find(marker); at != std::string_view::npos) {
      start = at + marker.size();
      break;
    }
  }
  if (start == std::string_view::npos) return std::string(command);
  std::string_view task = command.substr(start);
  if (task.ends_with('\'')) task.remove_suffix(1);
  std::string out;
  out.reserve(task.size());
  for (std::size_t i = 0; i < task.size();) {
    // Inside single quotes a shell can't escape a quote, so one is written as four characters:
    // close, escaped quote, reopen. They become a single quote here, and i skips all four.
    if (task.substr(i).starts_with("'\\''")) {
      out += '\'';
      i += 4;
    } else {
      out += task[i++];
    }
  }
  return out;
}

// Reports changes since the previous call and stores the new state in the workers, so a steady
// state gives no repeated notes. Stale workers and those still waiting for flag_stale_workers are
// passed over.
SupervisionResult check_worker_panes(std::uint64_t orchestrator, std::vector<OrchestratedWorker>& workers,
                                     const PaneSnapshot& snap) {
  SupervisionResult out;
  for (OrchestratedWorker& w : workers) {
    if (w.stale || w.restore_pending) continue;
    std::optional<PaneActivity> activity;
    if (auto it = snap.activity.find(w.pane); it != snap.activity.end()) activity = it->second;
    const auto output = snap.outputs.find(w.pane);
    const auto status = snap.exit_statuses.find(w.pane);
    // Checked before the status comparison because it needs last_status to be Working still. The
    // branch leaves that status as it is, so the same replacement comes up again on the next call
    // unless the caller has changed the worker or its pane.
    if (is_command_not_found_output(w.harness, w.last_status, activity,
                                    output == snap.outputs.end() ? std::string_view() : std::string_view(output->second),
                                    status == snap.exit_statuses.end() ? std::nullopt : std::optional(status->second))) {
      const auto folder = snap.folders.find(w.pane);
      out.replacements.push_back({w.name, task_from_worker_command(w.task),
                                  folder == snap.folders.end() ? "." : folder->second, orchestrator, w.pane});
      continue;
    }
    const bool missing = !activity;
    // A missing pane is given NeedsAttention as its status. A working worker whose pane closes
    // thus gets one Failed note now and none on the next call, when the two statuses are equal.
    const PaneActivity now = activity.value_or(PaneActivity::NeedsAttention);
    if (now != w.last_status) {
      auto reply = snap.reply_lines.find(w.pane);
      auto note = snap.end_notes.find(w.pane);
      out.notes.push_back({w.name, worker_outcome_text(w.last_status, now, missing,
                                                       reply == snap.reply_lines.end() ? "" : reply->second,
                                                       note == snap.end_notes.end() ? "" : note->second)});
      w.last_status = now;
    }
    if (auto u = snap.usage.find(w.pane); u != snap.usage.end()) w.usage_total = u->second;
    // Remembered so that flag_stale_workers can later match the worker to its conversation. A pane
    // without a conversation in the snapshot leaves the last known one in place.
    if (auto c = snap.conversations.find(w.pane); c != snap.conversations.end() && c->second != w.convo)
      w.convo = c->second;
  }
  return out;
}

// Appends one line per pane to out, without clearing it. The first match decides the kind: an
// interactive session hides an agent in the same pane, and an agent hides a running command. An
// idle pane with id 12 in tab 0 begins "- id 12 | tab 0 | terminal | ", followed by its folder.
void describe_open_panes(const Tab& tab, std::uint64_t tab_index, std::string& out) {
  for_each_pane(tab.root, [&](const Pane& p) {
    std::string_view kind;
    if (p.interactive) {
      const pane::SessionKind& k = p.interactive->kind;
      kind = k.is_agent() ? "cli-agent" : k.is_remote() ? "ssh" : "interactive";
    } else if (p.agent) {
      kind = "drav-agent";
    } else {
      kind = p.session ? "running" : "terminal";
    }
    out += fmt::format("- id {} | tab {} | {} | {}\n", p.id, tab_index, kind, shell::display_path(p.cwd.string()));
  });
}

std::optional<std::filesystem::path> focused_pane_folder(const Tab& tab) {
  if (const Pane* p = find_pane(tab.root, tab.focused)) return p->cwd;
  return std::nullopt;
}

std::vector<std::uint64_t> collect_pane_ids(const Tab& tab) {
  std::vector<std::uint64_t> ids;
  for_each_pane(tab.root, [&](const Pane& p) { ids.push_back(p.id); });
  return ids;
}

// With a centre, idle panes that have nothing new to report are left out; with null, every pane
// that has an agent gets a row. The centre's busy set must still be the one from the previous
// update, as it shows which panes have just stopped.
void collect_pane_notification_rows(const Tab& tab, std::uint64_t tab_index, std::vector<PaneNotificationRow>& rows,
                                    const NotificationCenter* centre) {
  // The title is worked out only for a tab that has rows to list.
  std::optional<std::string> title;
  for_each_pane(tab.root, [&](const Pane& p) {
    if (!p.agent) return;
    const agent::AgentSession& a = *p.agent;
    // Handed off: the cloud run's state (0 working, 1 needs attention) stands for the turn.
    std::uint8_t marker = a.waits_for_user() ? 2 : a.turn_running ? 1 : 0;
    // Replaces the local marker altogether: state 0 becomes busy, 1 becomes needs the user, and
    // other values become idle.
    if (a.handoff_state) marker = *a.handoff_state == 0 ? 1 : *a.handoff_state == 1 ? 2 : 0;
    // An idle pane matters only on the frame it stops being busy, or when its whole turn fell
    // between two frames' looks.
    if (centre && marker == 0 && !centre->busy.contains(p.id) && !a.turn_end_unseen) return;
    if (!title) title = tab_title(tab);
    PaneNotificationRow r;
    r.marker = marker;
    r.pane = p.id;
    r.tab_title = *title;
    r.tab = tab_index;
    if (marker == 2) r.approval_summary = a.pending_approval_summary();
    if (marker == 0 && a.last_end) r.task_end = agent::task_end_text(*a.last_end);
    // Lets update_pane_notifications report a turn that began and ended between two looks and so
    // never entered the busy set.
    r.turn_ended = marker == 0 && a.turn_end_unseen;
    rows.push_back(std::move(r));
  });
}

// Call this after the rows have been collected. Any earlier and short turns go unreported; if it
// is left out, an idle pane keeps its turn_ended row and raises a completion notice on each
// update.
void mark_turn_ends_seen(Tab& tab) {
  for_each_pane(tab.root, [](Pane& p) {
    if (p.agent) p.agent->turn_end_unseen = false;
  });
}

// A pane that contains the point wins; otherwise the nearest one within 6 units is taken, so a
// drop on the gap between panes still finds a target. At x 96, level with a pane that starts at x
// 100, the distance is 4 and that pane is chosen. Panes with an empty rectangle are skipped.
std::optional<std::uint64_t> pane_at_point(const Tab& tab, float x, float y) {
  std::optional<std::uint64_t> nearest;
  float best = 6.0f;
  std::optional<std::uint64_t> inside;
  for_each_pane(tab.root, [&](const Pane& p) {
    const pane::Rect& r = p.rect;
    if (r.width() <= 0 || r.height() <= 0) return;
    if (!inside && x >= r.min_x && x <= r.max_x && y >= r.min_y && y <= r.max_y) inside = p.id;
    // Zero while x lies between the two edges, otherwise the distance to the nearer one; dy works
    // the same way. Offsets of 3 and 4 from a corner give a distance of 5.
    const float dx = std::max({r.min_x - x, 0.0f, x - r.max_x});
    const float dy = std::max({r.min_y - y, 0.0f, y - r.max_y});
    const float d = std::hypot(dx, dy);
    // The first pane may lie at exactly 6; later ones must be strictly nearer, so on a tie the
    // earlier pane in the walk is kept.
    if (d <= best && (!nearest || d < best)) {
      best = d;
      nearest = p.id;
    }
  });
  return inside ? inside : nearest;
}

// Searches only the active tab. An interactive session gets the text as raw input, other panes
// through add_path_to_pane. True means a pane was found at the point, not that the write
// succeeded.
bool send_text_to_pane_at(App& app, float x, float y, const std::string& text) {
  if (app.active_tab >= app.tabs.size()) return false;
  Tab& tab = app.tabs[app.active_tab];
  const auto id = pane_at_point(tab, x, y);
  if (!id) return false;
  Pane* p = find_pane(tab.root, *id);
  if (!p) return false;
  if (p->interactive) shell::write_input(p->interactive->session, text);
  else add_path_to_pane(*p, text);
  return true;
}

}  // namespace drav::app
