// The frame observer of a relay turn: forwards, cards, notices, rows and journal mirroring.
#include <algorithm>

#include "agent/harness/events.h"
#include "agent/relay_client/tools/turn_executor.h"
#include "agent/relay_client/turn/server_turn.h"
#include "agent/relay_client/wire/records/surface_op.h"
#include "agent/relay_client/wire/wire_message.h"
#include "drav/core/json/value.h"
#include "drav/core/utf8.h"

namespace drav::relay {
namespace {

using agent::AgentEvent;
namespace ev = agent::event;

// A pane that closed has dropped its end; the turn runs on without an audience.
void send_event(ServerTurnState& st, AgentEvent e) { (void)st.events.send(std::move(e)); }

// Shown when a call is refused during a final-answer step. status_events spells out the same text
// for LeakRefused, so change both together.
constexpr std::string_view kFinalAnswerTitle = "Not available \xE2\x80\x94 writing the final answer";

// Null arguments, a non-object, a missing key and a non-string value all give an empty string:
// {"path": 3} asked for "path" yields "". Callers therefore need no checks of their own.
std::string string_arg(const json::Value* args, std::string_view key) {
  if (!args || !args->is_object()) return {};
  auto it = args->find(std::string(key));
  if (it == args->end() || !it->is_string()) return {};
  return it->get<std::string>();
}

// The opening paragraph of the notice that journal_notice_text builds. The empty return is reached
// only by a value outside the enumerators.
std::string_view wall_reason_text(WallNoteReason r) {
  switch (r) {
    case WallNoteReason::HostClock:
      return "This request has reached its time limit. Write the state note below; the work itself is not finished "
             "and the next turn will continue from it.";
    case WallNoteReason::Credits:
      return "This request has run out of credits. Write the state note below; the work itself is not finished and "
             "the next turn will continue from it.";
    case WallNoteReason::StepBudget:
      return "This request has spent its step budget. Write the state note below; the work itself is not finished "
             "and the next turn will continue from it.";
    case WallNoteReason::ContinuationCap:
      return "This request has reached its continuation limit. Write the state note below; the work itself is not "
             "finished and the next turn will continue from it.";
  }
  return {};
}

std::string nudge_text(const notice::NudgeStopped& n) {
  const bool keep_saying = n.rung != NudgeRung::TwoNotices;
  if (keep_saying) {
    if (!n.changed)
      return "\xE2\x9C\x97 Stopped: I keep saying I will do this and then not doing it. Nothing was changed this turn. "
             "Tell me to try one specific step, or ask what is blocking me.";
    return "\xE2\x9C\x97 Stopped: I keep saying I will do this and then not doing it. Some changes were made earlier "
           "in this turn, but the rest is not done or verified. Tell me to try one specific step, or ask what is "
           "blocking me.";
  }
  if (!n.changed)
    return "\xE2\x9C\x97 Stopped: I said I would act but did not, after two prompts, and nothing was changed this "
           "turn. Ask me to try again, or ask what is blocking me.";
  return "\xE2\x9C\x97 Stopped: I said I would act but did not, after two prompts. Some changes were made earlier in "
         "this turn, but the rest is not done or verified. Ask me to try again, or ask what is blocking me.";
}

// The kinds that a pane with structured_events receives as the event itself instead of as notice
// text.
bool is_structured(const SessionEvent& e) {
  if (std::holds_alternative<se::CompletionDowngraded>(e)) return true;
  if (auto* n = std::get_if<se::Notice>(&e)) return std::holds_alternative<notice::NudgeStopped>(n->notice);
  return false;
}

// Notes what the turn needs to remember from an event before the last line moves it away.
// account_problem is what later silences a Blocked ending, and the latest RouterPicked or
// ModelServed decides the label.
void forward(ServerTurnState& st, AgentEvent e) {
  if (std::holds_alternative<ev::SignInNeeded>(e) || std::holds_alternative<ev::CreditsExhausted>(e) ||
      std::holds_alternative<ev::RateLimited>(e))
    st.account_problem = true;
  if (auto* r = std::get_if<ev::RouterPicked>(&e)) st.model_label = r->model;
  if (auto* m = std::get_if<ev::ModelServed>(&e)) st.model_label = m->model;
  // Only the first piece of answer or reasoning text sets the time, so the measured delay is that
  // of the first output, not of the latest.
  if ((std::holds_alternative<ev::AnswerText>(e) || std::holds_alternative<ev::ReasoningText>(e)) &&
      !st.first_output_at)
    st.first_output_at = std::chrono::steady_clock::now();
  send_event(st, std::move(e));
}

void append_if_mirroring(ServerTurnState& st, SessionEvent e, SurfaceOp op) {
  if (!st.mirroring || !st.journal) return;
  (void)st.journal->journal.append(std::move(e), std::move(op));  // a failed append detaches and logs itself
}

// Updates the counters from a relay event first, then shows and journals it. Assistant messages
// and costs return early: the former are journaled as rows by on_rows, the latter once by
// server_turn_loop, so going on here would write them twice.
void on_event(ServerTurnState& st, RelaySessionEvent e) {
  if (auto* s = std::get_if<se::StepStart>(&e)) st.step = s->step;
  if (auto* am = std::get_if<se::AssistantMessage>(&e)) {
    st.calls_announced += static_cast<std::uint32_t>(am->calls.size());
    // Kept by call id, since a tool's result row carries only the id and card_for needs the name
    // and arguments. A repeated id overwrites the entry but still adds to the count above.
    for (const auto& c : am->calls) st.announced_calls[c.call_id] = AnnouncedCall{c.name, c.arguments};
    return;
  }
  // The step is remembered rather than a single flag, so refusal_title gives the final-answer
  // reason only for refusals in such a step.
  if (auto* ln = std::get_if<se::LegNote>(&e); ln && ln->synthesis) {
    st.final_answer_steps.insert(ln->step);
    st.synthesis_seen = true;
  }
  if (auto* tc = std::get_if<se::TurnCost>(&e)) {
    st.turn_cost = *tc;
    st.legs = tc->legs;
    return;
  }
  // Each ended question is a credit that card_for spends on one later question result.
  if (std::holds_alternative<se::AskEnded>(e)) ++st.asks_ended;

  auto journal_event = journal_event_from_relay(e);
  if (!journal_event) return;
  // A structured event replaces the notice text; the pane never gets both forms of the same event
  // from here.
  if (st.structured_events && is_structured(*journal_event)) {
    send_event(st, ev::SessionEventUpdate{*journal_event});
  } else if (auto text = journal_notice_text(*journal_event)) {
    send_event(st, ev::RelayNotice{std::move(*text)});
  }
  if (auto* todo = std::get_if<se::Todo>(&*journal_event)) send_event(st, ev::TasksChanged{todo->list.items});
  append_if_mirroring(st, std::move(*journal_event), surface_op::None{});
}

// Builds the journal's form of a stored message. A role outside the four known ones gives nothing,
// so such a message stays in the history but is not journaled.
std::optional<SessionEvent> message_event(const stored::WireMsg& m) {
  if (m.role == "user") return se::UserMessage{m.content};
  if (m.role == "system") return se::SystemMessage{m.content};
  if (m.role == "assistant") {
    se::AssistantMessage a;
    a.text = m.content;
    for (const auto& c : m.tool_calls) a.calls.push_back(LoggedToolCall{c.id, c.name, c.arguments});
    return a;
  }
  if (m.role == "tool") {
    se::ToolResult r;
    r.call_id = m.tool_call_id.value_or("");
    r.content = m.content;
    // An Ok outcome leaves error unset; only the other two put a word there.
    if (m.outcome == stored::ToolOutcome::Denied) r.error = "denied";
    else if (m.outcome == stored::ToolOutcome::Failed) r.error = "failed";
    return r;
  }
  return std::nullopt;
}

ToolOutcome protocol_outcome(stored::ToolOutcome o) {
  switch (o) {
    case stored::ToolOutcome::Ok: return ToolOutcome::Ok;
    case stored::ToolOutcome::Failed: return ToolOutcome::Failed;
    case stored::ToolOutcome::Denied: return ToolOutcome::Denied;
  }
  return ToolOutcome::Ok;
}

// Makes a card for a tool result that the runner did not handle, using the name and arguments
// saved when the call was announced. Without an announcement there is no name to show, so nothing
// is sent.
void card_for(ServerTurnState& st, const stored::WireMsg& m) {
  if (m.role != "tool" || !m.tool_call_id) return;
  const std::string& id = *m.tool_call_id;
  if (st.runner_record && st.runner_record->tool_call_ids.contains(id)) return;
  auto it = st.announced_calls.find(id);
  if (it == st.announced_calls.end()) return;
  const std::string& tool = it->second.name;
  // Arguments that don't parse become a null pointer, which still allows a card, only with an
  // empty detail where one would come from an argument.
  auto parsed = json::parse_value(it->second.arguments);
  const json::Value* args = parsed ? &*parsed : nullptr;
  // Tested before the question branch, so a refused question shows as refused and doesn't use up a
  // credit in asks_ended.
  if (m.outcome == stored::ToolOutcome::Denied) {
    send_event(st, ev::ToolStarted{refusal_title(st, tool), tool});
    send_event(st, ev::ToolFinished{ToolOutcome::Denied});
    return;
  }
  if (tool_traits(tool).asks_user) {
    if (st.runner_record && st.runner_record->ask_ids.contains(id)) return;
    // One credit covers one result: with two questions ended and three question results, the first
    // two stay silent and only the third can get a card.
    if (st.asks_ended > 0) {
      --st.asks_ended;
      return;
    }
    if (!args || st.hide_answered_questions) return;
    for (const auto& q : ask_user_question_texts(*args)) {
      const auto first = q.find_first_not_of(" \t\r\n");
      // Blank questions are skipped and the loop stops at the first one with text, so a call with
      // several questions gives one card at most.
      if (first == std::string::npos) continue;
      send_event(st, ev::ToolStarted{"Question answered from this turn's earlier answers",
                                  std::string(core::truncate_chars(q, 80))});
      break;
    }
    return;
  }
  if (auto card = tool_call_card(tool, args)) send_event(st, ev::ToolStarted{std::move(card->first), std::move(card->second)});
  send_event(st, ev::ToolFinished{protocol_outcome(m.outcome)});
}

// Replaces the history from index rows.at onward, then handles only messages not seen before. With
// 5 messages, all reported, at = 3 and 4 new rows, the list is cut to 3 and grows to 7; the loop
// starts at max(3, 5), so only the last two get cards and journal entries.
void on_rows(ServerTurnState& st, observed::Rows rows) {
  // The size test matters because resize would pad a shorter list with empty messages.
  if (st.messages.size() > rows.at) st.messages.resize(rows.at);
  const std::size_t kept = st.messages.size();
  for (const auto& r : rows.rows) {
    auto m = stored::WireMsg::from_value(wire_message_to_value(r));
    if (m) st.messages.push_back(std::move(*m));
  }
  for (std::size_t i = std::max(kept, st.reported); i < st.messages.size(); ++i) {
    card_for(st, st.messages[i]);
    if (st.mirroring)
      if (auto e = message_event(st.messages[i])) append_if_mirroring(st, std::move(*e), surface_op::Append{});
  }
  // Never lowered here, so resending a shorter tail doesn't announce old messages again. Only a
  // journaled replace, in on_journal_row, recomputes it.
  st.reported = std::max(st.reported, st.messages.size());
  send_event(st, ev::HistoryReplaced{st.messages});
  // Stored after every batch, not just at completion, so a turn that breaks off still leaves its
  // finished part in the cell.
  st.messages_cell->store(st.turn_key, st.messages);
}

// Copies a relay journal row into the local journal. Rows that can't be converted are dropped, and
// nothing happens when mirroring is off.
void on_journal_row(ServerTurnState& st, const JournalRow& row) {
  auto line = row_to_line(row);
  if (!line || !st.mirroring || !st.journal) return;
  if (auto* ts = std::get_if<se::TurnStart>(&line->event)) {
    // A failed append detaches the journal and logs itself.
    (void)st.journal->journal.append_turn_start(ts->flags, ts->projections, ts->sections);
    return;
  }
  // A replace changes how many messages count as taken, so reported is recomputed from the shadows
  // here, before the surface is moved into the append.
  if (auto* rep = std::get_if<surface_op::Replace>(&line->surface)) {
    st.reported = static_cast<std::size_t>(taken_after_replace(st.reported, rep->shadows));
  }
  (void)st.journal->journal.append(std::move(line->event), std::move(line->surface));  // detaches and logs itself
}

}  // namespace

// Works out the reason from the turn's state, since the stored outcome says only Denied. The first
// match wins: a tool barred by plan mode during a final-answer step gets the final-answer title.
// An absent allow list restricts nothing, while an empty one excludes every tool.
std::string refusal_title(const ServerTurnState& st, const std::string& tool) {
  if (st.allowed_tools && std::find(st.allowed_tools->begin(), st.allowed_tools->end(), tool) == st.allowed_tools->end())
    return "Not available to this task";
  if (st.final_answer_steps.contains(st.step)) return std::string(kFinalAnswerTitle);
  if (agent::flag_set(st.plan_mode) && tool_traits(tool).blocked_in_plan_mode) return "Blocked in plan mode";
  return "Blocked \xE2\x80\x94 repeated call";
}

std::optional<std::pair<std::string, std::string>> tool_call_card(const std::string& tool, const json::Value* args) {
  // card.detail has two meanings: for the three Arg forms it names the argument to look up, for
  // Text it is the detail itself. A QuotedArg card whose argument is missing shows a bare pair of
  // quotes.
  const ToolCard& card = tool_traits(tool).card;
  std::string title(card.title);
  switch (card.form) {
    case CardForm::Plain: return std::pair<std::string, std::string>{tool, ""};
    case CardForm::None: return std::nullopt;
    case CardForm::Arg: return std::pair{std::move(title), string_arg(args, card.detail)};
    case CardForm::QuotedArg: return std::pair{std::move(title), "\"" + string_arg(args, card.detail) + "\""};
    case CardForm::ShortArg:
      return std::pair{std::move(title), std::string(core::truncate_chars(string_arg(args, card.detail), 60))};
    case CardForm::Text: return std::pair{std::move(title), std::string(card.detail)};
  }
  return std::pair<std::string, std::string>{tool, ""};
}

// Gives text for three kinds of event: a stopped nudge, a wall note that has a reason, and a
// downgraded completion. All others return nothing, and on_event then sends no notice.
std::optional<std::string> journal_notice_text(const SessionEvent& e) {
  if (auto* n = std::get_if<se::Notice>(&e)) {
    if (auto* ns = std::get_if<notice::NudgeStopped>(&n->notice)) return nudge_text(*ns);
    return std::nullopt;
  }
  if (auto* w = std::get_if<se::WallNoteWritten>(&e)) {
    if (!w->reason) return std::nullopt;
    std::string t(wall_reason_text(*w->reason));
    t += "\n\nContinue the previous request. Treat the current workspace, tool results, and durable session state as "
         "authoritative; inspect them instead of assuming earlier narration is still current.";
    t += "\n\n## Current Work\n" + w->note.current_work;
    t += "\n\n## Next Step\n" + w->note.next_step;
    t += "\n\n## Pending Jobs\n" + w->note.pending_jobs;
    return t;
  }
  if (auto* d = std::get_if<se::CompletionDowngraded>(&e)) return "\xE2\x86\xBB " + std::string(downgrade_text(d->kind));
  return std::nullopt;
}

void on_server_frame(ServerTurnState& st, ObservedItem item) {
  std::visit(
      [&](auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, JournalRow>) on_journal_row(st, v);
        else if constexpr (std::is_same_v<T, AgentEvent>) forward(st, std::move(v));
        else if constexpr (std::is_same_v<T, RelaySessionEvent>) on_event(st, std::move(v));
        else if constexpr (std::is_same_v<T, observed::Rows>) on_rows(st, std::move(v));
        else if constexpr (std::is_same_v<T, observed::RouteText>) {
          // Later route texts are appended after a bullet, so "A" followed by "B" is kept as one
          // line with both in order of arrival.
          if (st.route_text.empty()) st.route_text = v.text;
          else st.route_text += "  \xE2\x80\xA2  " + v.text;
        }
      },
      item);
}

}  // namespace drav::relay
