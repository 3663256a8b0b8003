// How a turn ends: the notice, the recorded ending, and what starts next; the pane's own
// operations on a turn; and the texts of endings and bounded output.
#include <algorithm>
#include <array>

#include "agent/agent_session.h"
#include "agent/remote/remote.h"
#include "agent/harness/text_helpers.h"
#include "agent/neighbours.h"
#include "agent/state/pane_neighbours.h"
#include "agent/relay_client/tools/project_memory.h"
#include "drav/core/thread.h"
#include "settings/session.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/opener.h"

namespace drav::agent {

namespace ev = event;

namespace {
// Bytes, not characters. append_capped_output measures a transcript item against this limit, and
// its notice states it as 256 KB.
constexpr std::size_t kOutputCap = 256000;
constexpr std::string_view kKeepGoing = "Keep going \xE2\x80\x94 finish the remaining work.";

}  // namespace

// Rebuilds a notice's wording from a numeric code and its string arguments. apply_ending,
// worker_gone and end_turn_stopped go through here, so each kind of ending has its text in one
// place.
std::string turn_end_text(std::uint8_t code, const std::vector<std::string>& args) {
  // A missing argument reads as empty, so a short args list still gives a sentence instead of
  // reading past the end.
  auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : std::string(); };
  switch (code) {
    case 0: return "\xE2\x8F\xB9 Stopped.";
    case 1: return "\xF0\x9F\x94\x92 " + arg(0);
    case 2: return "\xE2\x9A\xA1 " + arg(0);
    case 3: return "\xE2\x8F\xB1 " + arg(0);
    case 4:
    case 5: return "\xE2\x9C\x97 " + arg(0);
    case 6: return "\xE2\x9A\xA0 " + arg(0);
    case 7:
      return "\xE2\x9A\xA0 Drav reached its tool-call budget for this turn, so work may still be outstanding \xE2\x80\x94 "
             "nothing it already did is lost. Use \"Keep going\" below to carry on from here.";
    case 8: return "\xE2\x9C\x97 The turn ended without a result \xE2\x80\x94 its worker went away.";
    case 9: return "\xE2\x8F\xB1 The job's deadline passed before this turn finished.";
    // The count arrives as text and is compared as text: "1" gives "Spawned 1 agent", "3" gives
    // "Spawned 3 agents".
    case 10: return "\xE2\x9C\x93 Spawned " + arg(0) + " agent" + (arg(0) == "1" ? "" : "s");
    case 11: return "\xE2\x9C\x93 Completed " + arg(0) + " (" + arg(1) + "/" + arg(2) + ")";
    case 12: return "\xE2\x9C\xA6 Wrote plan: " + arg(0);
    case 14: {
      // A harness nudge: its note kind ("" for none, "0".."5") and the event's text.
      static constexpr std::string_view kNotes[] = {
          "Drav asked the agent to check its work before calling it done.",
          "Drav asked the agent to back up its answer.",
          "Drav asked the agent to do what it said it would do.",
          "Drav asked the agent to confirm what it had only guessed.",
          "Drav asked the agent to act, or to say why it can't.",
          "Drav asked the agent to look at the screenshot it took."};
      const auto k = arg(0);
      std::string text = "\xE2\x86\xBB ";
      // The length and range checks guard the array index. "2" selects the third note, while "",
      // "7" or "12" falls through to the general sentence.
      if (k.size() == 1 && k[0] >= '0' && k[0] <= '5') text += kNotes[k[0] - '0'];
      else text += "Drav sent the agent a note about its answer.";
      // The event's own text goes on a second line, and is left out when it is only whitespace.
      if (!core::trim(arg(1)).empty()) text += "\n" + arg(1);
      return text;
    }
    case 15: {
      // A stop for a promise not kept: repeated ("1"), changes made earlier ("1").
      const bool repeated = arg(0) == "1", changed = arg(1) == "1";
      // The sentence is built in three parts that must join grammatically. With args {"0", "0"}
      // the opening has no full stop and continues ", and nothing was changed this turn."; with
      // {"0", "1"} a "." is added before " Some changes were made"; the repeated opening already
      // ends in one.
      std::string text = repeated ? "\xE2\x9C\x97 Stopped: I keep saying I will do this and then not doing it."
                                  : "\xE2\x9C\x97 Stopped: I said I would act but did not, after two prompts";
      if (changed)
        text += std::string(repeated ? "" : ".") +
                " Some changes were made earlier in this turn, but the rest is not done or verified.";
      else
        text += repeated ? " Nothing was changed this turn." : ", and nothing was changed this turn.";
      text += repeated ? " Tell me to try one specific step, or ask what is blocking me."
                       : " Ask me to try again, or ask what is blocking me.";
      return text;
    }
    // A code without a case, such as 13, shows its first argument unchanged, or nothing if there
    // is none.
    default: return arg(0);
  }
}

