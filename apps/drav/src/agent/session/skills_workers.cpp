// Skill cards and library runs, and the worker and orchestrator sessions with their notes.
#include "agent/around_turn.h"
#include "agent/neighbours.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/ui/focus_handover.h"
#include "library/cache.h"
#include "logsink/events.h"
#include "settings/settings_store.h"

namespace drav::agent {

namespace {
std::atomic<bool (*)()>& window_thread_check() {
  static std::atomic<bool (*)()> check{nullptr};
  return check;
}

// Leading slashes are dropped from the detail but not from the name, and case is ignored for ASCII
// letters only; other bytes must match exactly. So " /Review" matches "review", while "review"
// against "reviews" fails at the length check.
bool same_skill(std::string_view detail, std::string_view name) {
  detail = core::trim(detail);
  while (detail.starts_with('/')) detail.remove_prefix(1);
  name = core::trim(name);
  if (detail.size() != name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char a = detail[i], b = name[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// The model a pin names, or none (logged under the site when it names no catalogue row).
std::optional<std::string> pinned_model(std::string_view pin, std::string_view site) {
  // "auto" is no catalogue row, so it is let through before the lookup, which would otherwise have
  // to resolve it. Of the pins that do not resolve, those marked retired are logged.
  if (pin == "auto") return std::string("auto");
  auto r = resolve_model_pin(pin);
  if (r.id) return r.id;
  if (r.retired) logsink::log_retired_pin_event(site, pin);
  return std::nullopt;
}
}  // namespace

void set_window_thread_check(bool (*check)()) { window_thread_check().store(check); }

// With no check installed the answer is false, and offer_library_run then posts a notice instead
// of opening its form.
bool is_window_thread() {
  auto* check = window_thread_check().load();
  return check && check();
}

std::string library_run_problem_text(const LibraryRun& run) {
  const std::string shown = run.library_item ? "/" + run.name : run.name;
  const std::string quoted = "\xE2\x80\x9C" + shown + "\xE2\x80\x9D";
  if (run.missing.empty()) return quoted + " could not run \xE2\x80\x94 try again.";
  if (run.missing.size() == 1)
    return quoted + " needs a value for " + run.missing[0] + " \xE2\x80\x94 send it as " + shown + " <" +
           run.missing[0] + ">. Nothing was sent.";
  std::string joined;
  for (const auto& m : run.missing) joined += (joined.empty() ? "" : ", ") + m;
  return quoted + " needs values for " + joined +
         " \xE2\x80\x94 run it from the prompt picker to fill them in. Nothing was sent.";
}

void AgentSession::offer_library_run(LibraryRun run) {
  if (is_window_thread()) {
    // The form's first field asks for the keyboard.
    if (!run.missing.empty()) ui::hand_keys_to_coming_field();
    pending_library_run = std::move(run);
    return;
  }
  notice(library_run_problem_text(run));
  scroll_to_latest = true;
}

void AgentSession::start_prompt_load(library::SlashPromptRequest request, const std::filesystem::path& folder) {
  auto [tx, rx] = core::make_channel<library::SlashPromptResult>(std::size_t{1});
  // A newer load replaces an older one, whose answer then goes nowhere.
  prompt_load = PromptLoad{std::move(rx), request.name, folder};
  // PromptLoad above copies request.name, so it has to be filled before this line moves the
  // request into the thread. Swapped round, the load would carry a moved-from name.
  core::spawn_named_or_log("drav-slash-prompt", [request = std::move(request), folder, tx = std::move(tx)]() mutable {
    // A folder whose library was never scanned is scanned here, off the frame.
    if (!request.items) request.items = library::load_library_shared(folder)->items;
    library::expand_slash_prompt(std::move(request), std::move(tx));
  });
}

// Searches the whole transcript from the newest item. A "Using skill" card for the same skill ends
// the call with no change; a "Load skill" card is turned into "Using skill" in place. A new card
// is added only when neither is found, so loading and then using a skill shows one card.
void note_skill_use(AgentSession& s, std::string_view name) {
  for (auto it = s.items.rbegin(); it != s.items.rend(); ++it) {
    auto* t = it->as<chat::Tool>();
    if (!t || (t->title != "Using skill" && t->title != "Load skill") || !same_skill(t->detail, name)) continue;
    if (t->title == "Using skill") return;
    t->title = "Using skill";
    t->detail = std::string(name);
    t->status = ToolStatus::Ok;
    s.scroll_to_latest = true;
    return;
  }
  s.push_item(ChatItem(std::in_place_index<kTool>, chat::Tool{"Using skill", std::string(name), ToolStatus::Ok, {}, {}}));
  s.scroll_to_latest = true;
}

AgentSession start_worker_agent(const std::filesystem::path& folder, std::uint64_t pane_id, std::string model,
                                std::string task) {
  auto s = AgentSession::make(folder, std::nullopt, pane_id);
  s.worker_mark = true;
  s.autonomous = true;
  if (!model.empty())
    if (auto m = pinned_model(model, "worker")) s.model = std::move(*m);
  s.title = "Worker";
  s.focus_input = false;
  s.first_prompt = task;
  // Submitted last, because the turn request is built inside this call: worker_mark selects the
  // Worker tool role and keeps submit_input from switching on orchestration, and autonomous
  // approves edits and commands.
  if (!core::trim(task).empty()) s.submit_input(std::move(task), folder);
  return s;
}

namespace {
// Shared start of both orchestrators. The agents flag picks the flavor, the title and which
// orchestrate field is set; all must stand before submit_input, which reads the orchestrate fields
// for the tool role and the OrchestrationLead record.
AgentSession start_lead(const std::filesystem::path& folder, std::optional<std::string> prompt, std::uint64_t pane_id,
                        bool agents) {
  auto s = AgentSession::make(folder, std::nullopt, pane_id);
  s.flavor = agents ? SessionFlavor::OrchestratorAgents : SessionFlavor::Orchestrator;
  (agents ? s.orchestrate_with_agents : s.orchestrate_with_panes) = true;
  s.autonomous = true;
  const auto pin = settings::settings_snapshot()->default_model_full_terminal;
  // Unlike a worker, a lead does not keep the model from make: a pin that does not resolve falls
  // back to "auto".
  s.model = pinned_model(pin, "full_terminal_default").value_or("auto");
  s.title = agents ? "Orchestrator (agents)" : "Orchestrator";
  s.first_prompt = prompt;
  if (prompt && !core::trim(*prompt).empty()) s.submit_input(std::move(*prompt), folder);
  return s;
}
}  // namespace

AgentSession start_orchestrator(const std::filesystem::path& folder, std::optional<std::string> prompt,
                                std::uint64_t pane_id) {
  return start_lead(folder, std::move(prompt), pane_id, false);
}

AgentSession start_orchestrator_agents(const std::filesystem::path& folder, std::optional<std::string> prompt,
                                       std::uint64_t pane_id) {
  return start_lead(folder, std::move(prompt), pane_id, true);
}

void AgentSession::add_worker_note(std::string name, std::string text, WorkerNoteKind status) {
  push_item(ChatItem(std::in_place_index<kWorkerNote>, chat::WorkerNote{std::move(name), status, std::move(text)}));
  scroll_to_latest = true;
}

void AgentSession::note_created_pdf(const std::filesystem::path& path, std::string worker, chat::Pdf pdf) {
  const auto file = path.filename().string();
  // filename() is empty for a path that ends in a separator, and the whole path is shown then.
  add_worker_note(std::move(worker), "Created PDF: " + (file.empty() ? path.string() : file), WorkerNoteKind::Complete);
  push_item(ChatItem(std::in_place_index<kPdf>, std::move(pdf)));
  scroll_to_latest = true;
}

// Takes the newest assistant item that has text, so a streaming item that is still empty is passed
// over. Runs of white space become one space: "Done.\n\nAll pass" gives "Done. All pass". No such
// item gives an empty string.
std::string last_reply_line(const AgentSession& s, std::size_t max_chars) {
  for (auto it = s.items.rbegin(); it != s.items.rend(); ++it) {
    auto* a = it->as<chat::Assistant>();
    if (!a || core::trim(a->text).empty()) continue;
    std::string line;
    bool space = false;
    const auto body = core::trim(a->text);
    for (auto cp : core::code_points(body)) {
      const char32_t c = cp.value;
      if (core::is_white_space(c)) {
        space = true;
        continue;
      }
      if (space) line += ' ';
      space = false;
      line.append(body.substr(cp.offset, cp.length));
    }
    if (core::char_count(line) <= max_chars) return line;
    // The ellipsis comes on top of max_chars, so a caller with a fixed width has to leave room for
    // one more character.
    return std::string(core::truncate_chars(line, max_chars)) + "\xE2\x80\xA6";
  }
  return {};
}

// Nothing is returned both while a turn runs and before one has ended; start_turn clears last_end,
// so an earlier outcome is not reported for a newer turn.
std::optional<std::string> worker_run_state_text(const AgentSession& s) {
  if (s.turn_running) return std::nullopt;
  return s.last_end ? job_exit_text(*s.last_end) : std::nullopt;
}


}  // namespace drav::agent
