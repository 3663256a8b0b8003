// The turn start: the streaming item, the journal path, the compaction summary and the turn
// arguments handed to the worker; and the recap a reopened conversation carries.
#include <algorithm>
#include <set>

#include "agent/agent_session.h"
#include "agent/neighbours.h"
#include "agent/relay_client/journal/session_journal.h"
#include "agent/session/turn_spawn.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "settings/data_dirs.h"
#include "settings/settings_store.h"

namespace drav::agent {

namespace {

std::uint64_t unix_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return since.count() < 0 ? 0 : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

// The order decides when several marks are set: agents win over panes, and either wins over the
// worker mark.
relay::ToolRole tool_role_for(const AgentSession& s) {
  if (s.orchestrate_with_agents) return relay::ToolRole::OrchestratorAgent;
  if (s.orchestrate_with_panes) return relay::ToolRole::OrchestratorCli;
  if (s.worker_mark) return relay::ToolRole::Worker;
  return relay::ToolRole::Normal;
}

// A space is written only just before the next visible character, and not at the very start, so
// leading and trailing white space vanish: "  a \n b " gives "a b".
std::string collapse_white_space(std::string_view text) {
  std::string out;
  bool space = false;
  for (std::size_t i = 0; i < text.size();) {
    auto d = core::decode_utf8_char(text, i);
    // A decoded length of 0 would leave i where it is and loop forever, so the scan stops and
    // returns what it has.
    if (d.length == 0) break;
    if (core::is_white_space(d.code_point)) {
      space = true;
    } else {
      if (space && !out.empty()) out += ' ';
      space = false;
      out.append(text, i, d.length);
    }
    i += d.length;
  }
  return out;
}

template <class T>
void keep_last(std::vector<T>& v, std::size_t n) {
  if (v.size() > n) v.erase(v.begin(), v.end() - static_cast<std::ptrdiff_t>(n));
}

}  // namespace

// The limit counts characters after white space is collapsed, not bytes. A text that is cut gets
// the ellipsis in addition to its chars characters.
std::string one_line_clip(std::string_view text, std::size_t chars) {
  std::string line = collapse_white_space(text);
  if (core::char_count(line) <= chars) return line;
  std::string out(core::truncate_chars(line, chars));
  out += "\xE2\x80\xA6";
  return out;
}

std::string join_lines_or_none(const std::vector<std::string>& lines) {
  if (lines.empty()) return "  (none)";
  std::string out;
  for (const auto& l : lines) {
    if (!out.empty()) out += '\n';
    out += l;
  }
  return out;
}

// Each gesture becomes a confirmed decision credited to the user's message, and one call gives
// them all the same time. Nothing is filtered here, in contrast to settle_gestures, which works on
// the same list.
std::vector<relay::SettledEvent> settled_events_of(const std::vector<SettledGesture>& gestures, std::uint64_t at) {
  std::vector<relay::SettledEvent> out;
  out.reserve(gestures.size());
  for (const SettledGesture& g : gestures)
    out.emplace_back(relay::settled::Decision{g.key, g.text, relay::DecisionSource::UserMessage, at,
                                              relay::DecisionState::Confirmed});
  return out;
}

// Keys stay unique: a rule with a known key is overwritten where it stands and keeps its place in
// the list, and only a new key is appended.
void note_rule(std::vector<ConversationRule>& rules, ConversationRule rule) {
  for (ConversationRule& r : rules)
    if (r.key == rule.key) {
      r = std::move(rule);
      return;
    }
  rules.push_back(std::move(rule));
}

// Applied in order, so the last gesture for a key wins. Blank text withdraws the rule: with "tabs"
// stored under key k, a gesture {k, ""} removes it and {k, "spaces"} replaces it. Gestures marked
// first or without a key change nothing.
void settle_gestures(std::vector<ConversationRule>& rules, const std::vector<SettledGesture>& gestures) {
  for (const SettledGesture& g : gestures) {
    if (g.first || g.key.empty()) continue;
    if (core::trim(g.text).empty())
      std::erase_if(rules, [&](const ConversationRule& r) { return r.key == g.key; });
    else
      note_rule(rules, {g.key, g.text, false});
  }
}

// Expects the user's message to be the last entry of history already, because the request copies
// history below. The steps that use up pending state (compaction, pending_records,
// pending_settled) empty their fields, so the next turn does not send them again.
void AgentSession::start_turn(const std::filesystem::path& folder) {
  turn_folder = folder;
  chat::Assistant streaming;
  streaming.thinking_open = settings::settings_snapshot()->thinking_auto_open;
  items.push_back(ChatItem(std::in_place_index<kAssistant>, std::move(streaming)));
  ++transcript_items;
  // Each turn gets a flag of its own, so a stop meant for an earlier turn, whose worker may still
  // hold the old flag, cannot cancel this one. The fast-forward flag is kept across turns and is
  // therefore set back to 0 instead.
  stop_flag = make_flag();
  ++turn_counter;
  turn_started = std::chrono::steady_clock::now();
  fast_forward_flag->store(0);

  std::optional<std::filesystem::path> journal;
  if (save_owner(*this)) {
    // Works on a copy of the path, so conversation_file keeps its extension. The journal sits
    // beside the conversation: c1.json gives c1.events.jsonl. Without a save owner there is no
    // journal.
    std::filesystem::path file = conversation_file ? *conversation_file : new_conversation_path();
    journal = file.replace_extension("events.jsonl");
  }
  // A plan counts as agreed once plan mode is off again; while the mode is on, the plan is still
  // being worked out.
  const bool agreed_plan = plan.has_value() && !flag_set(plan_flag);
  auto compaction_now = compaction_summary_for_turn(std::exchange(compaction, std::nullopt), history.size(), *this);
  // Holds the user's own request, if there was one. A summary made only because the history is
  // long leaves it empty.
  last_compaction = compaction_now ? compaction_now->request : std::nullopt;

  auto records = std::exchange(pending_records, {});
  std::optional<std::size_t> records_at;
  // Looks backwards for the empty system message that gather_context_records puts just ahead of
  // the user's message. With five messages and the user's at index 4, this finds index 3. The i--
  // > 0 form also copes with an empty history.
  for (std::size_t i = history.size(); i-- > 0;)
    if (history[i].role == "system" && history[i].content.empty()) {
      records_at = i;
      break;
    }

  // Joins the start second and the message count, as in "1700000000-5". submit_input later hands
  // this key to take_final_history, so only the result of this turn replaces the history.
  turn_key = std::to_string(unix_seconds()) + "-" + std::to_string(history.size());

  relay::TurnRequest r;
  r.turn_id = *turn_key;
  r.turn_key = *turn_key;
  r.conversation_id = conversation_id.value_or(current_conversation_id());
  r.messages = history;
  r.model = model;
  r.bias = model_mode;
  r.tool_role = tool_role_for(*this);
  r.cwd = folder;
  r.remote_target = ssh_host;
  r.remote_args = ssh_args;
  // Autonomous sessions approve edits and commands whatever the two separate switches say.
  r.auto_approve_edits = auto_approve_edits || autonomous;
  r.auto_approve_commands = auto_approve_commands || autonomous;
  r.autonomous = autonomous;
  r.memory_enabled = memory_enabled;
  r.readonly_unasked = readonly_rule && !settings::settings_snapshot()->ask_readonly_commands;
  r.plan_mode = plan_flag;
  r.plan_pending = agreed_plan ? 1 : 0;
  r.calibration = token_ratio;
  // Must run before the next line, whose exchange empties pending_settled; the other way round the
  // session's own rules would miss these gestures.
  settle_gestures(rules, pending_settled);
  r.settled_gestures = settled_events_of(std::exchange(pending_settled, {}), relay::unix_millis_now());
  r.harness = settings::settings_snapshot()->harness;
  r.tool_allow = allowed_tools;
  r.review = review_root.has_value();
  // The records travel beside the messages with the index of their placeholder. Without a
  // placeholder there is no position to give, and they are not sent.
  if (!records.empty() && records_at) {
    r.reminders = std::move(records);
    r.reminder_at = static_cast<std::uint32_t>(*records_at);
  }
  if (compaction_now) {
    r.compaction_checklist = compaction_now->summary;
    r.compaction_forced = compaction_now->forced;
  }
  r.journal_path = journal;
  r.cancel = stop_flag;
  r.fast_forward = fast_forward_flag;
  r.steer = steering;
  r.messages_cell = final_history;
  if (one_turn_model)
    if (auto id = catalogue_id_for_display_name(*one_turn_model)) r.prior_model = *id;
  // The request is moved into the worker here, so each field has to be filled before this line.
  updates = spawn_server_turn_thread(std::move(r));

  // Cleared whether or not the name matched a catalogue row, so the choice holds for one turn
  // only.
  one_turn_model.reset();
  turn_running = true;
  last_end.reset();
  last_error.reset();
  if (!current_harness_flags().settled) current_tasks_item.reset();
  scroll_to_latest = true;
}

// A request from the user always gives a summary, marked forced. Without one the history must hold
// at least 13 messages: 12 give nothing, 13 give an unforced summary. apply_compaction_request
// uses the same limit.
std::optional<CompactionForTurn> compaction_summary_for_turn(std::optional<CompactionAsk> request,
                                                             std::size_t history_len, const AgentSession& s) {
  if (!request && history_len < 13) return std::nullopt;
  CompactionForTurn out;
  // The focus is read here, before the request is moved into the result below.
  out.summary = build_compaction_summary(s, request ? request->focus : std::nullopt);
  out.forced = request.has_value();
  out.request = std::move(request);
  return out;
}

std::string build_compaction_summary(const AgentSession& s, const std::optional<std::string>& focus) {
  // One pass keeps where each section's items stand; only the few that are shown are turned
  // into text.
  std::vector<const ChatItem*> request_items, command_items, error_items, decision_items;
  // A set drops identical entries and sorts the rest, so the limit of 40 further down keeps the
  // first ones by path, not the latest ones.
  std::set<std::string> files;
  const chat::Tasks* tasks = nullptr;
  const chat::Summary* rolling = nullptr;
  for (const auto& item : s.items) {
    switch (item.kind()) {
      case kUser: request_items.push_back(&item); break;
      case kShell: command_items.push_back(&item); break;
      case kTool: {
        const auto status = item.as<chat::Tool>()->status;
        if (status == ToolStatus::Failed || status == ToolStatus::Denied) error_items.push_back(&item);
        break;
      }
      case kQuestion:
        // Only answered questions count, as the text below dereferences the answer without another
        // check.
        if (item.as<chat::Question>()->answer) decision_items.push_back(&item);
        break;
      case kApproval:
        // This asks whether a decision exists, not what it was, so a refusal is listed as well as
        // an approval.
        if (item.as<chat::Approval>()->decided) decision_items.push_back(&item);
        break;
      case kDiff: {
        const auto* d = item.as<chat::Diff>();
        files.insert(d->path + " (+" + std::to_string(d->adds) + " \xE2\x88\x92" + std::to_string(d->dels) + ")");
        break;
      }
      case kTasks:
        // An empty checklist does not push aside an earlier one that has tasks; otherwise the
        // latest one wins.
        if (!item.as<chat::Tasks>()->items.empty()) tasks = item.as<chat::Tasks>();
        break;
      case kSummary: rolling = item.as<chat::Summary>(); break;
      default: break;
    }
  }
  // Each list is cut to its newest entries before any text is built, so a long transcript costs
  // one scan and few strings. Order within a list stays oldest first.
  keep_last(request_items, 20);
  keep_last(command_items, 20);
  keep_last(error_items, 20);
  keep_last(decision_items, 12);
  std::vector<std::string> requests, commands, errors, decisions;
  for (const auto* i : request_items)
    requests.push_back(std::string(core::truncate_chars(collapse_white_space(i->plain_text()), 160)));
  for (const auto* i : command_items) commands.push_back(std::string(core::truncate_chars(i->as<chat::Shell>()->command, 100)));
  for (const auto* i : error_items) {
    const auto* t = i->as<chat::Tool>();
    errors.push_back(t->title + " " + t->detail + (t->status == ToolStatus::Failed ? " (FAILED)" : " (denied by the user)"));
  }
  for (const auto* i : decision_items) {
    if (const auto* q = i->as<chat::Question>()) {
      decisions.push_back("asked: \"" + one_line_clip(q->question, 200) + "\" \xE2\x86\x92 answered: \"" +
                          one_line_clip(*q->answer, 200) + "\"");
    } else {
      const auto* a = i->as<chat::Approval>();
      // abandoned is tested first, because such an approval also carries a decided value and would
      // otherwise be reported as the user's refusal or approval.
      const std::string outcome = a->abandoned ? "not run (nobody answered; the turn ended first)"
                                               : (*a->decided ? "approved" : "refused");
      decisions.push_back(outcome + ": " + one_line_clip(a->command, 200));
    }
  }
  std::vector<std::string> changed;
  for (const auto& f : files) {
    if (changed.size() == 40) break;
    changed.push_back(f);
  }
  const auto harness = current_harness_flags();

  std::string out =
      "[CONVERSATION COMPACTED \xE2\x80\x94 this summary replaces earlier turns. The full files, tool outputs, and "
      "diffs referenced below remain on disk; use read_file to see any of them. Continue the task from here.]\n\n";
  out += "## Goal\n" + s.title + "\n\n";
  if (s.plan) {
    // A plan that lives in a file is only named, since the model can read it from disk; any other
    // plan has to be quoted, because this summary is where it is carried.
    if (s.plan->file) {
      out += "## Open document\n  - " + *s.plan->file + " \xE2\x80\x94 \"" + one_line_clip(s.plan->title, 160) +
             "\" (read_file to see it)\n\n";
    } else {
      static constexpr std::string_view kStatus[] = {"Awaiting your approval", "In progress", "Completed", "Abandoned"};
      // Cut by bytes. The shorter length of the result is also what decides whether the "[plan
      // truncated]" mark is added.
      const auto body = core::truncate_bytes(s.plan->markdown, 3000);
      // The status is capped at 3 before it indexes the table, so larger values read as
      // "Abandoned" and do not run past the end.
      out += "## The plan you are carrying out \xE2\x80\x94 \"" + one_line_clip(s.plan->title, 160) + "\" (" +
             std::string(kStatus[std::min<std::uint8_t>(s.plan->status, 3)]) + ")\n" + std::string(body) +
             (body.size() < s.plan->markdown.size() ? "\n[plan truncated]" : "") +
             "\n\nThis plan is already agreed. Do NOT write a new one and do not call enter_plan_mode again for it "
             "\xE2\x80\x94 continue executing it from wherever the task checklist says the work has reached.\n\n";
    }
  }
  out += "## User requests (in order)\n" + join_lines_or_none(requests) + "\n\n";
  out += "## Files changed\n" + join_lines_or_none(changed) + "\n\n";
  out += "## Commands run\n" + join_lines_or_none(commands) + "\n\n";
  out += "## Errors / denied actions\n" + join_lines_or_none(errors) + "\n\n";
  if (tasks) {
    std::size_t done = 0;
    // Counts over the whole list although at most 40 tasks are printed: 45 tasks with 12 done give
    // "(12/45 done)" above 40 lines.
    for (const auto& t : tasks->items) done += t.state == kTaskDone;
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < tasks->items.size() && i < 40; ++i) {
      const auto& t = tasks->items[i];
      const char* mark = t.state == kTaskDone ? "[x]" : t.state == kTaskInProgress ? "[~]" : "[ ]";
      lines.push_back(std::string(mark) + " " + one_line_clip(t.text, 120));
    }
    out += "## Task checklist (" + std::to_string(done) + "/" + std::to_string(tasks->items.size()) + " done)\n" +
           join_lines_or_none(lines) + "\n\n";
  }
  // With the settled flag on, decisions are left out here, and the sentence below that points to
  // this section is dropped under the same flag. Keep the two conditions alike.
  if (!decisions.empty() && !harness.settled) out += "## Decisions & answers\n" + join_lines_or_none(decisions) + "\n\n";
  if (rolling) out += "## Rolling summary\n" + std::string(core::truncate_chars(rolling->text, 2500)) + "\n\n";
  out += "## State\nEarlier turns are summarized above; the most recent messages follow verbatim. Pick up from the "
         "current state \xE2\x80\x94 re-read any file with read_file if you need its exact contents. The task checklist "
         "above IS the current state of the work: continue it, do not restart it and do not re-plan it.";
  if (!harness.settled) out += " Everything under Decisions & answers is already settled \xE2\x80\x94 do not ask any of it again.";
  out += " If a plan is quoted above, it is the one you agreed with the user: execute it, do not replace it.";
  if (focus && !core::trim(*focus).empty())
    out += "\n\n## Focus\nThe user asked to focus on: " + std::string(core::trim(*focus));
  if (!harness.compaction && out.size() >= 12001) {
    // The cut falls on a character boundary so that no UTF-8 sequence is split. The notice is 46
    // bytes long, so 11954 plus 46 gives at most 12000, just under the limit tested above.
    out.resize(core::floor_char_boundary(out, 11954));
    out += "\n\n[summary truncated \xE2\x80\x94 older detail omitted]";
  }
  return out;
}

