/*
 * Carries out what orchestrating agents ask of other panes and keeps their worker records in step
 * with those panes. handle_pane_requests empties the agents' queues into one list, then has
 * answer_pane_request act on each entry and sends the resulting text back through the request.
 * keep_worker_books runs the other half: it marks records of an earlier run, replaces command-line
 * workers that failed to start, then passes worker state, notes and PDFs to the lead. The
 * replacement pass stores old and new pane ids in app.worker_substitutions, and supervision
 * follows that map, so a record keeps its first pane id. Work that adds or closes tabs runs from a
 * collected list, outside the walks over app.tabs.
 */
#include "app/services/pane_requests.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "app/tabs/agent_panes.h"
#include "app/sidebar/fleet.h"
#include "app/window/pane_walks.h"
#include "app/tabs/tab_ops.h"
#include "drav/core/unicode.h"
#include "drav/shell/grid.h"
#include "drav/shell/pty_session.h"
#include "drav/shell/terminal.h"
#include "pane/interactive/interactive_view.h"
#include "pane/interactive/terminal_input.h"
#include "pane/run_command.h"
#include "pane/text_util.h"
#include "settings/data_dirs.h"
#include "settings/settings_store.h"

namespace drav::app {

namespace {

bool reads(PaneRequestKind k) { return k == PaneRequestKind::ReadPane || k == PaneRequestKind::ReadAgent; }

// Worker panes live in tabs of their own that never become the active tab.
Pane& add_worker_tab(App& app, Pane pane) {
  // The id is read before the move because the pane is found again by it once the tab owns it.
  const std::uint64_t id = pane.id;
  app.tabs.push_back(make_tab(std::move(pane)));
  app.tabs.back().hidden = true;
  return *find_pane(app.tabs.back().root, id);
}

// A fresh pane for a worker in the asking pane's folder, with a folder-context refresh.
Pane worker_pane(App& app, const std::optional<std::filesystem::path>& folder) {
  Pane p = pane::new_pane(app.take_pane_id());
  // Without a folder (the asking pane could not be found) the pane keeps the directory new_pane
  // gave it.
  if (folder) p.cwd = *folder;
  p.context_refresh_requested = true;
  return p;
}

// Tries three cases in order: an interactive program gets the text as a paste, a pane with a plain
// running session refuses it, and an idle pane runs it as a command. With the interactive check
// first, the still-running refusal is left for sessions that cannot take typed text.
std::string send_to_pane(Pane& p, const std::string& text, pane::PaneUi& ui) {
  if (p.interactive) {
    const bool bracketed = pane::read_terminal_modes(p.interactive->session).bracketed_paste;
    shell::write_input(p.interactive->session, interactive_send_bytes(text, bracketed));
    return sent_to_interactive_answer(p.id);
  }
  if (p.session) {
    // A session can exist before there is a block to name, and back() on an empty list is
    // undefined, so the answer then quotes an empty command.
    const std::string running = p.blocks.empty() ? std::string() : p.blocks.back().command;
    return still_running_answer(p.id, running);
  }
  pane::run_pane_command(p, text, text, ui);
  return ran_in_pane_answer(text, p.id);
}

// Answers the requests that name a target pane. The asker's own records are checked first, with
// the id as the model gave it; only then is the id followed to a replacement and looked up.
std::string targeted_answer(App& app, const CollectedPaneRequest& c, pane::PaneUi& ui) {
  const agent::PaneRequest& r = c.request;
  if (const Pane* from = find_pane_anywhere(app, c.from); from && from->agent)
    if (auto earlier = previous_run_answer(from->agent->workers, r.target, r.kind)) return *earlier;
  const auto [target_id, replaced] = resolve_pane_alias(app, r.target);
  Pane* p = find_pane_anywhere(app, target_id);
  if (!p) return pane_not_found_answer(r.kind, target_id);
  // The model still uses the terminal requests it used for the command-line worker. Once an agent
  // has taken over, a send has to become a message and a read an agent status, or the text would
  // be run as a shell command in the agent's pane.
  const bool to_replacement_agent = replaced && p->agent;
  std::string answer;
  switch (r.kind) {
    case PaneRequestKind::SendToPane:
      answer = to_replacement_agent ? message_agent_worker(*p, r.text) : send_to_pane(*p, r.text, ui);
      break;
    case PaneRequestKind::ReadPane:
      answer = to_replacement_agent ? agent_pane_status(*p) : terminal_pane_status(*p);
      break;
    case PaneRequestKind::MessageAgent: answer = message_agent_worker(*p, r.text); break;
    // Reading an agent that turns out to be a terminal pane returns its terminal status instead of
    // the not-a-worker answer.
    default: answer = p->agent ? agent_pane_status(*p) : terminal_pane_status(*p); break;
  }
  // The not-found answer above has already returned, so it carries no substitution prefix even
  // when a replacement was followed.
  return replaced ? with_substitution_prefix(answer) : answer;
}

// A replaced worker gets harness 0 in replace_failed_harnesses, which takes it out of this test
// and keeps it from being replaced a second time.
bool is_cli_worker(const agent::OrchestrationWorker& w) { return is_live_worker(w) && (w.harness == 1 || w.harness == 2); }

// Counterpart of state_of_activity; the two must change together. State 1 and unknown numbers both
// read as Finished, so a stored 7 would be written back as 1.
PaneActivity activity_of_state(std::uint8_t state) {
  switch (state) {
    case 0: return PaneActivity::Working;
    case 2: return PaneActivity::NeedsAttention;
    case 3: return PaneActivity::Ended;
    default: return PaneActivity::Finished;
  }
}

// Copies the live command-line records into the form check_worker_panes takes. The agent's own
// records are untouched by what happens to the copies.
std::vector<OrchestratedWorker> cli_workers(const std::vector<agent::OrchestrationWorker>& workers) {
  std::vector<OrchestratedWorker> out;
  for (const auto& w : workers) {
    if (!is_cli_worker(w)) continue;
    OrchestratedWorker o;
    o.name = w.name;
    o.model = w.model;
    o.task = w.task;
    o.convo = w.conversation;
    o.pane = w.pane_id;
    o.usage_total = w.tokens;
    o.harness = static_cast<WorkerHarness>(w.harness);
    o.last_status = activity_of_state(w.state);
    out.push_back(std::move(o));
  }
  return out;
}

// Works in two walks: the conversations held by hidden panes are gathered from all tabs first,
// because a worker's pane may sit in a tab after its orchestrator's. Each agent's records are then
// matched against that map.
void mark_previous_run_workers(App& app) {
  std::map<std::uint64_t, std::string> hidden_conversations;
  for (const Tab& tab : app.tabs) {
    if (!tab.hidden) continue;
    for_each_pane(tab.root, [&](const Pane& p) {
      if (p.agent && p.agent->conversation_id) hidden_conversations[p.id] = *p.agent->conversation_id;
    });
  }
  auto earlier = [](const std::vector<agent::OrchestrationWorker>& ws) {
    return std::count_if(ws.begin(), ws.end(), [](const auto& w) { return w.previous_session; });
  };
  for (Tab& tab : app.tabs)
    for_each_pane(tab.root, [&](Pane& p) {
      if (!p.agent || p.agent->workers.empty()) return;
      auto& workers = p.agent->workers;
      // Counted before match_restored_workers edits the records. The notice is pushed only if the
      // count grew, for example from 0 to 2, so other changes by the match, and later calls with
      // nothing newly marked, stay silent.
      const auto before = earlier(workers);
      if (match_restored_workers(workers, hidden_conversations) && earlier(workers) > before)
        p.agent->push_notice_item("Workers", 0, std::string(kPreviousSessionWorkersNotice));
    });
}

// Finds the panes of command-line workers, checks them against one snapshot and collects the
// failures, and only then acts. Starting and closing panes changes app.tabs, which must not happen
// while the loops above still walk it.
void replace_failed_harnesses(App& app) {
  std::set<std::uint64_t> harness_panes;
  for (const Tab& tab : app.tabs)
    for_each_pane(tab.root, [&](const Pane& p) {
      if (!p.agent) return;
      for (const auto& w : p.agent->workers)
        if (is_cli_worker(w)) harness_panes.insert(w.pane_id);
    });
  // With no command-line worker there is nothing to check, so the snapshot is not built.
  if (harness_panes.empty()) return;
  const PaneSnapshot snapshot = snapshot_pane_activity(app, harness_panes);
  std::vector<WorkerReplacement> reports;
  for (const Tab& tab : app.tabs)
    for_each_pane(tab.root, [&](const Pane& p) {
      if (!p.agent) return;
      auto workers = cli_workers(p.agent->workers);
      if (workers.empty()) return;
      auto found = check_worker_panes(p.id, workers, snapshot);
      for (auto& r : found.replacements) reports.push_back(std::move(r));
    });
  for (const WorkerReplacement& r : reports) {
    Pane fresh = worker_pane(app, std::filesystem::path(r.folder));
    // Kept because fresh is moved into its tab before the id is stored as the substitute.
    const std::uint64_t id = fresh.id;
    // The agent is started with the pane's folder and id, both of which worker_pane has already
    // set.
    start_worker_in_pane(fresh, "auto", r.task);
    add_worker_tab(app, std::move(fresh));
    // If pane 12 failed and the fresh pane is 30, this maps 12 to 30. The record keeps pane id 12,
    // and resolve_worker_target leads from it to 30.
    app.worker_substitutions[r.failed_pane] = id;
    // The orchestrator may be gone by now; the replacement runs all the same and only the record
    // update and the notice are skipped.
    if (Pane* lead = find_pane_anywhere(app, r.orchestrator); lead && lead->agent) {
      for (auto& w : lead->agent->workers) {
        // Records marked as from an earlier run may carry the same pane id and must keep their old
        // values.
        if (w.pane_id != r.failed_pane || !is_live_worker(w)) continue;
        // The record now describes the replacement: an agent that is working and has used no
        // tokens yet.
        w.model = "auto";
        w.harness = 0;
        w.state = 0;
        w.tokens = 0;
      }
      lead->agent->push_notice_item(r.name, 0, std::string(kHarnessSubstitutedNotice));
    }
    // Closed last, once the substitution is stored, and after the lead pointer has gone out of
    // scope, since closing a pane may change the tabs it points into.
    close_pane(app, r.failed_pane);
  }
}

// Ended leaves the switch and shares the final return, so a value outside the enum also becomes 3.
std::uint8_t state_of_activity(PaneActivity a) {
  switch (a) {
    case PaneActivity::Working: return 0;
    case PaneActivity::Finished: return 1;
    case PaneActivity::NeedsAttention: return 2;
    case PaneActivity::Ended: break;
  }
  return 3;
}

// Paths are compared as exact text, so two spellings of the same file count as two PDFs.
bool shows_pdf(const agent::AgentSession& s, std::string_view path) {
  return std::any_of(s.items.begin(), s.items.end(), [&](const agent::ChatItem& i) {
    const auto* pdf = i.as<agent::chat::Pdf>();
    return pdf && pdf->path == path;
  });
}

// Lets supervision run for a new PDF even while the worker's state stays the same; a state
// comparison alone would miss it.
bool has_unmirrored_pdf(const agent::AgentSession& worker, const agent::AgentSession& lead) {
  return std::any_of(worker.items.begin(), worker.items.end(), [&](const agent::ChatItem& i) {
    const auto* pdf = i.as<agent::chat::Pdf>();
    return pdf && !shows_pdf(lead, pdf->path);
  });
}

// Every frame: the cheap pass reads each live worker's pane state; only a change (or a PDF
// the orchestrator does not show yet) builds the snapshot, so an idle frame allocates nothing.
bool supervision_due(App& app) {
  for (Tab& tab : app.tabs) {
    bool due = false;
    for_each_pane(tab.root, [&](Pane& p) {
      // Returning from the callback ends the visit to one pane, not the walk, so the flag makes
      // the remaining panes return at once.
      if (due || !p.agent) return;
      for (const auto& w : p.agent->workers) {
        if (!is_live_worker(w)) continue;
        // Uses the replacement's pane when there is one; the original was closed and would look
        // like a missing worker.
        const Pane* wp = find_pane_anywhere(app, resolve_worker_target(app.worker_substitutions, w.pane_id).pane_id);
        // A worker whose pane is gone counts as needing attention. Its record stays due until its
        // state is 2, after which the missing pane causes no more work.
        const PaneActivity now = wp ? pane_activity(*wp) : PaneActivity::NeedsAttention;
        if (now != activity_of_state(w.state) || (wp && wp->agent && has_unmirrored_pdf(*wp->agent, *p.agent))) {
          due = true;
          return;
        }
      }
    });
    if (due) return true;
  }
  return false;
}

// The orchestrator hears how each worker's pane moved on (done with its last reply, blocked,
// failed with its end note) and shows the PDFs its workers made.
void supervise_workers(App& app) {
  if (!supervision_due(app)) return;
  const PaneSnapshot snapshot = snapshot_pane_activity(app, {});
  for (Tab& tab : app.tabs)
    for_each_pane(tab.root, [&](Pane& p) {
      if (!p.agent || p.agent->workers.empty()) return;
      std::vector<OrchestratedWorker> watched;
      // Holds the record index behind each watched entry, because skipped records make the two
      // lists differ. With one restored record followed by two live ones it is 1, 2, so watched[0]
      // writes back to workers[1].
      std::vector<std::size_t> at;
      auto& workers = p.agent->workers;
      for (std::size_t i = 0; i < workers.size(); ++i) {
        const auto& w = workers[i];
        if (!is_live_worker(w)) continue;
        OrchestratedWorker o;
        o.name = w.name;
        o.task = w.task;
        // Must resolve the same way as supervision_due, or the check would look at a different
        // pane from the one that made it due.
        o.pane = resolve_worker_target(app.worker_substitutions, w.pane_id).pane_id;
        // Missing command-line programs are the replacement pass's; here only the state counts.
        o.harness = WorkerHarness::DravAgent;
        o.last_status = activity_of_state(w.state);
        watched.push_back(std::move(o));
        at.push_back(i);
      }
      if (watched.empty()) return;
      const SupervisionResult result = check_worker_panes(p.id, watched, snapshot);
      // Stores the status check_worker_panes left in each entry. Until the record agrees with its
      // pane, supervision_due keeps returning true and every call builds a new snapshot.
      for (std::size_t k = 0; k < watched.size(); ++k) workers[at[k]].state = state_of_activity(watched[k].last_status);
      // The cast carries the number over unchanged, so both note kind enums must keep the same
      // values in the same order.
      for (const NamedWorkerNote& n : result.notes)
        p.agent->add_worker_note(n.worker, n.note.text, static_cast<agent::WorkerNoteKind>(n.note.kind));
      for (const OrchestratedWorker& o : watched) {
        const auto list = snapshot.pdfs.find(o.pane);
        if (list == snapshot.pdfs.end()) continue;
        const Pane* wp = find_pane_anywhere(app, o.pane);
        for (const std::string& path : list->second) {
          // The snapshot lists the worker's PDFs whether or not they were passed on before, so
          // those already in the orchestrator's transcript are skipped.
          if (shows_pdf(*p.agent, path)) continue;
          // Starts with the path alone, which is enough if the worker's pane or item can't be
          // found. Otherwise the worker's own item replaces it, the last one with that path
          // winning.
          agent::chat::Pdf pdf{path, {}, {}, {}};
          if (wp && wp->agent)
            for (const agent::ChatItem& i : wp->agent->items)
              if (const auto* made = i.as<agent::chat::Pdf>(); made && made->path == path) pdf = *made;
          p.agent->note_created_pdf(std::filesystem::path(path), o.name, std::move(pdf));
        }
      }
    });
}

}  // namespace

// With 12 mapped to 30 and 30 to 41, asking for 12 gives 41 with replaced set; an id not in the
// map comes back unchanged and unset. The hop limit also ends a loop: if 5 and 6 point at each
// other, starting from 5 stops at 6 after five hops.
ResolvedTarget resolve_worker_target(const std::map<std::uint64_t, std::uint64_t>& substitutions,
                                     std::uint64_t pane_id) {
  ResolvedTarget r{pane_id, false};
  for (std::size_t hop = 0; hop < kMaxSubstitutionHops; ++hop) {
    auto it = substitutions.find(r.pane_id);
    if (it == substitutions.end()) break;
    r.pane_id = it->second;
    r.replaced = true;
  }
  return r;
}

// Replacement and supervision both filter on this, so they leave the state of a record with either
// mark alone.
bool is_live_worker(const agent::OrchestrationWorker& w) { return !w.restored && !w.previous_session; }

std::optional<std::string> previous_run_answer(const std::vector<agent::OrchestrationWorker>& workers,
                                               std::uint64_t target, PaneRequestKind kind) {
  const agent::OrchestrationWorker* earlier = nullptr;
  for (const auto& w : workers) {
    if (w.pane_id != target) continue;
    // A live record wins wherever it stands in the list, even after an earlier one with the same
    // pane id was seen, so a running worker is never reported as detached.
    if (is_live_worker(w)) return std::nullopt;
    if (!earlier) earlier = &w;
  }
  if (!earlier) return std::nullopt;
  const std::string name = "\"" + earlier->name + "\"";
  // Polling requests get a status-shaped answer, the others a plain statement that nothing was
  // delivered.
  if (reads(kind))
    return "status: DETACHED\n" + name +
           " ran in a PREVIOUS session and is not running \u2014 Drav does not restore terminal sessions. Its "
           "transcript is saved as its own conversation and the user can open it from the fleet strip, but you "
           "cannot poll it and it will never report. Do not wait for it: treat its result as unavailable, and "
           "spawn a fresh worker if the task still needs doing.";
  return "NOT delivered \u2014 " + name +
         " ran in a PREVIOUS session and is not running. Nothing received this message. The user can open its "
         "conversation from the fleet strip and continue it there; from here, spawn a fresh worker if the task "
         "still needs doing.";
}

std::string pane_not_found_answer(PaneRequestKind kind, std::uint64_t pane_id) {
  const bool worker = kind == PaneRequestKind::MessageAgent || kind == PaneRequestKind::ReadAgent;
  return std::string(worker ? "Worker pane " : "Pane ") + std::to_string(pane_id) + " not found.";
}

std::string with_substitution_prefix(const std::string& answer) {
  return "(WORKER SUBSTITUTED: the original CLI harness failed to start, and a drav-agent replacement now "
         "carries the same task \u2014 this is the replacement's state. Report this substitution in the "
         "worker's roll-up entry.) " +
         answer;
}

std::string open_pane_answer(std::uint64_t pane_id, const std::optional<std::string>& command) {
  std::string running;
  // An empty command reads like none at all: pane 7 gives "Opened background pane id 7." and with
  // make it gives "Opened background pane id 7 running `make`."
  if (command && !command->empty()) running = " running `" + *command + "`";
  return "Opened background pane id " + std::to_string(pane_id) + running + ".";
}

std::string ran_in_pane_answer(std::string_view command, std::uint64_t pane_id) {
  return "ran `" + std::string(command) + "` in pane " + std::to_string(pane_id);
}

std::string sent_to_interactive_answer(std::uint64_t pane_id) {
  return "sent to pane " + std::to_string(pane_id) + " (interactive agent)";
}

std::string spawned_worker_answer(std::uint64_t pane_id, std::string_view model) {
  const auto id = std::to_string(pane_id);
  return "Spawned background worker agent (pane id " + id + ", model " + std::string(model) +
         "). Poll it with read_agent(" + id + ").";
}

std::string not_a_worker_answer(std::uint64_t pane_id) {
  return "Pane " + std::to_string(pane_id) + " is not a Drav-agent worker.";
}

std::string interactive_send_bytes(std::string_view text, bool bracketed) {
  // One paste helper for every write, so an ESC in the text never ends the paste early.
  std::string out = pane::paste_bytes(text, bracketed);
  // Added after the paste has ended, so a program in bracketed paste mode takes it as the Enter
  // key and not as part of the pasted text.
  out += '\r';
  return out;
}

// The checks run in a fixed order: no agent, turn running, blank text. A blank message to a busy
// worker is therefore answered as still running, not as empty.
std::optional<std::string> message_refusal(const pane::Pane& pane, std::string_view text) {
  const auto id = std::to_string(pane.id);
  if (!pane.agent) return not_a_worker_answer(pane.id);
  if (pane.agent->turn_running)
    return "NOT delivered \u2014 pane " + id + "'s worker is still RUNNING. Poll read_agent(" + id +
           ") until it reports IDLE, then resend this message.";
  if (pane::is_blank(text)) return "NOT delivered \u2014 the message for pane " + id + " was empty.";
  return std::nullopt;
}

std::string message_sent_answer(std::uint64_t pane_id) {
  return "Sent to worker in pane " + std::to_string(pane_id) + ".";
}

// Counts UTF-8 characters from the end, so the cut never splits one. Of 4,001 ASCII characters the
// first is dropped and the marker added; exactly 4,000 come back whole, because the walk reaches
// the start before the limit check can fire.
std::string clip_pane_status(std::string_view text) {
  auto t = pane::trim_space(text);
  std::size_t chars = 0;
  // Walk back from the end to where the last 4,000 characters begin.
  std::size_t cut = t.size();
  while (cut > 0) {
    // Steps back over continuation bytes (10xxxxxx) to the character's first byte, so a two-byte
    // letter counts once.
    std::size_t start = cut - 1;
    while (start > 0 && (static_cast<unsigned char>(t[start]) & 0xC0) == 0x80) --start;
    // Tested before counting: being here means one more character precedes the cut, so the marker
    // appears only when something really is left out.
    if (chars == kPaneStatusChars) {
      return "\u2026[earlier output omitted]\n" + std::string(t.substr(cut));
    }
    ++chars;
    cut = start;
  }
  return std::string(t);
}

std::string terminal_pane_status(const pane::Pane& pane) {
  std::string text;
  if (pane.interactive) {
    auto& term = pane.interactive->session.terminal;
    // An interactive program without a terminal yet yields an empty status.
    if (term) {
      // The grid is shared with whatever else takes this lock, so it is held while the screen is
      // copied to text and released before clipping.
      std::lock_guard g(term->lock);
      text = shell::screen_text(term->terminal.grid);
    }
  } else {
    // Limiting the count to the blocks present keeps the unsigned subtraction below from wrapping:
    // two blocks start at index 0, ten at index 7.
    const std::size_t n = std::min<std::size_t>(3, pane.blocks.size());
    for (std::size_t i = pane.blocks.size() - n; i < pane.blocks.size(); ++i)
      text += "$ " + pane.blocks[i].command + "\n" + pane.blocks[i].output + "\n";
  }
  return clip_pane_status(text);
}

std::string agent_pane_status(const pane::Pane& pane) {
  if (!pane.agent) return not_a_worker_answer(pane.id);
  return pane.agent->status_line(settings::settings_snapshot()->harness.tools);
}

std::string message_agent_worker(pane::Pane& pane, std::string_view text) {
  // A pane without an agent is refused here, which is what allows the dereference on the next
  // line.
  if (auto refusal = message_refusal(pane, text)) return *refusal;
  pane.agent->submit_input(std::string(text), pane.cwd);
  return message_sent_answer(pane.id);
}

void start_worker_in_pane(pane::Pane& pane, const std::string& model, const std::string& task) {
  // Has to come before the assignment, which drops the pane's old session.
  if (pane.agent) pane::archive_agent_session(pane);
  pane.agent = agent::start_worker_agent(pane.cwd, pane.id, model, task);
}

std::string still_running_answer(std::uint64_t pane_id, std::string_view command) {
  const auto id = std::to_string(pane_id);
  return "NOT delivered \u2014 pane " + id + " is still running `" + std::string(command) + "`. Poll read_pane(" +
         id + ") until it finishes, then resend.";
}

void collect_pane_requests(Tab& tab, std::vector<CollectedPaneRequest>& out) {
  for_each_pane(tab.root, [&](Pane& p) {
    if (!p.agent) return;
    // Requests are moved, not copied, and the queue is then cleared because the moved-from entries
    // would otherwise be collected again.
    for (auto& r : p.agent->pane_requests) out.push_back({p.id, std::move(r)});
    p.agent->pane_requests.clear();
  });
}

std::string answer_pane_request(App& app, const CollectedPaneRequest& c, pane::PaneUi& ui) {
  const agent::PaneRequest& r = c.request;
  // Holds a copy of the folder, so nothing refers to the asking pane once a new tab is added. It
  // stays empty if that pane has closed.
  std::optional<std::filesystem::path> folder;
  if (const Pane* from = find_pane_anywhere(app, c.from)) folder = from->cwd;
  switch (r.kind) {
    case PaneRequestKind::OpenPane: {
      Pane& p = add_worker_tab(app, worker_pane(app, folder));
      // Trimming only decides whether there is a command; the text runs as it was sent. Blank text
      // opens an idle pane.
      const bool command = !core::trim(r.text).empty();
      if (command) pane::run_pane_command(p, r.text, r.text, ui);
      return open_pane_answer(p.id, command ? std::optional(r.text) : std::nullopt);
    }
    case PaneRequestKind::ListPanes: {
      std::string text = "Open panes:\n";
      for (std::size_t i = 0; i < app.tabs.size(); ++i) describe_open_panes(app.tabs[i], i, text);
      return text;
    }
    case PaneRequestKind::SpawnAgent: {
      Pane p = worker_pane(app, folder);
      // The agent starts while the pane is still local, so the tab is created with its worker
      // already in place.
      start_worker_in_pane(p, r.model, r.text);
      const std::uint64_t id = add_worker_tab(app, std::move(p)).id;
      return spawned_worker_answer(id, r.model);
    }
    default: return targeted_answer(app, c, ui);
  }
}

// Collecting comes first because answering can add tabs, which would upset a loop over app.tabs.
// Requests queued while these are being answered wait for the next call.
void handle_pane_requests(App& app, pane::PaneUi& ui) {
  std::vector<CollectedPaneRequest> requests;
  for (Tab& tab : app.tabs) collect_pane_requests(tab, requests);
  for (CollectedPaneRequest& c : requests) {
    // A tool that stopped waiting has dropped its end; its answer goes nowhere.
    (void)c.request.answer.try_send(answer_pane_request(app, c, ui));
  }
}

// Gathers before opening for the same reason as handle_pane_requests: opening a conversation can
// change the tabs being walked.
void open_requested_conversations(App& app) {
  struct Request {
    std::uint64_t from;
    std::string id;
    bool split;
  };
  std::vector<Request> requests;
  for (Tab& tab : app.tabs)
    for_each_pane(tab.root, [&](Pane& p) {
      // The exchange empties the slot as it reads it, so each request is opened once.
      if (auto r = std::exchange(p.open_conversation_request, std::nullopt))
        requests.push_back({p.id, std::move(r->id), r->in_new_tab});
    });
  for (const Request& r : requests) {
    const auto path = conversation_file_for(pane::conversation_list_snapshot(), r.id, settings::account_conversations_dir());
    if (!r.split) {
      open_conversation_in_tab(app, path);
      continue;
    }
    // The split opens beside the pane that asked when it is in the tab on screen.
    if (app.active_tab < app.tabs.size() && pane_tree_contains(app.active().root, r.from)) app.active().focused = r.from;
    open_conversation_in_split(app, path);
  }
}

// The order matters. Marking comes first so that records of an earlier run no longer count as live
// in the other two passes. Replacement precedes supervision, which then sees the new pane through
// the substitution and not a failed one that is about to close.
void keep_worker_books(App& app) {
  mark_previous_run_workers(app);
  replace_failed_harnesses(app);
  supervise_workers(app);
}

}  // namespace drav::app
