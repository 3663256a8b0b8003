// The headless turn loop: blocks on the worker's events with the task's deadline, applies them
// as the pane's poll would, and answers what only a person could answer by policy.
#include "agent/headless/headless.h"

#include <cstdio>

#include <algorithm>

#include <fmt/format.h>

#include "agent/around_turn.h"
#include "agent/remote/remote.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"

namespace drav::agent {

namespace {

namespace ev = event;
namespace h = headless;

// Whole milliseconds since the turn started on the steady clock, or 0 when no start was recorded.
std::uint64_t elapsed_ms(const AgentSession& s) {
  if (!s.turn_started) return 0;
  const auto d = std::chrono::steady_clock::now() - *s.turn_started;
  return static_cast<std::uint64_t>(std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(d).count()));
}

// Folds each run of white space into one space, written only when a visible character follows.
// That drops blanks at both ends: " a \n b " becomes "a b".
std::string one_line(std::string_view text) {
  std::string out;
  bool space = false;
  for (auto cp : core::code_points(text)) {
    if (core::is_white_space(cp.value)) {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out.append(text.substr(cp.offset, cp.length));
  }
  return out;
}

// Folds first and counts afterwards, in characters rather than bytes. The ellipsis comes on top of
// the limit, so a clipped text with a limit of 140 has 141 characters.
std::string clipped(std::string_view text, std::size_t chars) {
  std::string line = one_line(text);
  if (core::char_count(line) <= chars) return line;
  return std::string(core::truncate_chars(line, chars)) + "\xE2\x80\xA6";
}

HeadlessEnd deadline_end(AgentSession& s) {
  (void)s.end_task_on_deadline();  // ends the turn, posts its notice and saves
  return h::Deadline{};
}

// Saves last, so the ending and its notice are already in the session when the conversation is
// written. The result is a plain Stopped; callers with a more exact ending ignore it and return
// their own.
HeadlessEnd simple_end(AgentSession& s, std::uint8_t code, std::string notice_text, TurnEnding ending) {
  s.end_turn(code);
  s.last_end = std::move(ending);
  s.notice(std::move(notice_text));
  s.save_conversation();
  return h::Stopped{};
}

// What the runner does with one approval request; an end when the verdict ends the turn.
std::optional<HeadlessEnd> ask_approver(AgentSession& s, ev::ApprovalAsked& x, TaskDeadline deadline,
                                        TaskApprover& approver) {
  s.update_streaming_item(std::nullopt);
  // A hands-off turn never reaches the approver: the worker gets a denial, the card is recorded as
  // decided against, and the turn goes on.
  if (s.autonomous) {
    (void)x.reply.try_send(relay::ApprovalReply::Deny);
    approval_kind_label(s, x.action, x.kind, false, x.mcp_server);
    s.notice("\xE2\x9C\x97 Refused \xE2\x80\x94 this turn is running hands-off, so nothing was asked.");
    return std::nullopt;
  }
  // The approver judges the detail when there is one, otherwise the bare action.
  const std::string detail = x.detail ? *x.detail : x.action;
  approval_kind_label(s, x.action, x.kind, std::nullopt, x.mcp_server);
  // Relies on the labelling call above having put its card last. An index is kept across the
  // blocking decide call because a pointer into the list would not survive the list growing.
  const std::size_t item = s.items.size() - 1;
  // This blocks the event loop, so no further event is applied until the verdict is in. The
  // callback reads on_phone at each call, which lets the approver notice a hand-over that happens
  // while it waits.
  const ApprovalVerdict v = approver.decide(x.kind, detail, deadline, [&s] { return s.on_phone; });
  // Everything except Approved is sent as a denial, so the worker is answered even when the turn
  // is about to end for lack of an answer.
  const bool approved = v.kind == ApprovalVerdict::Approved;
  (void)x.reply.try_send(approved ? relay::ApprovalReply::ApproveOnce : relay::ApprovalReply::Deny);  // a gone worker shows later
  // The card gets the same yes or no as the worker. An expired or undeliverable question therefore
  // counts as denied in session_task_outcome.
  if (auto* a = s.items[item].as<chat::Approval>()) a->decided = approved;
  // Approved, Refused and HandedOff let the turn go on. Unreachable, Expired and Deadline end it,
  // and each of those paths must end the turn and save before it returns.
  switch (v.kind) {
    case ApprovalVerdict::Approved: s.notice(approver.approved_note()); return std::nullopt;
    case ApprovalVerdict::Refused: s.notice(approver.refused_note()); return std::nullopt;
    case ApprovalVerdict::HandedOff:
      s.notice("\xE2\x8F\xB9 Denied \xE2\x80\x94 this conversation was handed to another device while the question was open.");
      return std::nullopt;
    case ApprovalVerdict::Unreachable:
      s.notice("\xE2\x9C\x97 Denied \xE2\x80\x94 this turn could not ask anyone: " + v.message);
      s.end_turn(1);
      s.save_conversation();
      return h::ApprovalUnreachable{v.message};
    case ApprovalVerdict::Expired:
      s.notice("\xE2\x8F\xB1 Denied \xE2\x80\x94 the approval expired before anyone answered it.");
      s.end_turn(1);
      s.save_conversation();
      return h::ApprovalExpired{};
    case ApprovalVerdict::Deadline:
      s.notice("\xE2\x8F\xB1 Denied \xE2\x80\x94 the job's deadline passed while this question was open.");
      // deadline_end ends the turn and saves by itself, so this case adds only the notice about
      // the open question.
      return deadline_end(s);
  }
  // Reached only by a kind outside the enum; the denial has already been sent by then.
  return std::nullopt;
}

// The turn's end events; none when the loop goes on (the context retry started a new turn).
std::optional<HeadlessEnd> apply_end(AgentSession& s, AgentEvent& e) {
  // A completed turn makes this call further down with its usage figures, so it is left out here;
  // the other endings have no figures to pass.
  if (!std::holds_alternative<ev::TurnCompleted>(e)) s.update_streaming_item(std::nullopt);
  // Measured once, before any branch below ends the turn or starts a new one.
  const std::uint64_t ms = elapsed_ms(s);
  if (auto* c = std::get_if<ev::TurnCompleted>(&e)) {
    UsageView usage = usage_view_of(c->stats);
    const float pct = s.context_fill() * 100.0f;
    // The fill is a fraction, so 0.42 gives 42 percent. A fill that is infinite or not a number is
    // shown as 0.
    usage.context_used_pct = std::isfinite(pct) ? pct : 0;
    s.update_streaming_item(usage);
    s.last_end = TurnEnding{TurnEnding::Completed, {}};
    s.end_turn(1);
    s.save_conversation();
    // The second argument tells the endings apart: 0 for completed, 1 for failed, 2 for context
    // exceeded. The other endings send no such mail.
    worker_result_email(s, 0, ms, usage);
    return h::Done{usage.tool_calls, usage.files_changed, usage.total_ms};
  }
  if (std::holds_alternative<ev::TurnStopped>(e)) {
    // Of the endings handled here, this is the only one that passes 0 to end_turn.
    simple_end(s, 0, turn_end_text(0), {TurnEnding::Stopped, {}});
    return h::Stopped{};
  }
  if (auto* x = std::get_if<ev::SignInNeeded>(&e)) {
    simple_end(s, 1, turn_end_text(1, {x->text}), {TurnEnding::SignInNeeded, {}});
    s.sign_in_card = true;
    return h::AuthRequired{x->text};
  }
  if (auto* x = std::get_if<ev::CreditsExhausted>(&e)) {
    simple_end(s, 1, turn_end_text(2, {x->text}), {TurnEnding::OutOfCredits, {}});
    return h::CreditsExhausted{x->text};
  }
  if (auto* x = std::get_if<ev::RateLimited>(&e)) {
    simple_end(s, 1, turn_end_text(3, {x->text}), {TurnEnding::RateLimited, {}});
    return h::RateLimited{x->text};
  }
  if (auto* x = std::get_if<ev::TurnFailed>(&e)) {
    simple_end(s, 1, turn_end_text(4, {x->text}), {TurnEnding::Failed, x->text});
    worker_result_email(s, 1, ms, std::nullopt);
    return h::Error{x->text};
  }
  // The last ending left. An event that ends the turn but has no branch above would make this get
  // throw, so a new ending needs its own branch before this line.
  auto& x = std::get<ev::ContextOverflow>(e);
  // The old turn is closed before the retry can start another one on the same session.
  s.end_turn(1);
  // Retries only while context_retried is unset, when the turn's folder is known and there is
  // enough history to shorten: 12 entries end the turn, 13 allow a retry.
  if (!s.context_retried && s.turn_folder && s.history.size() > 12) {
    // Set before the new turn starts, so that a second overflow takes the path below instead of
    // retrying without end.
    s.context_retried = true;
    s.status_note = "Compacted older context to fit " + s.model_for_notice() + " \xE2\x80\x94 retrying.";
    // The compaction request has to be in place before start_turn, which begins the new attempt.
    s.compaction = CompactionAsk{};
    s.start_turn(*s.turn_folder);
    // No ending sends the caller back to its loop, which looks at s.updates afresh and so follows
    // the new turn.
    return std::nullopt;
  }
  s.last_end = TurnEnding{TurnEnding::ContextExceeded, {}};
  s.notice(turn_end_text(5, {x.text}));
  s.save_conversation();
  worker_result_email(s, 2, ms, std::nullopt);
  return h::ContextExceeded{x.text};
}

}  // namespace

// Takes one event per pass. Events that end the turn go to apply_end, those that would need a
// person or a pane are settled here, and the rest go through the session's own apply_updates. The
// loop leaves only by returning an ending.
HeadlessEnd run_headless_task(AgentSession& s, TaskDeadline deadline, TaskApprover& approver) {
  DroppedUiContext ui;
  // For a worker that is gone without an ending event: either the session has no update channel or
  // the channel has closed. The turn is then closed from this side, so the session is not left
  // running.
  auto vanished = [&s]() -> HeadlessEnd {
    s.update_streaming_item(std::nullopt);
    s.end_turn(1);
    s.last_end = TurnEnding{TurnEnding::WorkerGone, {}};
    s.notice(turn_end_text(8));
    s.save_conversation();
    return h::Vanished{};
  };
  for (;;) {
    if (!s.updates) return vanished();
    // The starting value is a placeholder; both branches below replace it or return.
    std::expected<AgentEvent, core::RecvTimeoutError> got = std::unexpected(core::RecvTimeoutError::Timeout);
    // Without a deadline the wait has no bound, and only an event or a closed channel ends it.
    if (!deadline) {
      auto e = s.updates->recv();
      if (e) got = std::move(*e);
      else got = std::unexpected(core::RecvTimeoutError::Disconnected);
    } else {
      const auto now = std::chrono::steady_clock::now();
      // Checked before each wait, so a steady stream of events cannot carry the turn past its
      // deadline. Events still queued at that moment are not applied.
      if (now >= *deadline) return deadline_end(s);
      got = s.updates->recv_timeout(*deadline - now);
    }
    if (!got) {
      // Only the branch with a deadline can time out, so a timeout here means that the deadline
      // was reached.
      if (got.error() == core::RecvTimeoutError::Timeout) return deadline_end(s);
      return vanished();
    }
    AgentEvent& e = *got;
    if (e.ends_turn()) {
      // An empty result means that the context retry has started a new turn, and the loop follows
      // that one.
      if (auto end = apply_end(s, e)) return std::move(*end);
      continue;
    }
    if (auto* x = std::get_if<ev::ApprovalAsked>(&e)) {
      if (auto end = ask_approver(s, *x, deadline, approver)) return std::move(*end);
    } else if (auto* x = std::get_if<ev::QuestionAsked>(&e)) {
      s.update_streaming_item(std::nullopt);
      x->reply = {};  // the worker sees the question end without an answer
      s.push_item(ChatItem(std::in_place_index<kQuestion>,
                           chat::Question{x->question, x->options, std::string("Unanswered \xE2\x80\x94 the turn ended."), {}}));
    } else if (auto* x = std::get_if<ev::SpawnRequested>(&e)) {
      s.update_streaming_item(std::nullopt);
      (void)x->request.reply.try_send(std::vector<relay::ProposedWorker>{});
      // The worker has already been sent an empty list, meaning that no agent was accepted, so it
      // need not wait for a person.
      s.notice(fmt::format("\xE2\x9C\x97 Declined a request to spawn {} agent(s) \xE2\x80\x94 a headless turn has no panes to "
                           "spawn them into. ({})",
                           x->request.workers.size(), x->request.detail));
    } else if (auto* x = std::get_if<ev::WorkerStarted>(&e)) {
      s.update_streaming_item(std::nullopt);
      s.notice(fmt::format("\xE2\x9A\xA0 A worker agent ({}) was reported spawned for \xE2\x80\x9C{}\xE2\x80\x9D, but a headless "
                           "turn cannot host one.",
                           x->name, clipped(x->task, 140)));
    } else if (auto* x = std::get_if<ev::AgentsSpawned>(&e)) {
      s.update_streaming_item(std::nullopt);
      s.notice(fmt::format("\xE2\x9A\xA0 Reported {} agent(s) spawned.", x->count));
    } else if (auto* x = std::get_if<ev::Orchestration>(&e)) {
      (void)x->request.answer.try_send("<orchestration unavailable: this turn has no panes>");
    } else if (auto* x = std::get_if<ev::PlanModeChanged>(&e)) {
      // The atomic flag and the session's own plan_mode are set together so that they agree.
      // Leaving the mode goes through leave_plan_mode instead.
      if (x->on) {
        s.plan_flag->store(1);
        s.plan_mode = true;
        s.notice("Plan mode ON \xE2\x80\x94 Drav will research and propose, but change nothing until a plan is approved.");
      } else {
        s.leave_plan_mode(false);
      }
    } else if (auto* x = std::get_if<ev::PdfCreated>(&e)) {
      s.update_streaming_item(std::nullopt);
      s.push_item(ChatItem(std::in_place_index<kPdf>, std::move(x->pdf)));  // nothing is opened
    } else if (auto* x = std::get_if<ev::AudioCreated>(&e)) {
      s.update_streaming_item(std::nullopt);
      s.push_item(ChatItem(std::in_place_index<kAudio>, std::move(x->audio)));  // nothing is played
    } else if (std::holds_alternative<ev::PreviewPage>(e)) {
      // No page is opened by a headless turn.
    } else {
      // apply_updates takes a batch, so the single event is wrapped in one. The event is moved
      // from and must not be read afterwards.
      std::vector<AgentEvent> one;
      one.push_back(std::move(e));
      s.apply_updates(ui, one);
    }
  }
}

// Gives one line per ending; Done with 3 calls, 1 file and 5200 ms reads "done — 3 tool call(s), 1
// file(s) changed, 5200 ms". The last branch stands for Deadline, so a new ending without its own
// branch would compile and be reported as a passed deadline.
std::string task_summary_lines(const HeadlessEnd& end) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, h::Done>)
          return fmt::format("done \xE2\x80\x94 {} tool call(s), {} file(s) changed, {} ms", x.tool_calls, x.files_changed,
                             x.total_ms);
        else if constexpr (std::is_same_v<T, h::Stopped>) return "stopped";
        else if constexpr (std::is_same_v<T, h::Error>) return "error \xE2\x80\x94 " + x.message;
        else if constexpr (std::is_same_v<T, h::ContextExceeded>) return "context exceeded \xE2\x80\x94 " + x.message;
        else if constexpr (std::is_same_v<T, h::AuthRequired>) return "auth required mid-turn \xE2\x80\x94 " + x.message;
        else if constexpr (std::is_same_v<T, h::CreditsExhausted>) return "credits exhausted \xE2\x80\x94 " + x.message;
        else if constexpr (std::is_same_v<T, h::Vanished>) return "the turn thread went away without an ending (panic?)";
        else if constexpr (std::is_same_v<T, h::ApprovalUnreachable>)
          return "approval could not be delivered \xE2\x80\x94 " + x.message;
        else if constexpr (std::is_same_v<T, h::ApprovalExpired>) return "the approval expired unanswered \xE2\x80\x94 denied and ended";
        else if constexpr (std::is_same_v<T, h::RateLimited>) return "rate limited \xE2\x80\x94 " + x.message;
        else return "the job's deadline passed";
      },
      end);
}