// Gives a recorded ending as one short line. Only Failed uses the ending's text; the other kinds
// have fixed wording.
std::string task_end_text(const TurnEnding& e) {
  switch (e.kind) {
    case TurnEnding::Completed: return "Task completed.";
    case TurnEnding::Stopped: return "Stopped before finishing.";
    case TurnEnding::Failed: {
      std::string_view line = e.text;
      // Keeps the first line only. Without a newline, find returns npos and substr keeps the whole
      // text. A '\r' left by a CRLF ending is then dropped.
      line = line.substr(0, line.find('\n'));
      if (line.ends_with('\r')) line.remove_suffix(1);
      line = core::trim(line);
      if (line.empty()) return "The turn failed.";
      return "The turn failed \xE2\x80\x94 " + std::string(core::truncate_chars(line, 120));
    }
    case TurnEnding::SignInNeeded: return "Sign-in needed to continue.";
    case TurnEnding::OutOfCredits: return "Out of credits \xE2\x80\x94 the turn stopped.";
    case TurnEnding::RateLimited: return "Rate limited \xE2\x80\x94 the turn stopped.";
    case TurnEnding::ContextExceeded: return "The conversation outgrew the model's context.";
    case TurnEnding::WorkerGone: return "The turn ended without a result.";
    case TurnEnding::DeadlinePassed: return "The job's deadline passed.";
  }
  // Reached only if kind holds a value outside the listed enumerators.
  return {};
}

// Appends text until target reaches kOutputCap, then adds one notice naming what was cut. The
// notice itself pushes target past the cap, so the first check turns away later calls and the
// notice is not repeated.
void append_capped_output(std::string& target, std::string_view text, std::string_view what) {
  if (target.size() >= kOutputCap) return;
  if (target.size() + text.size() <= kOutputCap) {
    target.append(text);
    return;
  }
  const std::size_t room = kOutputCap - target.size();
  // Cuts at a character boundary at or below room, so a multi-byte UTF-8 character is not split.
  // With 10 bytes of room and a 3-byte character starting at byte 8, only 8 bytes are taken.
  target.append(text.substr(0, core::floor_char_boundary(text, room)));
  target += "\n\n\xE2\x9A\xA0\xEF\xB8\x8F Drav stopped showing this ";
  target += what;
  target += " at 256 KB \xE2\x80\x94 it was longer than the transcript will hold.\n";
}

void keep_output_tail(std::string& output, bool note) { relay::keep_output_tail(output, note); }