// Takes the collected lines, leaves the list empty and appends them to history as one system
// message. With no lines, history stays as it is.
void earlier_conversation_header(std::vector<std::string>& lines, std::vector<relay::stored::WireMsg>& history) {
  auto taken = std::exchange(lines, {});
  if (taken.empty()) return;
  std::size_t total = 0;
  for (const auto& l : taken) total += core::char_count(l) + 1;
  std::size_t first = 0;
  // Drops the oldest entries until the rest fit, but keeps the last one however long it is. Each
  // entry counts one extra character for its newline. Three entries of 5000 characters make 15003;
  // dropping one leaves 10002, and the text then says that 1 earlier entry was omitted.
  while (total >= 12001 && taken.size() - first > 1) {
    total -= core::char_count(taken[first]) + 1;
    ++first;
  }
  std::string text =
      "[EARLIER IN THIS CONVERSATION \xE2\x80\x94 a factual record of what happened between the messages above and "
      "below, reconstructed from the saved transcript when this conversation was reopened. Outputs are summarized, "
      "not verbatim: re-read a file or re-run a command if you need its exact contents.]\n";
  if (first > 0)
    text += "(" + std::to_string(first) + " earlier entr" + (first == 1 ? "y" : "ies") +
            " from this stretch omitted to keep the recap short.)\n";
  for (std::size_t i = first; i < taken.size(); ++i) {
    if (i > first) text += '\n';
    text += taken[i];
  }
  relay::stored::WireMsg m;
  m.role = "system";
  m.content = std::move(text);
  history.push_back(std::move(m));
}

}  // namespace drav::agent