// Turns the ending into its wire word and message, then adds the result and the approval counts.
// As in task_summary_lines, the final branch takes whatever is not named before it.
mcp_serve::End task_outcome_from_end(const HeadlessEnd& end, std::string result, std::uint32_t asked,
                                     std::uint32_t approved, std::uint32_t denied) {
  mcp_serve::End e = std::visit(
      [](const auto& x) -> mcp_serve::End {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, h::Done>) {
          // A finished task needs no message, since its figures travel in fields of their own; no
          // other ending carries them.
          auto o = task_outcome("done", "");
          o.tool_calls = x.tool_calls;
          o.files_changed = x.files_changed;
          o.total_ms = x.total_ms;
          return o;
        } else if constexpr (std::is_same_v<T, h::Stopped>) return task_outcome("stopped", "the task was stopped");
        else if constexpr (std::is_same_v<T, h::Error>) return task_outcome("error", x.message);
        else if constexpr (std::is_same_v<T, h::ContextExceeded>) return task_outcome("context_exceeded", x.message);
        else if constexpr (std::is_same_v<T, h::AuthRequired>) return task_outcome("auth_required", x.message);
        else if constexpr (std::is_same_v<T, h::CreditsExhausted>) return task_outcome("credits_exhausted", x.message);
        else if constexpr (std::is_same_v<T, h::Vanished>)
          return task_outcome("vanished", "the task's turn ended without saying how");
        else if constexpr (std::is_same_v<T, h::ApprovalUnreachable>) return task_outcome("approval_unreachable", x.message);
        else if constexpr (std::is_same_v<T, h::ApprovalExpired>)
          return task_outcome("approval_expired", "an approval went unanswered past its bound");
        else if constexpr (std::is_same_v<T, h::RateLimited>) return task_outcome("rate_limited", x.message);
        else return task_outcome("deadline", "the task ran past its time limit");
      },
      end);
  // Filled in for every ending, so a task that failed or ran out of time still hands back its last
  // text and its approval counts.
  e.result = std::move(result);
  e.approvals_asked = asked;
  e.approvals_approved = approved;
  e.approvals_denied = denied;
  return e;
}