// Applies a turn's ending event: closes the open answer, runs end_turn, records last_end, posts a
// notice and saves. A completed turn may go on to start the next one. An event that matches no
// branch only gets the steps before the visit.
void AgentSession::apply_ending(UiContext&, AgentEvent& u) {
  scroll_to_latest = true;
  // An answer still open when the turn ends otherwise would stay "running" for good: it is
  // closed (or dropped when empty) before the ending's notice.
  if (!std::holds_alternative<ev::TurnCompleted>(u)) update_streaming_item(std::nullopt);
  // Copied up front, so the follow-up submissions below use the folder of the turn that just
  // ended.
  const std::filesystem::path folder = turn_folder.value_or(".");
  // Must be computed before end_turn, which resets turn_started. It is 0 when no start was
  // recorded.
  const std::uint64_t duration_ms =
      turn_started ? static_cast<std::uint64_t>(std::max<std::int64_t>(
                         0, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                  *turn_started)
                                .count()))
                   : 0;
  std::visit(
      [&](auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, ev::TurnCompleted>) {
          UsageView usage = usage_view_of(x.stats);
          // context_fill is a fraction, shown as a percentage: 0.42 becomes 42.
          usage.context_used_pct = finite_or_zero(context_fill() * 100.0f);
          const bool orchestrating = orchestrate_with_panes || orchestrate_with_agents;
          // A spent budget takes priority over the commit suggestion, and an orchestrating session
          // gets neither.
          if (usage.budget_capped && !orchestrating) follow_up_suggestion = std::string(kKeepGoing);
          else if (!orchestrating && usage.files_changed > 0)
            follow_up_suggestion = "Commit the changes and push the branch.";
          // Being capped is not enough for an automatic continuation. The turn must also have
          // changed a file or run a command, so one that achieved nothing is not repeated.
          const bool capped_with_work =
              usage.budget_capped && !orchestrating && (usage.files_changed > 0 || usage.commands_executed > 0);
          // Attaches the usage to the answer as it closes. This has to come before end_turn, which
          // closes any open item without usage.
          update_streaming_item(usage);
          // Decided while queued_message and the follow-up are still in place, since both are
          // taken out just below. Anything the user has waiting wins over an automatic
          // continuation, and continuations allows at most 20 of them.
          const bool may_continue = capped_with_work && !queued_message && !steering->has_follow_up() && continuations < 20;
          if (capped_with_work && !may_continue) {
            last_end = TurnEnding{TurnEnding::Failed, "the tool-call budget ended the request"};
            notice(turn_end_text(7));
          } else {
            last_end = TurnEnding{TurnEnding::Completed, {}};
          }
          // Both are taken before end_turn, because end_turn calls return_queued_to_input and
          // would otherwise find the queued message still there.
          auto waiting = steering->take_follow_up();
          auto queued_text = std::exchange(queued_message, std::nullopt);
          end_turn(1);
          // A plan is offered for approval only when nothing else is about to start.
          if (!may_continue && !waiting && !queued_text) offer_plan_approval();
          // Saved before any next turn is submitted, so the finished turn is stored with its own
          // ending.
          save_conversation();
          maybe_send_result_email(*this, 0, duration_ms, usage);
          start_memory_refresh();
          // One thing starts at most, in this order: the steering follow-up, the queued message,
          // the automatic continuation. With both waiting, the follow-up is submitted and the
          // message is queued again behind it; if no turn started, the message goes back to the
          // input.
          if (waiting) {
            submit_input(std::move(*waiting), folder);
            queued_message = std::move(queued_text);
            if (!turn_running) return_queued_to_input();
          } else if (queued_text) {
            // send_input_box sends what is in the input, so the queued text is swapped in for the
            // call and the user's unsent draft is put back afterwards.
            std::string before = std::exchange(input_text, std::move(*queued_text));
            send_input_box(folder);
            input_text = std::move(before);
          } else if (may_continue) {
            ++continuations;
            follow_up_suggestion.reset();
            // The count is kept across submit_input and written back, so the limit holds whatever
            // that call does to it. At 19 the turn continues and the count becomes 20; the next
            // capped turn then fails the check and is recorded as Failed.
            const auto count = continuations;
            submit_input(std::string(kKeepGoing), folder);
            continuations = count;
          }
        } else if constexpr (std::is_same_v<T, ev::TurnStopped>) {
          end_turn_stopped();
          save_conversation();
        } else if constexpr (std::is_same_v<T, ev::SignInNeeded>) {
          end_turn(1);
          last_end = TurnEnding{TurnEnding::SignInNeeded, {}};
          notice(turn_end_text(1, {x.text}));
          sign_in_card = true;
          sign_in_request = true;
          save_conversation();
        } else if constexpr (std::is_same_v<T, ev::CreditsExhausted>) {
          end_turn(1);
          last_end = TurnEnding{TurnEnding::OutOfCredits, {}};
          notice(turn_end_text(2, {x.text}));
          bool user_then_more = false;
          // Looks for a user message with at least one entry after it, meaning the agent had
          // something to continue from. A history holding just the prompt gives no suggestion.
          // Writing i + 1 < size also keeps an empty history from wrapping around.
          for (std::size_t i = 0; i + 1 < history.size(); ++i)
            if (history[i].role == "user") {
              user_then_more = true;
              break;
            }
          if (user_then_more && !orchestrate_with_panes && !orchestrate_with_agents)
            follow_up_suggestion = "Continue where the turn stopped.";
          save_conversation();
        } else if constexpr (std::is_same_v<T, ev::RateLimited>) {
          end_turn(1);
          last_end = TurnEnding{TurnEnding::RateLimited, {}};
          notice(turn_end_text(3, {x.text}));
          save_conversation();
        } else if constexpr (std::is_same_v<T, ev::TurnFailed>) {
          end_turn(1);
          last_error = x.text;
          last_end = TurnEnding{TurnEnding::Failed, x.text};
          notice(turn_end_text(4, {x.text}));
          save_conversation();
          maybe_send_result_email(*this, 1, duration_ms, std::nullopt);
        } else if constexpr (std::is_same_v<T, ev::ContextOverflow>) {
          // Held aside so that end_turn does not hand the queued message back to the input; a
          // retry may still need it queued. The follow-up is put back on steering in both
          // outcomes.
          auto queued_text = std::exchange(queued_message, std::nullopt);
          auto waiting = steering->take_follow_up();
          end_turn(1);
          if (waiting) steering->add_follow_up(std::move(*waiting));
          // Retries once, while context_retried is unset, and only with a known folder and at
          // least 13 history entries. With 12 entries the overflow is reported straight away.
          if (!context_retried && turn_folder && history.size() >= 13) {
            context_retried = true;
            status_note = "Compacted older context to fit " + model_for_notice() + " \xE2\x80\x94 retrying.";
            queued_message = std::move(queued_text);
            // Restarts the turn on the existing history without submitting new text. No ending is
            // recorded here, because the retried turn will bring its own.
            start_turn(*turn_folder);
          } else {
            // return_queued_to_input takes no argument and works on the session's state, so the
            // message goes back into queued_message first.
            queued_message = std::move(queued_text);
            return_queued_to_input();
            last_error = x.text;
            last_end = TurnEnding{TurnEnding::ContextExceeded, {}};
            notice(turn_end_text(5, {x.text}));
            save_conversation();
            maybe_send_result_email(*this, 2, duration_ms, std::nullopt);
          }
        }
      },
      static_cast<AgentEvent::variant&>(u));
}

