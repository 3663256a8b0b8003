/*
 * Turns a saved conversation file back into a live AgentSession. The message history comes from
 * the checkpoint if there is one, else from a recovered interrupted turn, else from a recap built
 * out of the chat items; the first two count as exact, the last as rebuilt. The items are tidied
 * before the recap reads them, the history is healed before plan messages are appended, and the
 * panel transcript is derived once the items are final. Plan mode, unanswered questions and open
 * plans are closed rather than resumed.
 */
#include "agent/saved/restore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "agent/agent_session.h"
#include "agent/saved/checkpoint.h"
#include "agent/saved/conversation_file.h"
#include "agent/saved/conversation_store.h"
#include "agent/harness/log.h"
#include "agent/state/model_catalogue.h"
#include "drav/core/json/record.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"

namespace drav::agent {

namespace fs = std::filesystem;
using relay::stored::WireMsg;

namespace {

WireMsg message(std::string role, std::string content) {
  WireMsg m;
  m.role = std::move(role);
  m.content = std::move(content);
  return m;
}

bool is_blank(std::string_view s) { return core::trim(s).empty(); }

std::string strip_trailing_dots(std::string s) {
  while (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

std::string output_part(const std::string& output) {
  if (is_blank(output)) return {};
  return "\n    output: " + one_line_clip(tail_clip(output), 400);
}

// This text goes into the history for the model; the shorter notice below goes into the visible
// items for the user.
const char* const kPlanModeMessage =
    "[resumed session] The earlier session was in PLAN MODE. Reopening a saved conversation ENDS plan mode \xE2\x80\x94 "
    "it is not restored, and nothing is waiting on a plan approval any more. You may change things again (normal "
    "approvals still apply). Do not treat any plan above as approved unless the transcript says the user approved it.";
const char* const kPlanModeNotice = "Plan mode ended with the previous session \xE2\x80\x94 it is not restored on resume.";

// Describes one item as recap text for the model, or gives none when there is nothing to tell.
// User, assistant and summary items fall to the default because build_recap pushes them as
// messages of their own. Commands, paths and outputs are clipped, so a long one cannot swamp the
// recap.
std::optional<std::string> recap_line(const ChatItem& item) {
  using namespace chat;
  switch (item.kind()) {
    case kImages: {
      const auto& i = std::get<kImages>(item);
      if (i.thumbs.empty()) return std::nullopt;
      return "- the user attached " + std::to_string(i.thumbs.size()) +
             " image(s) here. Only low-resolution thumbnails were saved with this conversation, so the originals are "
             "NOT part of this resumed context \xE2\x80\x94 ask for them again if you need to look at them.";
    }
    case kTasks: {
      const auto& t = std::get<kTasks>(item);
      if (t.items.empty()) return std::nullopt;
      std::string line = "- task list at this point:";
      for (const std::string& l : render_task_lines(t.items)) line += "\n" + l;
      return line;
    }
    case kTool: {
      const auto& t = std::get<kTool>(item);
      // Indexed by status: 0 did not finish, 1 adds nothing, 2 failed, 3 denied. The mask below
      // keeps the index inside the four entries, so 5 would read as 1.
      static constexpr const char* kSuffix[] = {" \xE2\x80\x94 did not finish", "", " \xE2\x80\x94 FAILED",
                                                " \xE2\x80\x94 DENIED"};
      return "- tool " + one_line_clip(t.title, 80) + ": " + one_line_clip(t.detail, 200) +
             kSuffix[std::size_t(t.status) & 3] + output_part(t.output);
    }
    case kShell: {
      const auto& s = std::get<kShell>(item);
      std::string line = "- ran in the terminal: $ " + one_line_clip(s.command, 200);
      line += s.exit ? " \xE2\x86\x92 exit " + std::to_string(*s.exit) : std::string(" \xE2\x86\x92 (no exit status recorded)");
      return line + output_part(s.output);
    }
    case kQuestion: {
      const auto& q = std::get<kQuestion>(item);
      std::string line = "- asked the user: \"" + one_line_clip(q.question, 200) + "\"";
      if (!q.options.empty()) {
        std::string joined;
        for (std::size_t i = 0; i < q.options.size(); ++i) joined += (i ? ", " : "") + q.options[i];
        line += " (options: " + one_line_clip(joined, 160) + ")";
      }
      // An answer wins over an abandoned mark. The abandoned sentence is lowered and loses its
      // final dot to continue the line, so "Unanswered — the conversation was closed." ends it as
      // "unanswered — the conversation was closed".
      if (q.answer) line += " \xE2\x86\x92 they answered: \"" + one_line_clip(*q.answer, 200) + "\"";
      else if (q.abandoned) line += " \xE2\x86\x92 " + core::to_lower(strip_trailing_dots(*q.abandoned));
      else line += " \xE2\x86\x92 no answer was recorded";
      return line;
    }
    case kApproval: {
      const auto& a = std::get<kApproval>(item);
      // Tested before the verdict, so that an abandoned request is not told to the model as
      // approved or denied.
      if (a.abandoned) {
        std::string why = *a.abandoned;
        // The line built below already says the request was not run, so this prefix is peeled off
        // as often as it repeats.
        constexpr std::string_view kNotRun = "Not run \xE2\x80\x94 ";
        while (why.starts_with(kNotRun)) why.erase(0, kNotRun.size());
        return "- a " + one_line_clip(a.kind, 40) + " request waited for the user's approval and was NOT run (" +
               strip_trailing_dots(why) + ") \xE2\x80\x94 it was not denied: " + one_line_clip(a.command, 240);
      }
      const char* verdict = !a.decided ? "never decided" : *a.decided ? "approved" : "DENIED";
      return std::string("- the user ") + verdict + " a " + one_line_clip(a.kind, 40) +
             " request: " + one_line_clip(a.command, 240);
    }
    case kDiff: {
      const auto& d = std::get<kDiff>(item);
      return "- changed " + one_line_clip(d.path, 200) + " (+" + std::to_string(d.adds) + " \xE2\x88\x92" +
             std::to_string(d.dels) + ") \xE2\x80\x94 the file on disk already has this change";
    }
    case kPdf: {
      const auto& p = std::get<kPdf>(item);
      std::string line = "- created a PDF: " + one_line_clip(p.path, 200);
      if (!is_blank(p.backend)) line += " (rendered by " + one_line_clip(p.backend, 40) + ")";
      return line;
    }
    case kAudio: {
      const auto& a = std::get<kAudio>(item);
      std::string line = "- created an audio file from " + std::to_string(a.chars) +
                         " characters: " + one_line_clip(a.path, 200);
      if (!is_blank(a.voice)) line += " (voice " + one_line_clip(a.voice, 40) + ")";
      return line;
    }
    case kNotice: {
      const std::string_view text = item.plain_text();
      // These two tell of an earlier reopening, not of the conversation, so they stay out of the
      // recap.
      if (text == kExactContextNotice || text == kRebuiltContextNotice) return std::nullopt;
      if (text == turn_end_text(0))
        return "- the user STOPPED the turn here: what it was doing did not finish, and it is not pending \xE2\x80\x94 "
               "resume it only if the user asks";
      return "- note shown to the user: " + one_line_clip(text, 300);
    }
    case kWorkerNote: {
      const auto& w = std::get<kWorkerNote>(item);
      // A kind past the end of this table is clamped to 5 and reads FAILED.
      static constexpr const char* kLabel[] = {"Started", "Working", "Complete", "Blocked", "Resumed", "FAILED"};
      return "- worker " + one_line_clip(w.name, 60) + " \xE2\x80\x94 " + kLabel[std::min<std::size_t>(std::size_t(w.kind), 5)] +
             ": " + one_line_clip(w.detail, 240);
    }
    default: return std::nullopt;
  }
}

// The panels' short form of the transcript, as the live road would have left it.
void rebuild_panel_entries(AgentSession& s) {
  s.transcript.clear();
  for (const ChatItem& item : s.items) {
    if (item.is_user()) {
      s.transcript.push_back(TranscriptEntry{true, std::string(item.plain_text()), std::nullopt});
    } else if (item.is_notice()) {
      s.transcript.push_back(TranscriptEntry{false, std::string(item.plain_text()), std::nullopt, true});
    } else if (const auto* a = item.as<chat::Assistant>()) {
      TranscriptEntry e{false, a->text, std::nullopt};
      if (a->usage) e.usage = TurnUsage{a->usage->prompt_tokens, a->usage->completion_tokens, a->usage->cached_tokens};
      s.transcript.push_back(std::move(e));
    }
  }
  // Counts all items, also those that got no entry: a user message, a tool and a reply give two
  // entries and a count of 3.
  s.transcript_items = s.items.size();
}

// The numbers index the plan labels in restore_conversation, where 0 and 1 are the open states it
// later closes. An unknown status reads as 3, abandoned.
std::uint8_t plan_status_number(std::string_view status) {
  if (status == "awaiting_approval") return 0;
  if (status == "in_progress") return 1;
  if (status == "completed") return 2;
  return 3;
}

std::uint8_t harness_number(std::string_view h) {
  if (h == "claude") return 1;
  if (h == "codex") return 2;
  if (h == "shell") return 3;
  return 0;
}

std::vector<WireMsg> to_stored(const std::vector<relay::WireMessage>& msgs) {
  std::vector<WireMsg> out;
  out.reserve(msgs.size());
  for (const auto& m : msgs) {
    WireMsg w;
    w.role = m.role;
    w.content = m.content;
    w.tool_call_id = m.tool_call_id;
    // The fields copied above are enough for a plain message. If the JSON form cannot be read
    // back, that plain copy stays, so the message keeps its place in the history.
    if (!m.tool_calls.empty() || !m.images.empty() || !m.files.empty() || m.outcome != relay::ToolOutcome::Ok ||
        m.source != relay::MsgSource::User) {
      // The richer parts travel through their one JSON form.
      auto read = WireMsg::from_json(json::to_json(m));
      if (read) w = std::move(*read);
    }
    out.push_back(std::move(w));
  }
  return out;
}

}  // namespace

// Counts characters, not bytes. Up to 400 come back whole; 401 come back as an ellipsis and the
// last 400.
std::string tail_clip(std::string_view text) {
  if (core::char_count(text) <= 400) return std::string(text);
  return "\xE2\x80\xA6" + std::string(core::tail_chars(text, 400));
}

// A restore appends a fresh context notice at its end, so old ones would pile up with each save
// and reopening. The whole text must match; other notices stay.
void drop_restore_notices(std::vector<ChatItem>& items) {
  std::erase_if(items, [](const ChatItem& i) {
    if (!i.is_notice()) return false;
    const std::string_view t = i.plain_text();
    return t == kExactContextNotice || t == kRebuiltContextNotice || t == kWorkersNotice;
  });
}

// Drops messages that carry nothing and returns how many. An empty tool message stays, because it
// answers a tool call, and an empty system message stays only at index 0 of a first pass. The
// caller's examined count grows by the messages looked at, and a nonzero start ends the exemption
// for the system message. With examined at 0, an empty system message, a user "hi" and an empty
// assistant message lose the last one: the result is 1 and examined ends at 3.
std::size_t heal_wire_messages(std::vector<WireMsg>& history, std::size_t& examined) {
  std::size_t removed = 0;
  std::size_t index = 0;
  std::erase_if(history, [&](const WireMsg& m) {
    const bool keep = (examined == 0 && index == 0 && m.role == "system") || m.role == "tool" || !m.content.empty() ||
                      !m.tool_calls.empty() || !m.images.empty();
    ++examined;
    ++index;
    if (!keep) ++removed;
    return !keep;
  });
  return removed;
}

std::vector<std::string> render_task_lines(const std::vector<TaskEntry>& entries) {
  std::vector<std::string> lines;
  lines.reserve(entries.size());
  for (const TaskEntry& e : entries) {
    const char* mark = e.state == kTaskDone ? "[x]" : e.state == kTaskInProgress ? "[~]" : "[ ]";
    lines.push_back(std::string("      ") + mark + " " + one_line_clip(e.text, 120));
  }
  return lines;
}

// Appends to the session's workers rather than replacing them. Token counts start again at 0, and
// an unrecognised harness becomes 0, as "drav" does.
void restore_worker_panes(AgentSession& s, const std::vector<SavedWorker>& workers) {
  for (const SavedWorker& w : workers) {
    OrchestrationWorker e;
    e.name = w.name;
    e.model = w.model;
    e.task = w.task;
    e.conversation = w.convo;
    e.pane_id = w.pane;
    e.tokens = 0;
    e.restored = true;
    e.previous_session = false;
    e.harness = harness_number(w.harness);
    e.state = 1;
    s.workers.push_back(std::move(e));
  }
}

// Returns a byte count of at most limit that does not split a UTF-8 character. Bytes of the form
// 10xxxxxx continue a character, so the cut steps back to the byte that starts it: for "aé", three
// bytes long, a limit of 2 gives 1.
std::size_t cut_at_char_boundary(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  std::size_t at = limit;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

// Appends to whatever the history already holds. Recap lines wait in pending and are handed to
// earlier_conversation_header before the next message is pushed, which keeps them ahead of it. The
// call after the loop does the same for lines that follow the last message.
void build_recap(const std::vector<ChatItem>& items, std::vector<WireMsg>& history) {
  std::vector<std::string> pending;
  for (const ChatItem& item : items) {
    switch (item.kind()) {
      case kUser:
        earlier_conversation_header(pending, history);
        history.push_back(message("user", std::string(item.plain_text())));
        break;
      case kAssistant:
        earlier_conversation_header(pending, history);
        history.push_back(message("assistant", std::get<kAssistant>(item).text));
        break;
      case kSummary:
        earlier_conversation_header(pending, history);
        history.push_back(message("system",
                                  "[summary of an earlier stretch of this conversation, written when its tool results "
                                  "were compacted out of the context window]\n" +
                                      std::get<kSummary>(item).text));
        break;
      default:
        if (auto line = recap_line(item)) pending.push_back(std::move(*line));
    }
  }
  earlier_conversation_header(pending, history);
}

std::optional<AgentSession> restore_conversation(const fs::path& path, const fs::path& folder, std::uint64_t pane_id) {
  // This file must load even when a checkpoint exists; the checkpoint's record then takes the
  // place of this one.
  auto loaded = load_conversation_file(path);
  if (!loaded) return std::nullopt;
  SavedConversation record;
  std::optional<std::vector<WireMsg>> history;
  bool exact = false;
  if (auto ckpt = read_checkpoint(path)) {
    record = std::move(ckpt->convo);
    history = std::move(ckpt->msgs);
    exact = true;
  } else {
    record = std::move(*loaded);
    if (auto recovered = relay::recover_interrupted_turn(path)) {
      // The empty system message fills the first place, and heal_wire_messages leaves it there
      // because it sits at index 0 of a first pass.
      std::vector<WireMsg> h{message("system", "")};
      auto stored = to_stored(*recovered);
      h.insert(h.end(), std::make_move_iterator(stored.begin()), std::make_move_iterator(stored.end()));
      history = std::move(h);
      exact = true;
    }
  }

  AgentSession s = AgentSession::make(folder, std::nullopt, pane_id);
  s.focus_input = false;
  s.title = record.title;
  s.conversation_title = record.title;
  s.created = record.created_epoch;
  // Capped before the cast, so that a huge unsigned value cannot turn negative.
  s.started_at = static_cast<std::int64_t>(std::min<std::uint64_t>(record.created_epoch, INT64_MAX));
  s.auto_approve_edits = record.auto_approve_edits;
  s.auto_approve_commands = record.auto_approve_commands;
  // A choice the catalogue no longer offers leaves the settings' default in place.
  if (auto choice = model_choice_by_id(record.model)) s.set_model(*choice);

  std::vector<ChatItem> items = std::move(record.items);
  drop_restore_notices(items);
  // Nothing will finish an open reply or question from the earlier session, so both are closed
  // here. This must come before build_recap, which would otherwise say that no answer was
  // recorded.
  for (ChatItem& item : items) {
    if (auto* a = item.as<chat::Assistant>(); a && !a->done) {
      a->done = true;
      a->thinking_open = false;
    } else if (auto* q = item.as<chat::Question>(); q && !q->answer && !q->abandoned) {
      q->abandoned = exact ? "Unanswered \xE2\x80\x94 Drav stopped before this turn finished."
                           : "Unanswered \xE2\x80\x94 the conversation was closed.";
    }
  }

  if (history) s.history = std::move(*history);
  else build_recap(items, s.history);

  std::size_t examined = 0;
  if (const std::size_t healed = heal_wire_messages(s.history, examined); healed > 0)
    std::fprintf(stderr, "drav: healed %zu empty wire message(s) while resuming a conversation\n", healed);

  if (record.plan) {
    const SavedPlan& p = *record.plan;
    // A plan with a file is shown as completed (2) and adds no message to the history; a plan
    // without one is also told to the model.
    if (!p.file.empty()) {
      s.plan = SidePanelItem{.title = p.title, .markdown = p.markdown, .prompt = "", .file = p.file, .edited = false, .status = 2};
    } else {
      const std::uint8_t status = plan_status_number(p.status);
      static constexpr const char* kLabel[] = {"Awaiting your approval", "In progress", "Completed", "Abandoned"};
      // The limit is 3000 bytes and applies to the message alone; the panel keeps the whole
      // markdown.
      const std::string_view cut(p.markdown.data(), cut_at_char_boundary(p.markdown, 3000));
      if (!is_blank(cut))
        s.history.push_back(message("system", std::string("[the plan document this conversation carries, restored on "
                                                          "reopen \xE2\x80\x94 status: ") +
                                                  kLabel[status] + "]\n# " + one_line_clip(p.title, 160) + "\n" +
                                                  std::string(cut)));
      s.plan = SidePanelItem{.title = p.title, .markdown = p.markdown, .prompt = p.prompt, .file = std::nullopt, .edited = false, .status = status};
    }
  }
  if (record.plan_mode) {
    s.history.push_back(message("system", kPlanModeMessage));
    items.push_back(ChatItem::notice(kPlanModeNotice));
  }
  if (s.plan_flag) s.plan_flag->store(0);
  s.plan_mode = false;
  // Comes after the plan message, which therefore names the saved status, while the panel shows a
  // plan that was awaiting approval or in progress as abandoned.
  if (s.plan && s.plan->status <= 1) s.plan->status = 3;

  // Added after the recap was built, so the user sees this notice but the history does not contain
  // it.
  items.push_back(ChatItem::notice(exact ? kExactContextNotice : kRebuiltContextNotice));
  s.items = std::move(items);
  rebuild_panel_entries(s);
  s.scroll_to_latest = true;

  s.conversation_file = path;
  hold_conversation_path(path);
  // A record with no owner is taken to belong to the current account.
  s.owner = record.owner_uid.empty() ? current_account_key_string() : record.owner_uid;

  if (record.orchestrator) {
    // This is true for an empty list, so an orchestrator with no saved workers also gets the
    // agents mode; a single worker of another harness switches it to panes.
    const bool all_drav = std::all_of(record.worker_panes.begin(), record.worker_panes.end(),
                                      [](const SavedWorker& w) { return w.harness == "drav"; });
    if (all_drav) s.orchestrate_with_agents = true;
    else s.orchestrate_with_panes = true;
  }
  restore_worker_panes(s, record.worker_panes);

  // A ratio of another epoch, a non-finite one or one outside 0.6 to 1.8 is ignored, and the new
  // session keeps its own starting value.
  if (record.token_ratio_epoch == 3 && std::isfinite(record.token_ratio) && record.token_ratio >= 0.6f &&
      record.token_ratio <= 1.8f)
    store_ratio(s.token_ratio, record.token_ratio);

  if (record.handoff) {
    const Handoff& h = *record.handoff;
    CloudHandoff c;
    c.job_id = h.job_id;
    c.deadline = static_cast<std::int64_t>(std::min<std::uint64_t>(h.deadline, INT64_MAX));
    c.branch = h.branch;
    c.repo = h.repo;
    c.started_epoch = static_cast<std::int64_t>(std::min<std::uint64_t>(h.started_epoch, INT64_MAX));
    // The cost is stored as text. The scan takes the leading digits, so "12.7" gives 12, and text
    // with no number leaves the cost unset.
    if (h.cost) {
      std::uint64_t v = 0;
      if (std::sscanf(h.cost->c_str(), "%lu", &v) == 1) c.cost = v;
    }
    s.handoff = std::move(c);
  }
  return s;
}

}  // namespace drav::agent
