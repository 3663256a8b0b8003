// The editor connection: the reader thread, the main loop that owns the session, the pump that
// turns the agent session's changes into events, and the orderly end when the editor goes.
#include "agent/ide_session/ide_session.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include <fmt/format.h>

#include "agent/connectors/connector_catalogue.h"
#include "agent/connectors/registry_fetch.h"
#include "agent/saved/checkpoint.h"
#include "agent/saved/conversation_store.h"
#include "agent/convo/saved_conversation.h"
#include "agent/harness/threads.h"
#include "agent/session/prompt_run.h"
#include "agent/relay_client/tools/jobs.h"
#include "agent/relay_client/tools/skill_library.h"
#include "drav/platform/process_tree.h"
#include "drav/core/thread.h"
#include "library/prompt.h"
#include "agent/relay_client/turn/turn_tool_runner.h"
#include "agent/state/model_catalogue.h"
#include "drav/core/panic.h"
#include "drav/core/unicode.h"
#include "drav/platform/limited_run.h"
#include "drav/platform/opener.h"
#include "drav/shell/login_env.h"
#include "settings/data_dirs.h"
#include "settings/session.h"

namespace drav::agent::ide {

namespace {

// The editor has no panes: its sessions carry no pane id.
constexpr std::uint64_t kNoPane = 0;

// Continues after partial writes and interrupted calls until all bytes are out.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a broken output loses the event; the session goes on
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Converts by number, so both enums must list their values in the same order. A value inserted in
// only one of them would send the editor a wrong reason.
IdeEndReason end_reason_of(TurnEnding::Kind k) { return static_cast<IdeEndReason>(static_cast<std::uint8_t>(k)); }

// Accepts 1 to 96 ASCII letters, digits, hyphens and underscores. Dots and slashes are refused, so
// an id such as "../x" cannot name a path outside the conversations folder.
bool valid_conversation_id(std::string_view id) {
  if (id.empty() || id.size() > 96) return false;
  for (char c : id)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  return true;
}

}  // namespace

// Copies of an output share one descriptor and one lock, so events sent through different copies
// still take turns.
IdeOutput::IdeOutput(int fd) : shared_(std::make_shared<Shared>()) { shared_->fd = fd; }

// One event is one line. The text is built before the lock is taken, and the event and its newline
// go out under a single hold, so two threads cannot mix their lines.
void IdeOutput::operator()(const IdeEvent& e) const {
  std::string line = e.write();
  line += '\n';
  std::lock_guard hold(shared_->lock);
  write_all(shared_->fd, line);
}

bool IdeHost::signed_in() {
  // A missing token and an empty one both count as signed out.
  const auto t = settings::relay_token();
  return t && !t->empty();
}
std::vector<std::string> IdeHost::take_pending() { return platform::take_toasts(); }

// Lists prompts and skills for the folder, leaving out mcp entries. Disabled ones stay in with
// their flag, and an index that cannot be loaded gives an empty list rather than an error.
std::vector<IdeLibraryItem> IdeHost::library_items(const std::filesystem::path& folder) {
  std::vector<IdeLibraryItem> out;
  const auto index = relay::load_library_shared(folder);
  if (!index) return out;
  for (const auto& it : *index->items) {
    if (it.kind == relay::LibraryKind::mcp) continue;
    IdeLibraryItem l;
    l.kind = it.kind == relay::LibraryKind::prompt ? IdeLibraryKind::Prompt : IdeLibraryKind::Skill;
    l.name = it.name;
    l.title = it.title;
    l.description = it.description;
    l.imported_from = it.imported_from;
    // Another conversion by number: the two source enums have to stay in step.
    l.source = static_cast<IdeLibrarySource>(it.source);
    l.enabled = it.enabled;
    for (const auto& in : it.inputs) l.inputs.push_back({in.name, in.description, in.required, in.default_value});
    out.push_back(std::move(l));
  }
  return out;
}

// Reports the first obstacle in a fixed order: no such prompt, turned off, then unreadable or
// missing inputs. The search runs to the end, so of two prompts with the same name the later one
// is used. The pointer found stays valid because index is held until the function returns.
PromptLoad IdeHost::load_prompt(const std::filesystem::path& folder, std::string_view name,
                                const std::map<std::string, std::string>& inputs) {
  const auto index = relay::load_library_shared(folder);
  const relay::LibraryItem* found = nullptr;
  if (index)
    for (const auto& it : *index->items)
      if (it.kind == relay::LibraryKind::prompt && it.name == name) found = &it;
  if (!found) return PromptLoadFailure{PromptLoadFailure::Unknown};
  if (!found->enabled) return PromptLoadFailure{PromptLoadFailure::Disabled};
  auto expanded = library::load_prompt_file(*found, inputs);
  if (expanded) return std::move(*expanded);
  // The error is the list of missing input names; an empty list means that the prompt could not be
  // read at all.
  if (expanded.error().empty()) return PromptLoadFailure{PromptLoadFailure::Unreadable};
  return PromptLoadFailure{PromptLoadFailure::Missing, std::move(expanded.error())};
}

IdeSession::IdeSession(std::shared_ptr<IdeHost> h, IdeOutput out)
    : host(std::move(h)), output(std::move(out)), ui_context(std::make_shared<DroppedUiContext>()) {}

void IdeSession::emit(std::string code, std::string text) { output(ev::Error{std::move(code), std::move(text)}); }

// Derived from the saved file's name, so a.json gives "a". There is no id while the conversation
// has no file.
std::optional<std::string> IdeSession::conversation_id_of() const {
  if (!session || !session->conversation_file) return std::nullopt;
  return core::from_utf8_lossy(session->conversation_file->stem().string());
}

// Needs an open session. A catalogue choice takes its label from the menu, so the editor sees the
// same wording as in its model list. Anything else is sent as the session's own model id and
// label.
IdeModelChoice IdeSession::model_label_of() const {
  const AgentSession& s = *session;
  std::optional<std::string_view> variant;
  if (s.reasoning_variant) variant = *s.reasoning_variant;
  const auto choice = find_model_choice(s.model, s.model_mode, variant);
  if (choice && choice->tag == ModelChoice::Catalogue) {
    for (const auto& e : model_menu_entries(false))
      if (e.choice == *choice) return {choice->model_id(), e.label};
  }
  return {s.model, s.model_label()};
}

// ---- open and resume ----

void IdeSession::open_conversation(const std::filesystem::path& want, std::optional<std::string> id) {
  std::error_code ec;
  // Checked first for each request, even one for a conversation whose saved folder will replace
  // this one.
  if (!std::filesystem::is_directory(want, ec)) {
    emit("bad_folder", fmt::format("{} is not a folder.", want.string()));
    return;
  }
  // Asking for the conversation that is already open only sends its state again; a running turn is
  // left alone.
  if (id && session && conversation_id_of() == *id) {
    send_opened();
    return;
  }
  std::filesystem::path new_folder = want;
  std::filesystem::path file;
  if (id) {
    // Checked before anything touches the disk: the id becomes a file name.
    if (!valid_conversation_id(*id)) {
      emit("unknown_conversation", fmt::format("{} is not a conversation id.", *id));
      return;
    }
    file = settings::account_conversations_dir() / (*id + ".json");
    // The saved copy is read here for its folder and to confirm that it loads, before the current
    // conversation is touched.
    auto saved = std::filesystem::is_regular_file(file, ec) ? load_conversation_file(file) : std::nullopt;
    if (!saved) {
      emit("unknown_conversation",
           fmt::format("There is no conversation {} on this computer for the signed-in account.", *id));
      return;
    }
    // The saved folder wins while it exists. A conversation saved in /work/a and opened from
    // /work/b runs in /work/a, or in /work/b once /work/a is gone.
    if (!saved->cwd.empty() && std::filesystem::is_directory(saved->cwd, ec)) new_folder = saved->cwd;
  }
  // The current conversation is ended and saved before the next one is built, so two sessions
  // never run side by side here. It is kept in previous until the restore has succeeded.
  std::optional<AgentSession> previous = std::exchange(session, std::nullopt);
  if (previous) {
    previous->end_turn(3);
    previous->save_conversation();
  }
  std::optional<AgentSession> next;
  if (!id) {
    next.emplace(AgentSession::make(new_folder, std::nullopt, kNoPane));
  } else {
    next = restore_conversation(file, new_folder, kNoPane);
    if (!next) {
      // Puts the earlier conversation back, with its turn already ended. folder has not been
      // changed yet, so the two still belong together.
      session = std::move(previous);
      emit("unknown_conversation", "That conversation could not be read.");
      return;
    }
  }
  folder = new_folder;
  session = std::move(next);
  session->focus_input = false;
  // A stop asked for in the earlier conversation must not mark a turn of this one as stopped.
  stop_requested = false;
  send_opened();
}

// Sends the whole state and records it as what the editor now knows. The pump compares against
// these last_ values, so each one it checks has to be set here too, or the first pump after
// opening would report old state as a change. Needs an open session.
void IdeSession::send_opened() {
  const AgentSession& s = *session;
  ev::Opened o;
  o.items.reserve(s.items.size());
  for (const auto& it : s.items) o.items.push_back(encode_item(it));
  // Kept parallel to the session's items: the entry at an index is the kind last sent for that
  // item.
  sent_items.clear();
  sent_items.reserve(s.items.size());
  for (const auto& it : s.items) sent_items.push_back(ide_item_kind(it));
  last_route = s.one_turn_model;
  last_queued = s.queued_message;
  last_steer = s.steering->peek_follow_up();
  last_preview = s.preview.url;
  last_plan_mode = flag_set(s.plan_flag);
  last_plan = s.plan ? std::optional(s.plan->title) : std::nullopt;
  const auto model = model_label_of();
  last_model = model.id;
  // A restored conversation may arrive with a counter above zero. Without this line the pump would
  // take the difference for a new turn and announce it.
  last_turn_generation = s.turn_counter;
  skills_seen = s.skill_uses;
  // If the same conversation is sent again during a turn, the turn stays open under its old id, so
  // the later TurnEnd matches the TurnStart already sent.
  turn_open = s.turn_running;
  o.conversation_id = conversation_id_of();
  o.title = s.conversation_title.value_or(s.title);
  o.cwd = folder.string();
  o.model = model;
  o.running = s.turn_running;
  output(std::move(o));
}

// ---- the pump ----

void IdeSession::run_prompt_turn() {
  // Runs before the session check, so notices reach the editor even when no conversation is open.
  for (auto& t : host->take_pending()) output(ev::Notice{IdeNoticeKind::Toast, std::move(t), std::nullopt});
  if (!session) return;
  // The session is polled as a local, and the member stays empty until it is moved back further
  // down. model_label_of and conversation_id_of read the member, so they may be called only after
  // that.
  AgentSession s = std::move(*session);
  session.reset();
  s.poll(*ui_context);

  // The editor has no panes: orchestration requests are answered and dropped.
  for (auto& r : std::exchange(s.pane_requests, {}))
    (void)r.answer.try_send("<orchestration unavailable: this turn has no panes>");
  // A spawn request is turned down at once, so it does not stay pending in a place that cannot
  // serve it.
  if (s.pending_spawn) s.reject_spawn_request();
  std::optional<std::string> returned;
  // There is no input box here, so text the session puts back into its input is handed to the
  // editor as the last event of the batch.
  if (!s.input_text.empty()) returned = std::exchange(s.input_text, {});

  std::vector<IdeEvent> out;
  // The counter catches a turn that began and ended between two pumps. With 4 remembered, 5 now
  // and nothing running, TurnStart goes out here and TurnEnd further down in the same batch. While
  // a turn is open, a moved counter is only noted, so a turn that follows on directly keeps the
  // open id.
  if (!turn_open) {
    const bool counter_moved = s.turn_counter != last_turn_generation;
    last_turn_generation = s.turn_counter;
    if (s.turn_running || counter_moved) {
      // Counts turns over the whole connection. Opening another conversation does not reset it, so
      // ids such as "t3" are not used twice.
      ++turn_counter;
      turn_id = "t" + std::to_string(turn_counter);
      turn_open = true;
      out.push_back(ev::TurnStart{turn_id});
    }
  } else {
    last_turn_generation = s.turn_counter;
  }
  session = std::move(s);
  AgentSession& a = *session;

  const auto model = model_label_of();
  // Only the id is compared; a new label for the same id sends nothing.
  if (model.id != last_model) {
    last_model = model.id;
    out.push_back(ev::Model{model});
  }
  if (a.one_turn_model != last_route) {
    last_route = a.one_turn_model;
    // A cleared route is remembered but not sent, so the same route chosen again for a later turn
    // is announced again.
    if (last_route) out.push_back(ev::Route{*last_route});
  }
  if (a.queued_message != last_queued) {
    last_queued = a.queued_message;
    // Sent with no message as well, which tells the editor that the queue is empty again.
    out.push_back(ev::Queued{last_queued});
  }
  if (auto steer = a.steering->peek_follow_up(); steer != last_steer) {
    last_steer = steer;
    out.push_back(ev::Steer{std::move(steer)});
  }
  const bool mode = flag_set(a.plan_flag);
  const auto plan_title = a.plan ? std::optional(a.plan->title) : std::nullopt;
  if (mode != last_plan_mode || plan_title != last_plan) {
    last_plan_mode = mode;
    last_plan = plan_title;
    out.push_back(ev::Plan{mode, plan_title, a.plan ? std::optional(a.plan->markdown) : std::nullopt});
  }
  if (a.preview.url != last_preview) {
    last_preview = a.preview.url;
    out.push_back(ev::Preview{last_preview});
  }

  // Placed after TurnStart and before TurnEnd, so the transcript changes of a turn fall between
  // the two.
  sync_transcript(out);

  if (a.skill_uses > skills_seen && client_protocol >= 2) {
    // Sends only the newest names. With 3 seen, 5 uses and 5 names, n is 2 and indexes 3 and 4 go
    // out. The smaller of the two counts is taken, so the start index cannot wrap below zero when
    // fewer names are kept than were used.
    const auto n = std::min<std::uint64_t>(a.skill_uses - skills_seen, a.skills_used.size());
    for (auto i = a.skills_used.size() - n; i < a.skills_used.size(); ++i) out.push_back(ev::SkillUsed{a.skills_used[i]});
  }
  // Moved on for older clients too, so the count does not build up behind the protocol check.
  skills_seen = a.skill_uses;

  // Closes the turn announced earlier. An ending recorded by the session decides reason and text;
  // the stop flag is consulted only when there is none, and the plain "ended" stays if neither
  // applies. The flag is cleared here so that it cannot colour the next turn.
  if (!a.turn_running && turn_open) {
    ev::TurnEnd e{turn_id, IdeEndReason::Ended, "The turn ended.", a.follow_up_suggestion, conversation_id_of()};
    if (a.last_end) {
      e.reason = end_reason_of(a.last_end->kind);
      e.text = task_end_text(*a.last_end);
    } else if (stop_requested) {
      e.reason = IdeEndReason::Stopped;
      e.text = task_end_text(TurnEnding{TurnEnding::Stopped, {}});
    }
    out.push_back(std::move(e));
    stop_requested = false;
  }
  turn_open = a.turn_running;
  if (returned) out.push_back(ev::Returned{std::move(*returned)});
  // Written only after all the state above is up to date, in the order in which the events were
  // collected.
  for (auto& e : out) output(e);
}

// ---- the connection ----

int run_ide_session_on(int in_fd, int out_fd, std::shared_ptr<IdeHost> host, const IdeSessionTimings& t) {
  // Requests are read on their own thread and handled on this one, which alone touches the session
  // object. The function returns when the editor goes, after the turn has been ended, the
  // conversation saved and the children stopped.
  auto [tx, rx] = core::unbounded_channel<relay::EditorInput>();
  // A refused start closes the channel: the session ends as when the editor goes.
  core::spawn_named_or_log("ide-input", [tx = std::move(tx), in_fd]() mutable {
    if (in_fd == 0) relay::editor_input_reader_thread(std::move(tx));
    else relay::read_editor_input(in_fd, std::move(tx));
  });

  IdeSession ide(std::move(host), IdeOutput(out_fd));
  for (;;) {
    const bool busy = ide.session && ide.session->turn_running;
    // The timeout is also the clock of the pump: with no request arriving, it still polls the
    // session after each wait. The wait is chosen afresh each round, depending on whether a turn
    // is running.
    auto got = rx.recv_timeout(busy ? t.busy_wait : t.idle_wait);
    if (!got) {
      // The channel closes when the reader thread ends or could not start, and both lead to the
      // orderly end below.
      if (got.error() == core::RecvTimeoutError::Disconnected) break;
      ide.run_prompt_turn();
      continue;
    }
    if (std::holds_alternative<relay::editor_input::Closed>(*got)) break;
    // An oversized request costs only itself; the editor is told the size and the limit, and the
    // connection stays open.
    if (auto* l = std::get_if<relay::editor_input::TooLong>(&*got)) {
      ide.emit("bad_request", fmt::format("a request of {} bytes is longer than Drav reads ({} bytes) \xE2\x80\x94 it was not read",
                                          l->count, MAX_REQUEST_BYTES));
      ide.run_prompt_turn();
      continue;
    }
    const auto& text = std::get<relay::editor_input::Line>(*got).text;
    const auto trimmed = core::trim(text);
    if (trimmed.empty()) continue;
    // A line that does not parse is answered with an error event and the loop goes on.
    auto req = Request::read(trimmed);
    if (!req) ide.emit("bad_request", fmt::format("not a Drav IDE request ({})", req.error().message));
    else ide.dispatch(std::move(*req));
    ide.run_prompt_turn();
  }

  if (auto s = std::exchange(ide.session, std::nullopt)) {
    // Held past the end of the turn: the worker still sends the relay its cancel and closes
    // the socket, and a dropped channel would let the process exit before it has.
    auto updates = std::exchange(s->updates, std::nullopt);
    s->end_turn(3);
    s->save_conversation();
    if (updates) {
      // Waits for the worker to drop its end of the channel. Updates that still arrive are read
      // and thrown away, since the conversation has already been saved. The deadline is fixed
      // once, so a stream of updates cannot extend the wait.
      const auto deadline = std::chrono::steady_clock::now() + t.worker_drain;
      bool connected = true;
      while (std::chrono::steady_clock::now() < deadline) {
        auto e = updates->recv_timeout(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
        if (!e && e.error() == core::RecvTimeoutError::Disconnected) {
          connected = false;
          break;
        }
      }
      if (connected)
        std::fprintf(stderr, "drav-ide: the turn's worker was still running %lld s after its cancel\n",
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(t.worker_drain).count()));
    }
  }
  // Pending checkpoints are given their time before the remaining children are ended.
  flush_checkpoints(t.checkpoint_drain);
  relay::kill_tracked_children();
  platform::end_fact_children(t.child_reap);
  std::fputs("drav-ide: the editor closed the connection \xE2\x80\x94 the conversation is saved\n", stderr);
  return 0;
}

int serve_ide_session(std::shared_ptr<IdeHost> host) {
  // Before the first child: the login shell's capture, commands and what they leave behind,
  // however far they went, end with the session, on a signal too.
  (void)platform::adopt_orphans();
  platform::end_descendants_on_stop_signal();
  shell::start_env_capture();
  // The editor's turns name the signed-in connectors as the window's do; neither is waited for.
  (void)connectors::start_connector_catalogue_load();
  connectors::start_connector_registry_refresh();
  relay::install_turn_tools();
  // Protocol lines only on the real standard output: a stray print from a library lands on
  // standard error instead of inside an event.
  const int out = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  // The protocol descriptor is copied before standard output is redirected, or the link to the
  // editor would be lost. The copy is numbered 3 or higher and closes on exec, so child programs
  // do not inherit it.
  if (out < 0) return 1;
  ::dup2(2, 1);
  const int code = run_ide_session_on(0, out, std::move(host), {});
  platform::end_descendants();
  return code;
}

}  // namespace drav::agent::ide