// Closes the turn when its worker disappeared without sending an ending event. last_end is
// recorded in every case, while the error and the notice depend on the events flag.
void AgentSession::worker_gone() {
  update_streaming_item(std::nullopt);
  end_turn(1);
  last_end = TurnEnding{TurnEnding::WorkerGone, {}};
  if (current_harness_flags().events) {
    last_error = "the turn thread went away without an ending";
    notice(turn_end_text(8));
  }
  scroll_to_latest = true;
  save_conversation();
}

namespace {
// Indexed by end_turn's reason: 0 stopped, 1 ended, 2 replaced by a new prompt, 3 conversation
// closed, 4 Drav stopped. kUnanswered uses the same order, so a new reason needs an entry in both
// tables and a higher clamp in end_turn.
constexpr std::array<std::string_view, 5> kNotRun = {
    "Not run \xE2\x80\x94 the turn was stopped.", "Not run \xE2\x80\x94 the turn ended first.",
    "Not run \xE2\x80\x94 a new prompt replaced this turn.", "Not run \xE2\x80\x94 the conversation was closed.",
    "Not run \xE2\x80\x94 Drav stopped before this turn finished."};
constexpr std::array<std::string_view, 5> kUnanswered = {
    "Unanswered \xE2\x80\x94 the turn was stopped.", "Unanswered \xE2\x80\x94 the turn ended.",
    "Unanswered \xE2\x80\x94 a new prompt replaced this turn.", "Unanswered \xE2\x80\x94 the conversation was closed.",
    "Unanswered \xE2\x80\x94 Drav stopped before this turn finished."};

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
// Returns a view into s, so s must outlive it. The callers here copy the result into a string or
// only test whether it is empty.
std::string_view trimmed(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n\f\v") - b + 1);
}
// Compared with the whole reply, so whatever sends this answer must use exactly this text. It then
// counts as leaving the plan undecided, not as feedback on it.
constexpr std::string_view kLeftPlanMode = "Left plan mode without deciding on this plan";
}  // namespace