mcp_serve::End session_task_outcome(const AgentSession& s, const HeadlessEnd& end) {
  std::string result;
  // Searches from the newest item, so an earlier remark is used only when the later ones are
  // blank. With no assistant text at all the result stays empty.
  for (auto it = s.items.rbegin(); it != s.items.rend(); ++it)
    if (auto* a = it->as<chat::Assistant>(); a && !core::trim(a->text).empty()) {
      result = std::string(core::trim(a->text));
      break;
    }
  std::uint32_t asked = 0, approved = 0, denied = 0;
  for (const auto& it : s.items)
    if (auto* a = it.as<chat::Approval>()) {
      // Cards still undecided count as asked only. One approved, one denied and one open card give
      // 3 asked, 1 approved and 1 denied.
      ++asked;
      if (a->decided == true) ++approved;
      else if (a->decided == false) ++denied;
    }
  return task_outcome_from_end(end, std::move(result), asked, approved, denied);
}

// The clamp comes before the conversion to signed seconds, so no input can turn negative. A clock
// counting 64-bit nanoseconds spans about 292 years, which leaves room for the upper bound; 0
// becomes one second.
std::chrono::steady_clock::time_point task_deadline_after(std::uint64_t secs) {
  // A huge figure is held to a century rather than overflowing the clock.
  return std::chrono::steady_clock::now() + std::chrono::seconds(std::clamp<std::uint64_t>(secs, 1, 100ull * 365 * 24 * 3600));
}

// The line is put together first and written in one call, so output from another thread cannot
// land between the prefix and its text.
void note_to_stderr(std::string_view prefix, std::string_view text) {
  std::string line(prefix);
  line += text;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace drav::agent
