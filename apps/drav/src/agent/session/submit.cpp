// Everything the user sends: the queue, joining a running turn, slash commands, the user
// message with its attachments and the context records, then the turn start.
#include "agent/agent_session.h"

#include <algorithm>
#include <limits>

#include "agent/relay_client/account/account_cache.h"
#include "agent/context/classify.h"
#include "agent/convo/team_rules.h"
#include "agent/context/library_index.h"
#include "agent/context/rules_text.h"
#include "agent/context/session_context.h"
#include "agent/mcp/mcp_client.h"
#include "agent/mcp/sources.h"
#include "agent/neighbours.h"
#include "agent/session/prompt_run.h"
#include "agent/relay_client/tools/jobs.h"
#include "drav/core/siphash.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/platform/opener.h"
#include "settings/session.h"
#include "settings/settings_store.h"

namespace drav::agent {

namespace {
constexpr std::string_view kStillWorking = "Drav is still working \xE2\x80\x94 send the attachment when it finishes";

bool blank_text(std::string_view s) { return core::trim(s).empty(); }

// The servers the model may reach, by name, in ascending order.
std::vector<std::string> submit_mcp_server_names() {
  std::vector<std::string> names;
  for (auto& label : ::drav::agent::mcp::mcp_source_labels_for(std::nullopt)) names.push_back(std::move(label));
  std::sort(names.begin(), names.end());
  // std::unique removes only neighbouring duplicates, so the sort has to come first. The fixed
  // order also keeps the fingerprint in gather_context_records from changing when the same servers
  // are listed in another order.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// The account's credit state (0 none, 1 low, 2 enough) with the summed balance; nothing while
// the user's own provider keys pay or a balance is unknown.
std::optional<std::pair<std::uint8_t, std::int64_t>> submit_credit_state() {
  if (provider_keys_saved() == 1) return std::nullopt;
  const auto credits = cached_credits_remaining();
  const auto personal = cached_personal_remaining();
  // Unknown is kept apart from empty: a missing balance gives no state at all, so nobody is told
  // that their credits ran out because a value was not cached yet.
  if (!credits || !personal || *credits < 0) return std::nullopt;
  std::int64_t sum = 0;
  if (__builtin_add_overflow(*credits, *personal, &sum))
    sum = *personal < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  // 0 and below is none, 1 to 50 is low, 51 and up is enough. Credits of 10 with a personal
  // balance of -15 sum to -5, which is none.
  const std::uint8_t state = sum <= 0 ? 0 : sum <= 50 ? 1 : 2;
  return std::pair{state, sum};
}
}  // namespace

// An idle session sends at once; a busy one either queues the text for later or, with join, hands
// it to the running turn. Text that is neither empty nor marked direct goes through
// dispatch_queued_message when idle.
void AgentSession::send_or_queue(std::string text, bool direct, const std::filesystem::path& folder, bool join) {
  const bool empty = blank_text(text);
  if (!turn_running) {
    if (empty || direct) submit_input(std::move(text), folder);
    else {
      std::string copy = text;
      dispatch_queued_message(std::move(copy), std::move(text), folder);
    }
    return;
  }
  if (empty || !join) {
    queue_message(std::move(text));
    return;
  }
  if (attachments.empty()) {
    join_running_turn(std::move(text));
    return;
  }
  // Joining passes on text alone, so with attachments waiting nothing is sent: the text goes back
  // into the box and the attachments stay where they are.
  input_text = std::move(text);
  platform::push_toast(std::string(kStillWorking));
}

// There is one slot, not a list: a second text replaces the first, and a toast tells the user.
// Waiting attachments are refused as in send_or_queue, as the slot holds only text.
void AgentSession::queue_message(std::string text) {
  if (!attachments.empty()) {
    input_text = std::move(text);
    platform::push_toast(std::string(kStillWorking));
    return;
  }
  if (text.empty()) return;
  const bool replaced = queued_message.has_value();
  queued_message = std::move(text);
  scroll_to_latest = true;
  if (replaced) platform::push_toast("Replaced the queued message");
}

void AgentSession::join_running_turn(std::string text) {
  if (blank_text(text)) return;
  if (turn_running) {
    steering->add_follow_up(std::move(text));
    scroll_to_latest = true;
    return;
  }
  // The turn ended before the text could join it. It passes through the queue slot so that
  // return_queued_to_input puts it back in the box and explains why.
  queued_message = std::move(text);
  return_queued_to_input();
}

void AgentSession::return_queued_to_input() {
  // Both sources are emptied before anything is restored, so a second call finds nothing and
  // cannot insert the text twice. Text already steered goes first, then the queued message on the
  // next line.
  auto steered = steering->take_all();
  auto waiting = std::exchange(queued_message, std::nullopt);
  if (!steered && !waiting) return;
  std::string text;
  if (steered && waiting) text = *steered + "\n" + *waiting;
  else text = steered ? *steered : *waiting;
  restore_input(std::move(text));
  focus_input = true;
  platform::push_toast(closing ? "Your queued message wasn't sent \xE2\x80\x94 the pane closed before the turn finished"
                               : "Your queued message wasn't sent \xE2\x80\x94 it's back in the box");
}

void AgentSession::restore_input(std::string text) {
  // Text the user typed meanwhile stays, on the line below.
  if (input_text.find_first_not_of(" \t\r\n\f\v") == std::string::npos) input_text = std::move(text);
  else input_text = std::move(text) + "\n" + input_text;
  focus_input = true;
}

void AgentSession::send_queued_now() {
  // The slot is cleared before the call, because join_running_turn fills it again when no turn is
  // running.
  if (queued_message) join_running_turn(*std::exchange(queued_message, std::nullopt));
  focus_input = true;
}


// A text that is not for the agent runs in the conversation's shell.
void AgentSession::dispatch_queued_message(std::string copy, std::string text, const std::filesystem::path& folder) {
  run_as_shell_command(std::move(copy), std::move(text), folder);
}

// The order of the tests matters: a record is read only once it is known to exist, and an admin or
// a negative remaining count is reported as unlimited before the daily figures would be printed.
std::string account_notice_text(bool has_token, const std::optional<AccountRecord>& r) {
  std::string text;
  if (!has_token) text = "Not signed in. Use /signin to enter your access token.";
  else if (!r) text = "Couldn't reach the relay to check your account.";
  else if (!r->requires_auth) text = "Signed in (this relay doesn't require auth).";
  else if (r->role == "admin") text = "Signed in as " + r->email + " \xE2\x80\x94 admin (unlimited).";
  else if (r->remaining_today < 0) text = "Signed in as " + r->email + " \xE2\x80\x94 unlimited.";
  else
    text = "Signed in as " + r->email + " \xE2\x80\x94 " + std::to_string(r->remaining_today) + " of " +
           std::to_string(r->daily_limit) + " requests left today (" + std::to_string(r->used_today) + " used).";
  return "\xF0\x9F\x91\xA4 " + text;
}

void AgentSession::apply_compaction_request(const std::string& focus) {
  if (history.size() < 13) {
    notice("Nothing to compact yet \xE2\x80\x94 the conversation is still short.");
    return;
  }
  // This only leaves a request. The summary is built when start_turn picks it up, so it also
  // covers what happens until then.
  compaction = CompactionAsk{focus.empty() ? std::nullopt : std::optional<std::string>(focus)};
  notice("Older context will be compacted when you send your next message.");
}

void AgentSession::submit_input(std::string text, const std::filesystem::path& folder) {
  // A running turn makes this a silent no-op; callers that may meet one go through send_or_queue,
  // which queues or joins.
  if (turn_running) return;
  if (blank_text(text) && attachments.empty()) return;
  continuations = 0;
  if (handoff && !handoff_bypass) {
    notice("Drav in the cloud has this conversation \xE2\x80\x94 send this from your phone, or take it back on this "
           "computer first.");
    return;
  }

  // Slash commands, on the trimmed text exactly.
  std::string trimmed(core::trim(text));
  bool after_plan = false;
  if (trimmed == "/compact" || trimmed.starts_with("/compact ")) {
    // "/compact" is 8 characters long, so the bare command gives an empty focus and "/compact the
    // tests" gives "the tests".
    apply_compaction_request(std::string(core::trim(std::string_view(trimmed).substr(8))));
    return;
  }
  if (trimmed == "/plan") {
    enter_plan_mode();
    return;
  }
  if (trimmed.starts_with("/plan ")) {
    // Plan mode has to be on before the rest of the text is sent, as start_turn hands the flag to
    // the worker. It is entered only when off, so a repeated /plan does not enter it twice.
    if (!flag_set(plan_flag)) enter_plan_mode();
    text = std::string(core::trim(std::string_view(trimmed).substr(6)));
    trimmed = text;
    // Skips the built-in commands below: "/plan /login" sends "/login" as the task and does not
    // open the sign-in. Library prompts are still looked up.
    after_plan = true;
  }
  if (!after_plan) {
    if (trimmed == "/login" || trimmed == "/signin") {
      sign_in_request = true;
      return;
    }
    if (trimmed == "/logout" || trimmed == "/signout") {
      sign_out_request = true;
      notice("\xF0\x9F\x94\x93 Signed out \xE2\x80\x94 token removed, history hidden.");
      return;
    }
    if (trimmed == "/whoami" || trimmed == "/account") {
      // The fetch waits on the network, so it runs on its own thread; the poll posts it.
      if (!settings::relay_token()) {
        notice(account_notice_text(false, std::nullopt));
        return;
      }
      auto [tx, rx] = core::make_channel<std::string>(std::size_t{1});
      account_fetch = std::move(rx);
      core::spawn_named_or_log("drav-whoami", [tx = std::move(tx)]() mutable {
        (void)tx.try_send(account_notice_text(true, fetch_account_record()));  // a pane gone since takes nothing
      });
      scroll_to_latest = true;
      return;
    }
    if (trimmed == "/always-ask") {
      always_ask();
      return;
    }
  }

  // Library prompts: the filled text comes back through the poll, which sends it on.
  if (last_library_prompt && text == *last_library_prompt) {
    // This is the filled text coming back. It is sent as it stands, since expanding it again could
    // loop when it starts with a slash. The mark is used once, so the same text sent later is
    // looked up anew.
    last_library_prompt.reset();
  } else if (auto req = slash_prompt_request(text, library::library_for_folder(folder)->items)) {
    // Looked up in the request's own items, so prompt is used only up to the point where the
    // request is moved into start_prompt_load.
    const library::LibraryItem* prompt = library::usable_prompts(*req->items, req->name);
    std::vector<std::string> missing;
    for (const library::PromptInput& in : prompt->inputs)
      if (library::is_missing_input(req->values, prompt->inputs, in)) missing.push_back(in.name);
    if (!missing.empty()) {
      // The command returns to the box so the user can add the value, but only when the box is
      // blank; a draft typed meanwhile is not overwritten.
      if (blank_text(input_text)) input_text = text;
      offer_library_run(LibraryRun{true, prompt->name, std::move(missing)});
      return;
    }
    start_prompt_load(std::move(*req), folder);
    return;
  }

  // Placed after the commands and the prompt lookup, which return early, so typing /whoami does
  // not dismiss a turn that still waits for an answer.
  if (end_turn(2))
    notice("The previous turn was still waiting for you \xE2\x80\x94 dismissed, and this prompt takes over.");
  // Takes over the messages the last turn ended with, if the cell holds them under that turn's
  // key. This must come before history is changed below, or the new message would be overwritten,
  // and before start_turn makes a new key.
  if (turn_key)
    if (auto h = take_final_history(*final_history, *turn_key)) history = std::move(*h);
  // Titles come from the first message only; later ones find items in the transcript.
  if (items.empty()) {
    title = new_conversation_title(text);
    conversation_title = title;
  }
  // Switched on before gather_context_records and start_turn, which read it for the
  // OrchestrationLead record and the tool role. It stays on for later turns. Sessions with a tool
  // limit, a remote target, a worker mark or an orchestration of their own are left out.
  if (!allowed_tools && !remote_label && !ssh_host && !orchestrate_with_panes && !orchestrate_with_agents &&
      !worker_mark && mentions_parallel_work(text)) {
    orchestrate_with_agents = true;
    notice("Multi-agent task detected \xE2\x80\x94 orchestration enabled. This lead will decompose the task, spawn "
           "worker agents in their own panes, coordinate through shared project memory, and integrate their results.");
  }
  // A conversation that already has a file takes its id from the file name, so c1.json gives "c1";
  // otherwise a new path supplies one.
  if (!conversation_id || conversation_id->empty()) {
    if (conversation_file && conversation_file->has_stem()) conversation_id = conversation_file->stem().string();
    else conversation_id = new_conversation_path().stem().string();
  }
  memories.clear();
  memories_folder = folder;
  saved_memories = 0;
  // An old leading system message is only emptied here; gather_context_records then erases it with
  // the other empty system messages.
  if (!history.empty() && history.front().role == "system") history.front().content.clear();
  // Runs before the user's message is appended, so that the placeholder it adds stands directly
  // ahead of that message.
  gather_context_records(folder);
  follow_up_suggestion.reset();
  push_item(ChatItem::user(text));

  relay::stored::WireMsg message;
  message.role = "user";
  std::vector<std::string> file_names;
  chat::Images images;
  // The exchange empties the list before the loop starts, so no attachment can go out again with
  // the next message.
  for (auto& a : std::exchange(attachments, {})) {
    const bool image = a.media_type.starts_with("image/");
    sent_attachments.emplace_back(image ? "image" : "file", a.name);
    std::string b64 = a.data_b64.empty() ? base64_encode(a.bytes) : std::move(a.data_b64);
    if (image) {
      // A thumbnail is always stored as PNG; without one the full picture is shown under its own
      // type. That copy of b64 must be made before the move into message.images.
      if (!a.thumb_b64.empty()) images.thumbs.push_back(ImageThumb{"image/png", std::move(a.thumb_b64)});
      else images.thumbs.push_back(ImageThumb{a.media_type, b64});
      message.images.push_back(relay::stored::WireImage{a.media_type, std::move(b64)});
    } else {
      file_names.push_back(a.name);
      message.files.push_back(relay::stored::WireFile{a.media_type, std::move(b64), a.name});
    }
  }
  if (!images.thumbs.empty()) push_item(ChatItem(std::in_place_index<kImages>, std::move(images)));
  if (!file_names.empty()) {
    std::string names;
    for (const auto& n : file_names) names += (names.empty() ? "" : ", ") + n;
    notice("\xF0\x9F\x93\x84 Attached " + names);
  }
  // Added after the message was shown, so the transcript keeps what the user typed while the model
  // also gets the edited plan. Clearing the flag sends each edit once. Plans kept in a file are
  // left out.
  if (plan && !plan->file && plan->edited) {
    text += "\n\n(The user edited the plan in the plan panel. The plan now reads:\n\n" +
            std::string(core::trim(plan->markdown)) + ")";
    plan->edited = false;
  }
  message.content = std::move(text);
  history.push_back(std::move(message));
  start_turn(folder);
}

namespace {

// The team's rules go when they changed since the conversation last sent them; rules that
// became empty go once, empty, under the label they last had.
void add_team_rules_record(ContextTracker& context, std::vector<relay::Reminder>& records) {
  // The label and the rules are trimmed before they are compared, so a change in surrounding white
  // space does not send them again.
  const auto [team, rules_text] = team_rules_text();
  std::string label(core::trim(team));
  if (label.empty()) label = "your team";
  const std::string rules(core::trim(rules_text));
  if (rules.empty()) {
    // Only a conversation that was sent rules is told they are gone. Resetting team makes this
    // happen once and lets rules that come back later be sent again.
    if (context.team) records.emplace_back(relay::reminder::TeamRules{std::move(context.team_label), ""});
    context.team.reset();
    context.team_label.clear();
    return;
  }
  core::SipHasher13 h(0, 0);
  // The label is part of the fingerprint, so a renamed team sends its rules again even when their
  // text is the same.
  h.update(label);
  h.update_byte('\n');
  h.update(rules);
  h.update_byte(0xFF);
  const std::uint64_t fingerprint = h.finish();
  if (context.team == fingerprint) return;
  context.team = fingerprint;
  context.team_label = label;
  records.emplace_back(relay::reminder::TeamRules{std::move(label), rules});
}

}  // namespace

// Collects what the model must be told before the next message. Most sources leave a fingerprint
// or a last value in context, and a record is added only when that differs, so unchanged context
// is not repeated each turn. Each value is stored together with adding its record; keep that
// pairing for a new source.
void AgentSession::gather_context_records(const std::filesystem::path& folder) {
  std::vector<relay::Reminder> records;
  namespace r = relay::reminder;
  const bool remote = remote_label || ssh_host;
  // While a review root or a remote machine is set, the folder's own sources are not asked.
  const std::optional<std::filesystem::path> own_folder =
      remote || review_root ? std::nullopt : std::optional<std::filesystem::path>(folder);
  if (!remote && context.folder != folder) {
    context.folder = folder;
    records.emplace_back(r::CwdChanged{folder.string()});
  }
  const SessionContextTexts texts = remote ? SessionContextTexts{} : cached_session_context(folder);
  if (!remote) {
    r::SessionContextNote note{local_date_string(), shell_from_env(), texts.git, texts.check};
    // The date is included, so the note goes out again after midnight. A missing shell is hashed
    // as "\x01", which keeps it distinct from a shell that is set but empty.
    const auto h = text_fingerprint(note.date + '\n' + note.shell.value_or("\x01") + '\n' + note.git + '\n' + note.check);
    if (context.environment != h) {
      context.environment = h;
      records.emplace_back(std::move(note));
    }
  }
  if (!remote && !review_root && !blank_text(texts.instructions)) {
    const auto h = text_fingerprint(texts.instructions);
    if (context.project != h) {
      context.project = h;
      records.emplace_back(r::ProjectInstructions{texts.instructions});
    }
  }
  if (context_text && !blank_text(*context_text)) {
    const auto h = text_fingerprint(*context_text);
    if (context.context_text != h) {
      context.context_text = h;
      records.emplace_back(r::Place{*context_text});
    }
  }
  if (context.model != model) {
    context.model = model;
    records.emplace_back(r::ModelSwitched{model});
  }
  if (context.autonomous != autonomous) {
    context.autonomous = autonomous;
    if (autonomous) records.emplace_back(r::AutonomousOn{});
    else records.emplace_back(r::AutonomousOff{});
  }
  const bool plan_on = flag_set(plan_flag);
  // An unset value counts as off: a conversation that never used plan mode gets no record, the
  // first switch to on sends one, and going back to off sends another.
  if (context.plan_mode ? *context.plan_mode != plan_on : plan_on) {
    context.plan_mode = plan_on;
    records.emplace_back(r::PlanMode{plan_on});
  }
  if (const std::string rules = drive_rules_text(settings::settings_snapshot()->rules_enabled); !blank_text(rules)) {
    const auto h = text_fingerprint(rules);
    if (context.rules != h) {
      context.rules = h;
      records.emplace_back(r::DriveRules{rules});
    }
  }
  add_team_rules_record(context, records);
  // The first turn is noted, but no record kind carries it.
  context.first_turn_noted = true;
  if (auto servers = submit_mcp_server_names(); !servers.empty()) {
    std::string joined;
    for (const auto& n : servers) joined += (joined.empty() ? "" : "\n") + n;
    const auto h = text_fingerprint(joined);
    if (context.mcp != h) {
      // Stored before the names are moved into the record; the fingerprint comes from the joined
      // copy.
      context.mcp = h;
      records.emplace_back(r::McpServers{std::move(servers)});
    }
  }
  if (const std::string skills = library_skill_lines(own_folder); !skills.empty()) {
    const auto h = text_fingerprint(skills);
    if (context.library != h) {
      context.library = h;
      std::vector<std::string> lines;
      // Splits at newlines and keeps the last piece, which has none after it: "a\nb" gives "a" and
      // "b".
      for (std::size_t start = 0;;) {
        const auto nl = skills.find('\n', start);
        lines.push_back(skills.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
      }
      records.emplace_back(r::SkillsIndex{std::move(lines)});
    }
  } else if (context.library && *context.library != 0) {
    // 0 marks that the empty index has been sent. The condition above then stays false until
    // skills return, and a conversation that never had any is told nothing.
    context.library = 0;
    records.emplace_back(r::SkillsIndex{});
  }
  if ((orchestrate_with_agents || orchestrate_with_panes) && !context.orchestration_noted) {
    context.orchestration_noted = true;
    records.emplace_back(r::OrchestrationLead{orchestrate_with_agents ? "drav-workers" : "cli-panes"});
  }
  if (auto state = submit_credit_state()) {
    // A return to state 2 is remembered without a record, so a later fall to low is announced
    // again. An unknown balance skips the block and leaves the last state standing.
    if (context.credit_state != state->first) {
      context.credit_state = state->first;
      if (state->first == 1) records.emplace_back(r::CreditsLow{state->second});
      else if (state->first == 0) records.emplace_back(r::CreditsExhausted{});
    }
  }
  // No fingerprint is kept here, so a record is added whenever the list is not empty.
  if (const auto jobs = relay::list_background_jobs(); !jobs.empty()) {
    std::vector<std::string> lines;
    for (const auto& j : jobs)
      lines.push_back("- job " + std::to_string(j.id) + " exited with code " + std::to_string(j.exit_code) + ": " +
                      j.command);
    records.emplace_back(r::BackgroundJobsStopped{std::move(lines)});
  }
  // Removes the placeholders of earlier turns, so at most one empty system message remains and
  // start_turn cannot pick a stale position.
  std::erase_if(history, [](const relay::stored::WireMsg& m) { return m.role == "system" && m.content.empty(); });
  if (!records.empty()) {
    relay::stored::WireMsg system;
    system.role = "system";
    // The message stays empty and marks only the place; the records themselves wait in
    // pending_records until start_turn sends them with this index. With no records, neither is
    // added.
    history.push_back(std::move(system));
    pending_records = std::move(records);
  }
}

}  // namespace drav::agent