// The common teardown for every ending: signals the worker to stop, releases whatever was waiting
// on the user, settles the plan and marks the turn as no longer running. It returns true if an
// approval, question, spawn request or pending record was still open. It leaves last_end to the
// caller.
bool AgentSession::end_turn(std::uint8_t reason) {
  // Clamped only for indexing the text tables; ended_with keeps the value as passed.
  const std::size_t r = std::min<std::size_t>(reason, 4);
  ended_with = reason;
  stop_flag->store(1);
  // Fast-forward lasts for one turn, so the next one asks again.
  fast_forward_flag->store(0);
  // The pending requests are moved out first, so the session no longer lists them while they are
  // being answered below.
  auto approval = std::exchange(pending_approval, std::nullopt);
  auto spawn = std::exchange(pending_spawn, std::nullopt);
  auto q_item = std::exchange(question_item, std::nullopt);
  // Either field can mark an open question, so this is read before pending_question is reset.
  const bool question = q_item.has_value() || pending_question.has_value();
  pending_question.reset();
  plan_question.reset();
  const bool records = !pending_records.empty();
  pending_records.clear();
  if (approval) {
    (void)approval->reply.try_send(relay::ApprovalReply::Deny);  // a turn already gone drops it
    // The item is kept as an index, so it is checked against the list before use. The card is
    // marked abandoned as well as undecided, with the reason it was not run.
    if (approval->item < items.size())
      if (auto* a = items[approval->item].as<chat::Approval>()) {
        a->decided = false;
        a->abandoned = std::string(kNotRun[r]);
      }
    spawn_telegram_mirror_teardown(approval->mirror_id, approval->delivered);
  }
  if (question) {
    question_reply = {};  // the waiting turn sees the channel closed
    // An answer already given is kept; only an unanswered question is marked abandoned.
    if (q_item && *q_item < items.size())
      if (auto* q = items[*q_item].as<chat::Question>(); q && !q->answer) q->abandoned = std::string(kUnanswered[r]);
  }
  if (spawn) (void)spawn->reply.try_send(std::nullopt);  // a turn already gone drops it
  return_queued_to_input();
  // Status 0 is a plan still waiting for a decision and 1 an approved one. An approved plan moves
  // to 2 when the turn ended by itself (reason 1) and to 3 otherwise; an undecided plan always
  // moves to 3. The reminder is skipped when the conversation is being closed.
  if (plan) {
    if (plan->status == 1) plan->status = reason == 1 ? 2 : 3;
    else if (plan->status == 0) {
      plan->status = 3;
      if (flag_set(plan_flag) && reason != 3)
        notice("No decision was made on that plan, so Plan mode is STILL ON \xE2\x80\x94 Drav can research but cannot "
               "change anything. Approve a plan, or turn it off with the \xE2\x9C\xA6 Plan chip below the input.");
    }
  }
  update_streaming_item(std::nullopt);
  // Marks remaining answers that have text or thinking as done, so they stop showing as running.
  // Empty ones are left as they are.
  for (ChatItem& item : items)
    if (auto* a = item.as<chat::Assistant>(); a && !a->done && (!a->text.empty() || !a->thinking.empty())) a->done = true;
  // Set only if a turn was really running, so calling end_turn on an idle session does not flag an
  // unseen ending.
  if (turn_running) turn_end_unseen = true;
  turn_running = false;
  updates.reset();
  turn_started.reset();
  return approval.has_value() || question || spawn.has_value() || records;
}

void AgentSession::end_turn_stopped() {
  end_turn(0);
  last_end = TurnEnding{TurnEnding::Stopped, {}};
  notice(turn_end_text(0));
}

// Adds the user's edited plan to their feedback, so the agent revises that version and not its
// own. A blank reply or the leave-plan-mode text passes through unchanged.
std::string AgentSession::compose_plan_feedback(const std::string& reply) const {
  if (reply == kLeftPlanMode || trimmed(reply).empty()) return reply;
  if (plan && plan->edited)
    return std::string(trimmed(reply)) + "\n\nThe user also edited the plan in the panel. Revise from THIS version:\n\n" +
           std::string(trimmed(plan->markdown));
  return reply;
}

// Delivers the user's answer to the open question. Approving a waiting plan under orchestration
// takes a separate path, which ends the current turn and has the session carry the plan out
// itself.
void AgentSession::answer_pending(std::string reply) {
  const bool approves = starts_with(reply, "Approve");
  const bool plan_waits = plan && plan->status == 0;
  const bool question = question_item.has_value() || pending_question.has_value();
  // The window's own plan question sends even an orchestrated approval down its channel; its
  // poll carries the plan out.
  if (approves && plan_waits && orchestration.use && !plan_question) {
    // The answer is stored before end_turn, which would otherwise mark the question as unanswered.
    if (question_item && *question_item < items.size())
      if (auto* q = items[*question_item].as<chat::Question>()) q->answer = reply;
    plan->status = 1;
    if (question || turn_running) {
      end_turn(2);
      // end_turn with reason 2 has just turned status 1 into 3, so the approval is set again
      // before the plan is carried out.
      if (plan) plan->status = 1;
    }
    carry_out_approved_plan();
    return;
  }
  if (!question) return;
  // The question's state is emptied before the reply is sent, so a second answer finds no open
  // question and returns above.
  auto item = std::exchange(question_item, std::nullopt);
  pending_question.reset();
  auto channel = std::exchange(question_reply, {});
  if (item && *item < items.size())
    if (auto* q = items[*item].as<chat::Question>()) q->answer = reply;
  std::string text = reply;
  // The plan question the window asked itself takes the plain reply: its own poll composes
  // the approved prompt with the edited plan.
  const bool composes = plan_waits && !plan_question;
  if (composes && approves) {
    if (plan->edited)
      text = reply + "\n\nThe user edited the plan before approving it. Carry out THIS version:\n\n" +
             std::string(trimmed(plan->markdown));
    // The edits have now gone out with the reply, so the flag is cleared and they are not attached
    // again.
    plan->edited = false;
  } else if (composes) {
    // These replies carry no feedback, so they are sent as they are and edited stays set for a
    // later answer.
    if (!(starts_with(reply, "Keep planning") || reply == kLeftPlanMode || trimmed(reply).empty())) {
      text = compose_plan_feedback(reply);
      plan->edited = false;
    }
  }
  // Choosing to keep planning retires the current plan, whether it was undecided or approved.
  if (starts_with(text, "Keep planning") && plan && plan->status <= 1) plan->status = 3;
  (void)channel.try_send(std::move(text));  // a turn already gone drops it
  scroll_to_latest = true;
}

// Sends back the proposed workers whose names were accepted, in the order proposed; unknown names
// are ignored. An empty selection still sends an empty list, which differs from the nullopt of a
// rejection.
void AgentSession::accept_spawn_request(std::vector<std::string> accepted) {
  if (!pending_spawn) return;
  // The workers the person kept on the card, as it proposed them.
  std::vector<relay::ProposedWorker> kept;
  for (const auto& w : pending_spawn->workers)
    if (std::find(accepted.begin(), accepted.end(), w.name) != accepted.end()) kept.push_back(w);
  // Counted before kept is moved into the reply, since the notice needs the number.
  const auto n = kept.size();
  (void)pending_spawn->reply.try_send(std::optional(std::move(kept)));  // a turn already gone drops it
  pending_spawn.reset();
  notice("Accepted \xE2\x80\x94 starting " + std::to_string(n) + " agent" + (n == 1 ? "" : "s") + "\xE2\x80\xA6");
}

// Returns copies, so the names stay valid when accept_spawn_request resets pending_spawn.
std::vector<std::string> AgentSession::proposed_worker_names() const {
  std::vector<std::string> names;
  if (pending_spawn)
    for (const auto& w : pending_spawn->workers) names.push_back(w.name);
  return names;
}

void AgentSession::reject_spawn_request() {
  if (!pending_spawn) return;
  (void)pending_spawn->reply.try_send(std::nullopt);  // a turn already gone drops it
  pending_spawn.reset();
  notice("Rejected \xE2\x80\x94 no additional agents will be started.");
  scroll_to_latest = true;
}

void AgentSession::enter_plan_mode() {
  if (flag_set(plan_flag)) {
    platform::push_toast("Plan mode is already on");
    return;
  }
  // The shared flag and the pane's plan_mode are set together; end_turn reads the flag when it
  // decides whether to remind the user.
  plan_flag->store(1);
  plan_mode = true;
  notice("Plan mode ON \xE2\x80\x94 you turned it on. Drav will research and propose a plan, and change nothing until "
         "you approve it. The \xE2\x9C\xA6 Plan chip below turns it off.");
  focus_input = true;
}

// Lets the rest of the running turn go on without asking, and settles an approval or spawn request
// already on screen. An open question is not answered here. It does nothing when idle or
// autonomous.
void AgentSession::fast_forward() {
  if (!turn_running || autonomous) return;
  // The exchange sets the flag and tests it in one step, so a second press in the same turn does
  // nothing. end_turn clears it.
  if (fast_forward_flag->exchange(1) != 0) return;
  if (pending_approval) apply_phone_approval(relay::ApprovalReply::ApproveOnce, 2);
  // Passes all the proposed names, so every worker on the card is accepted.
  if (pending_spawn) accept_spawn_request(proposed_worker_names());
  notice("\xE2\x8F\xA9 Fast-forwarding \xE2\x80\x94 the rest of this turn runs without asking.");
}

// The save hook's owner writes the file; until then each call is counted.

}  // namespace drav::agent
